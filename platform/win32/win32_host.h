// The Win32 host: a window that receives the socket notifications and the timers, the loop that
// pumps its messages, the clock and the online test.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <set>
#include <vector>

#include "engine/host.h"

namespace lw {

// Windows Sockets for the life of the object.
class WinsockSession {
public:
    WinsockSession();
    ~WinsockSession();
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    // 0, or the error of WSAStartup.
    int Error() const { return error_; }

private:
    int error_;
};

// Receives the host window's socket message (wParam the socket, lParam event and error).
class SocketMessageTarget {
public:
    virtual void OnSocketMessage(WPARAM socket, LPARAM event) = 0;

protected:
    ~SocketMessageTarget() = default;
};

class Win32Host : public TimerHost, public SystemClock, public Connectivity {
public:
    // The message of WSAAsyncSelect on the host window.
    static constexpr UINT kSocketMessage = WM_APP + 1;

    // With a hidden message-only window of its own.
    Win32Host();
    // On the caller's window, whose window procedure passes every message to HandleMessage first.
    explicit Win32Host(HWND window);
    ~Win32Host() override;
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    HWND Window() const { return window_; }

    // Where timer ticks go (the engine's OnTimer).
    void SetTickHandler(std::function<void(int id)> handler);
    // Window timers: repeating; setting a running timer restarts its period.
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    LocalTime Now() override;
    bool IsOnline() override;

    // The host's share of the window procedure: true when the message was the host's.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Pumps the thread's messages until `done` holds (true), or Quit(), WM_QUIT (posted again for
    // the loop outside) or `timeoutMs` (-1: no bound) ends it (false). May nest.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = -1);
    // Ends every running level of RunUntil.
    void Quit();

    void AttachSocket(SocketMessageTarget* target);
    void DetachSocket(SocketMessageTarget* target);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    WinsockSession winsock_;
    HWND window_ = nullptr;
    bool ownWindow_ = false;
    std::function<void(int)> tickHandler_;
    std::set<int> timers_;
    std::vector<SocketMessageTarget*> sockets_;
    int depth_ = 0;
    bool quit_ = false;
};

}  // namespace lw
