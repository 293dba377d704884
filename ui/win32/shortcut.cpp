/*
 * Puts a shell link to the running executable into the user's Startup folder, using the shell's
 * link object through COM. EnsureStartupShortcut finds the Startup folder and the module path,
 * then hands both to CreateShellLink. CreateShellLink creates the link object, sets its target and
 * working directory, and saves it through the object's IPersistFile interface. Released holds each
 * interface pointer and releases it on every return path.
 */
#include "ui/win32/shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <vector>

namespace lw {
namespace {

constexpr wchar_t kLinkName[] = L"Larkwhistler.lnk";

std::wstring ModulePath() {
    // Starts at MAX_PATH and doubles the buffer each time GetModuleFileNameW fills all of it,
    // which is how that call reports truncation: 260, 520, 1040 and so on. It gives up with an
    // empty string once the buffer has reached 32768 characters.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring StartupFolder() {
    wchar_t folder[MAX_PATH] = {};
    // An empty string stands for "no folder", and EnsureStartupShortcut treats that as failure.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return folder;
}

// Owns one COM interface pointer, which the creating call fills through &p, and releases it on
// destruction so the early returns of CreateShellLink leave nothing referenced.
template <class T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

}  // namespace

bool CreateShellLink(const std::wstring& linkPath, const std::wstring& workingDirectory,
                     const std::wstring& targetPath) {
    // The program's only thread stays in COM for its whole life.
    static const HRESULT comInit = CoInitialize(nullptr);
    (void)comInit;

    Released<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link.p))))
        return false;
    Released<IPersistFile> file;
    if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return false;
    if (FAILED(link.p->SetPath(targetPath.c_str())) || FAILED(link.p->SetWorkingDirectory(workingDirectory.c_str())))
        return false;
    // TRUE makes the saved path the link object's current file.
    return SUCCEEDED(file.p->Save(linkPath.c_str(), TRUE));
}

bool EnsureStartupShortcut() {
    std::wstring folder = StartupFolder();
    if (folder.empty()) return false;
    std::wstring linkPath = folder + L"\\" + kLinkName;
    // Any existing file of that name counts as success and is never overwritten, even if it points
    // somewhere else.
    if (GetFileAttributesW(linkPath.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    std::wstring target = ModulePath();
    if (target.empty()) return false;
    // The executable's own folder, whatever the executable is called.
    std::wstring workingDirectory = std::filesystem::path(target).parent_path().wstring();
    return CreateShellLink(linkPath, workingDirectory, target);
}

}  // namespace lw
