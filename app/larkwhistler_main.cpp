// Entry point of the tray program: one instance, Windows Sockets, the hidden main frame, and
// the message loop until the exit command ends it.
#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <string>

#include "platform/encoding.h"
#include "platform/win32/win32_host.h"
#include "resource.h"
#include "ui/win32/main_frame.h"

namespace {

std::filesystem::path ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = 0;
    while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size()) path.resize(path.size() * 2);
    path.resize(n);
    return std::filesystem::path(path).parent_path();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // A second start ends at once, silently; the system releases the mutex with the process.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Larkwhistler");
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) CloseHandle(mutex);
        return 1;
    }
    lw::WinsockSession sockets;
    if (sockets.Error() != 0) {
        wchar_t text[256] = {};
        LoadStringW(instance, IDS_SOCKET_INIT_FAILED, text, 256);
        MessageBoxW(nullptr, text, L"Larkwhistler", MB_OK);
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    lw::CMainFrame frame(instance, ExecutableFolder());
    if (!frame.Start()) return 1;

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        HWND results = frame.ResultWindow();
        if (results != nullptr && IsDialogMessageW(results, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
