/*
 * Hosts the engine's timers, clock and online test on a Win32 window, and pumps the thread's
 * messages. The window is either a hidden message-only one the host creates or one the caller
 * supplies. It routes WM_TIMER ticks for ids the host started to the tick handler, and
 * kSocketMessage notifications to each attached SocketMessageTarget. RunUntil drives that dispatch
 * and may nest, and Quit sets a flag that every level checks.
 */
#include "platform/win32/win32_host.h"

#include <wininet.h>

#include <algorithm>
#include <utility>

namespace lw {
namespace {

constexpr wchar_t kWindowClass[] = L"LarkwhistlerHost";

}  // namespace

WinsockSession::WinsockSession() {
    WSADATA data;
    // A nonzero result is kept for Error() and tells the destructor there is no startup to balance
    // with WSACleanup.
    error_ = WSAStartup(MAKEWORD(2, 2), &data);
}

WinsockSession::~WinsockSession() {
    if (error_ == 0) WSACleanup();
}

Win32Host::Win32Host() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Host::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // fails harmlessly when a second host registers it again
    // Passing `this` as the creation parameter lets WindowProc bind the window to this host at
    // WM_NCCREATE; if creation fails, window_ stays null and SetTimer does nothing.
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    ownWindow_ = true;
}

Win32Host::Win32Host(HWND window) : window_(window) {}

Win32Host::~Win32Host() {
    for (int id : timers_) ::KillTimer(window_, static_cast<UINT_PTR>(id));
    if (ownWindow_ && window_ != nullptr) DestroyWindow(window_);
}

LRESULT CALLBACK Win32Host::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent before WM_NCCREATE find no host in GWLP_USERDATA and fall through to
    // DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<Win32Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host != nullptr && host->HandleMessage(message, wParam, lParam)) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32Host::SetTickHandler(std::function<void(int)> handler) { tickHandler_ = std::move(handler); }

void Win32Host::SetTimer(int id, int periodMs) {
    // Without a window ::SetTimer would make a thread timer with an id of its own choosing.
    if (window_ == nullptr) return;
    // A period of 0 or below is raised to 1 ms, and the id is recorded only when Windows accepted
    // the timer.
    if (::SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(std::max(periodMs, 1)), nullptr) != 0)
        timers_.insert(id);
}

void Win32Host::KillTimer(int id) {
    if (timers_.erase(id) != 0) ::KillTimer(window_, static_cast<UINT_PTR>(id));
}

LocalTime Win32Host::Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

bool Win32Host::IsOnline() {
    // Online means an interface that is up and has a default gateway (so also under Wine): a
    // machine with only loopback counts as offline, and no check cycle then starts.
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0) != FALSE;
}

bool Win32Host::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        const int id = static_cast<int>(wParam);
        // A timer this host did not start is reported as not handled, so the window procedure
        // deals with it.
        if (timers_.count(id) == 0) return false;
        // A copy: the handler may replace itself.
        if (auto handler = tickHandler_) handler(id);
        return true;
    }
    if (message == kSocketMessage) {
        // A copy: a target may detach (or another attach) inside its handler.
        const std::vector<SocketMessageTarget*> targets = sockets_;
        for (SocketMessageTarget* target : targets)
            if (std::find(sockets_.begin(), sockets_.end(), target) != sockets_.end())
                target->OnSocketMessage(wParam, lParam);
        return true;
    }
    return false;
}

bool Win32Host::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    // Only the outermost level clears quit_, so a Quit() made inside a nested level stays set and
    // ends every enclosing level as control returns to it.
    if (depth_ == 0) quit_ = false;
    ++depth_;
    // With timeoutMs -1 the deadline is unused because wait stays INFINITE; with 500 the deadline
    // is now + 500, and each wait lasts only the time left.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    bool result = false;
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        if (quit_) break;
        DWORD wait = INFINITE;
        if (timeoutMs >= 0) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) break;
            wait = static_cast<DWORD>(deadline - now);
        }
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        // Wakes when a new message is queued or the remaining time runs out, and the loop then
        // tests done, quit_ and the deadline again.
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    --depth_;
    return result;
}

void Win32Host::Quit() { quit_ = true; }

void Win32Host::AttachSocket(SocketMessageTarget* target) { sockets_.push_back(target); }

void Win32Host::DetachSocket(SocketMessageTarget* target) {
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), target), sockets_.end());
}

}  // namespace lw
