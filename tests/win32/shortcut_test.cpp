// The Startup shortcut: the link written, read back through the shell, and an existing file
// of the same name left alone.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/win32/shortcut.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// The two values a test compares against the executable; both stay empty when the link cannot be
// read.
struct LinkContents {
    std::wstring target, workingDirectory;
};

// Loads the link through the shell's link object and its IPersistFile interface, then reads target
// and working directory into MAX_PATH buffers. A failing step leaves the matching field empty, and
// each interface obtained is released.
LinkContents ReadLink(const fs::path& link) {
    LinkContents contents;
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shellLink))))
        return contents;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
            wchar_t text[MAX_PATH] = {};
            if (SUCCEEDED(shellLink->GetPath(text, MAX_PATH, nullptr, 0))) contents.target = text;
            text[0] = L'\0';
            if (SUCCEEDED(shellLink->GetWorkingDirectory(text, MAX_PATH))) contents.workingDirectory = text;
        }
        file->Release();
    }
    shellLink->Release();
    return contents;
}

// The whole file as raw bytes, so two reads can be compared byte for byte; a missing file gives an
// empty string.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The running test binary, which is the target the shortcut is expected to point at.
fs::path OwnExecutable() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Keeps a link the prefix may already hold and puts it back afterwards.
class StartupShortcut : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        wchar_t folder[MAX_PATH] = {};
        ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, folder)));
        link_ = fs::path(folder) / L"Larkwhistler.lnk";
        // A link already there is saved with its bytes and then removed, so each test starts with
        // none and TearDown can write it back unchanged.
        if (fs::exists(link_)) saved_ = FileBytes(link_), hadLink_ = true;
        fs::remove(link_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(link_, ignored);
        // Restores the saved link byte for byte, after the link made by the test has been removed.
        if (hadLink_) std::ofstream(link_, std::ios::binary) << saved_;
    }
    fs::path link_;
    std::string saved_;
    bool hadLink_ = false;
};

TEST_F(StartupShortcut, CreatesLinkToExecutableStartingInItsFolder) {
    ASSERT_TRUE(EnsureStartupShortcut());
    ASSERT_TRUE(fs::exists(link_));
    LinkContents contents = ReadLink(link_);
    const fs::path exe = OwnExecutable();
    EXPECT_TRUE(fs::equivalent(contents.target, exe)) << fs::path(contents.target).string();
    // This executable is not called Larkwhistler.exe: its folder is still the right one.
    EXPECT_TRUE(fs::equivalent(contents.workingDirectory, exe.parent_path()))
        << fs::path(contents.workingDirectory).string();

    // A second call over an existing link must leave the file exactly as it was.
    const std::string written = FileBytes(link_);
    EXPECT_TRUE(EnsureStartupShortcut());
    EXPECT_EQ(FileBytes(link_), written);
}

// A file at the link's path that is not this program's link must keep its content, and the call
// must still report success.
TEST_F(StartupShortcut, LeavesAnyFileOfThatNameUntouched) {
    const std::string foreign = "not a shell link, or one pointing elsewhere";
    std::ofstream(link_, std::ios::binary) << foreign;
    EXPECT_TRUE(EnsureStartupShortcut());
    EXPECT_EQ(FileBytes(link_), foreign);
}

TEST(ShellLink, SavesTargetAndWorkingDirectory) {
    CoInitialize(nullptr);
    const fs::path dir = fs::temp_directory_path() / L"lw-shell-link";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path exe = OwnExecutable();
    // A name outside ASCII, so the link path has to pass through the wide-character calls intact.
    const fs::path link = dir / L"メール.lnk";
    ASSERT_TRUE(CreateShellLink(link.wstring(), dir.wstring(), exe.wstring()));
    LinkContents contents = ReadLink(link);
    EXPECT_TRUE(fs::equivalent(contents.target, exe));
    EXPECT_TRUE(fs::equivalent(contents.workingDirectory, dir));
    // Saving into a directory that does not exist must report failure.
    EXPECT_FALSE(CreateShellLink((dir / L"missing" / L"x.lnk").wstring(), dir.wstring(), exe.wstring()));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lw
