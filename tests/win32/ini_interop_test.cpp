// Our INI files against those of the Windows private-profile functions: each side reads
// what the other wrote, and for the same writes both produce the same bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "text/files.h"
#include "settings/ini_file.h"

namespace lw {
namespace {

class IniInterop : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / "lw-ini-interop";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);  // flush the profile cache
        std::filesystem::remove_all(dir_);
    }
    std::string PathA(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

struct Write {
    const char* section;
    const char* key;
    std::string value;
};

// The writes of a settings save: a late key into an earlier section, negative numbers,
// CP932 text whose trail bytes are '\' and '|', and a value of 259 bytes.
const Write kWrites[] = {
    {"Information", "VerInfo", "Larkwhistler224"},
    {"Congig", "CfgBeep", "1"},
    {"Congig", "CfgPswd", "ソ能表"},
    {"MailBoot", "MBCount", "1"},
    {"MailBoot", "K_MB_PATH_00", "C:\\Program Files\\メール\\mailer.exe"},
    {"MailBoot", "MBAppIndex", "-1"},
    {"Special", "Log", "0"},
    {"Congig", "K_RE_WIDTH00", "100"},
    {"SvrIndex_00", "SvrName", std::string(259, 'n')},
};

TEST_F(IniInterop, SameWritesGiveTheSameFileAndEachReadsTheOther) {
    IniFile ours;
    for (const Write& w : kWrites) {
        ours.Set(w.section, w.key, w.value);
        ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value.c_str(), PathA("windows.ini").c_str()));
    }
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
    auto windowsBytes = ReadFileBytes(dir_ / "windows.ini");
    ASSERT_TRUE(windowsBytes.has_value());
    EXPECT_EQ(ours.Serialize(), *windowsBytes);

    // Windows reads our file.
    ASSERT_TRUE(WriteFileBytes(dir_ / "ours.ini", ours.Serialize()));
    for (const Write& w : kWrites) {
        char buffer[kProfileBufferSize];
        DWORD n = GetPrivateProfileStringA(w.section, w.key, "", buffer, sizeof buffer, PathA("ours.ini").c_str());
        EXPECT_EQ(std::string(buffer, n), w.value) << w.key;
    }
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("MailBoot", "MBAppIndex", 5, PathA("ours.ini").c_str())), -1);
    char names[512];
    DWORD n = GetPrivateProfileSectionNamesA(names, sizeof names, PathA("ours.ini").c_str());
    EXPECT_EQ(std::string(names, n), std::string("Information\0Congig\0MailBoot\0Special\0SvrIndex_00\0", 48));

    // We read the file Windows wrote.
    IniFile theirs = IniFile::Parse(*windowsBytes);
    for (const Write& w : kWrites) EXPECT_EQ(theirs.GetString(w.section, w.key), w.value) << w.key;
}

TEST_F(IniInterop, HandWrittenQuirksReadAlike) {
    // Case-insensitive names, blanks around names and values, quotes, comments, duplicates.
    const std::string text =
        "; comment\r\n[congig]\r\n  CfgTiming =  20  \r\ncfgtiming=99\r\nQuoted=\"a b\"\r\nSingle='x'\r\nEmpty=\r\n"
        "[CONGIG]\r\nCfgBeep=1\r\n[Other]\r\nText=あいう\r\n";
    ASSERT_TRUE(WriteFileBytes(dir_ / "quirks.ini", text));
    IniFile ours = IniFile::Parse(text);
    const struct {
        const char* section;
        const char* key;
    } keys[] = {{"Congig", "CfgTiming"}, {"Congig", "Quoted"}, {"Congig", "Single"}, {"Congig", "Empty"},
                {"Congig", "CfgBeep"},   {"other", "text"},    {"Congig", "Missing"}};
    for (const auto& k : keys) {
        char buffer[kProfileBufferSize];
        DWORD n = GetPrivateProfileStringA(k.section, k.key, "dflt", buffer, sizeof buffer, PathA("quirks.ini").c_str());
        EXPECT_EQ(ours.GetString(k.section, k.key, "dflt"), std::string(buffer, n)) << k.key;
    }
    EXPECT_EQ(ours.GetInt("Congig", "CfgTiming", 0),
              static_cast<std::int32_t>(GetPrivateProfileIntA("Congig", "CfgTiming", 0, PathA("quirks.ini").c_str())));
}

}  // namespace
}  // namespace lw
