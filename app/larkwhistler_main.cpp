// Entry point of the tray program: one instance, Windows Sockets, the hidden main frame, and
// the message loop until the exit command ends it.
#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "text/encoding.h"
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

// The application: one instance per session, the frame, and the message loop.
class CLarkwhistlerApp {
public:
    explicit CLarkwhistlerApp(HINSTANCE instance) : instance_(instance) {}

    // False when the program is to end at once: a second instance, no sockets, no frame.
    bool InitInstance() {
        // A second start ends at once, silently; the system releases the mutex with the process.
        HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Larkwhistler");
        if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
            if (mutex != nullptr) CloseHandle(mutex);
            return false;
        }
        if (sockets_.Error() != 0) {
            wchar_t text[256] = {};
            LoadStringW(instance_, IDS_SOCKET_INIT_FAILED, text, 256);
            MessageBoxW(nullptr, text, L"Larkwhistler", MB_OK);
            return false;
        }
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        frame_ = std::make_unique<lw::CMainFrame>(instance_, ExecutableFolder());
        return frame_->Start();
    }

    int Run() {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            HWND results = frame_->ResultWindow();
            if (results != nullptr && IsDialogMessageW(results, &msg)) continue;
            if (frame_->PreTranslate(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    }

private:
    HINSTANCE instance_;
    lw::WinsockSession sockets_;
    std::unique_ptr<lw::CMainFrame> frame_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    CLarkwhistlerApp app(instance);
    if (!app.InitInstance()) return 1;
    return app.Run();
}
