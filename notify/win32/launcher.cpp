/*
 * Starts a registered program through ShellExecuteW and fetches its small shell icon. It also
 * checks whether the program already runs by enumerating top-level windows and comparing the image
 * path of each owning process with the registered path. Registered paths are CP932 and are split
 * into program and arguments by SplitLaunchPath before use. During the enumeration a list of
 * visited process ids ensures each process is opened and queried once, however many windows it
 * owns.
 */
#include "notify/win32/launcher.h"

#include <psapi.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "notify/launcher_rules.h"
#include "text/encoding.h"

namespace lw {
namespace {

// The executable path of a process in CP932; empty when it cannot be read or CP932 cannot
// hold it (a best-fit "C:\Zoë\a.exe" would pass for the registered "C:\Zoe\a.exe").
std::string ProcessImagePath(DWORD processId) {
    std::vector<wchar_t> buffer(MAX_PATH);
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)) {
        std::wstring image;
        for (;;) {
            DWORD size = static_cast<DWORD>(buffer.size());
            if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
                image.assign(buffer.data(), size);
                break;
            }
            // Doubles the buffer while it is too small, giving up past 32768. For example, from
            // 260 it tries 520, 1040 and so on up to 33280, then stops.
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 32768) break;
            buffer.resize(buffer.size() * 2);
        }
        CloseHandle(process);
        // A path that CP932 cannot hold exactly gives an empty string rather than a best-fit
        // match. An empty image falls through to the older query below.
        if (!image.empty()) return Utf16ToCp932Exact(image).value_or(std::string());
    }
    // Older systems know no limited query right.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (process == nullptr) return {};
    // GetModuleFileNameExW truncates rather than reporting a short buffer, so the largest size is
    // used at once. On failure it returns 0, and the result is empty.
    buffer.assign(32768, L'\0');
    DWORD length = GetModuleFileNameExW(process, nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    CloseHandle(process);
    return Utf16ToCp932Exact(std::wstring_view(buffer.data(), length)).value_or(std::string());
}

struct RunningSearch {
    std::string_view registered;
    std::vector<DWORD> seen;  // processes already looked at: many own several windows
    bool found = false;
};

BOOL CALLBACK CheckWindowProcess(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<RunningSearch*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Skips a process already checked through an earlier window.
    for (DWORD seen : search.seen)
        if (seen == processId) return TRUE;
    search.seen.push_back(processId);
    if (ImagePathMatches(ProcessImagePath(processId), search.registered)) {
        search.found = true;
        // Returning FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int LaunchApp(std::string_view pathCp932) {
    LaunchCommand command = SplitLaunchPath(pathCp932);
    std::wstring program = Cp932ToUtf16(command.program);
    std::wstring arguments = Cp932ToUtf16(command.arguments);
    HINSTANCE result = ShellExecuteW(nullptr, L"open", program.c_str(), arguments.empty() ? nullptr : arguments.c_str(),
                                     nullptr, SW_SHOW);
    // The HINSTANCE is only a status code: values of 32 or below are errors.
    return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

bool IsAppRunning(std::string_view pathCp932) {
    RunningSearch search{pathCp932, {}, false};
    EnumWindows(CheckWindowProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HICON SmallShellIcon(std::string_view pathCp932) {
    std::wstring program = Cp932ToUtf16(SplitLaunchPath(pathCp932).program);
    // An empty program name returns null without asking the shell.
    if (program.empty()) return nullptr;
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(program.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON)) return nullptr;
    return info.hIcon;
}

}  // namespace lw
