// The main frame: a hidden window that owns the settings, the engine and its Win32 host, the
// tray icon and menus, the result window and the alerts. Closing it only hides it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/check_engine.h"
#include "notify/win32/alerts.h"
#include "settings/records.h"
#include "ui/frame_controller.h"

namespace lw {

class CTrayIcon;
class CTrayMenu;
class CResultListDlg;
class CMailSocket;
class Win32Host;

class CMainFrame : public Notifier, private FrameActions {
public:
    static constexpr const wchar_t* kWindowClass = L"LarkwhistlerFrame";

    // The frame of the settings in `settingsDir` (the executable's folder).
    CMainFrame(HINSTANCE instance, std::filesystem::path settingsDir);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates the hidden window and runs the start-up: settings, password prompt, seen lists,
    // tray icon, shortcut, timers. False when the program is to end (refused password or no window).
    bool Start();
    HWND Window() const { return window_; }

    // Saves everything and stops the cycle timers (exit, and Windows ending the session).
    void SaveAll();

    // For tests and the views.
    CheckEngine& Engine() { return *engine_; }
    AccountStore& Accounts() { return *accounts_; }
    CheckOptions& WorkingOptions() { return working_; }
    CTrayIcon& Tray() { return *tray_; }
    CTrayMenu& Menu() { return *menu_; }
    FrameController& Controller() { return *controller_; }
    HWND ResultWindow() const;
    bool ResultsOpen() const { return results_ != nullptr; }

    // Notifier: the engine's outward calls.
    void SetTrayState(int state) override;
    void SetTooltip(std::string_view text) override;
    void SetBalloonText(std::string_view text) override;
    void ShowResultWindow() override;
    void PlayWave(std::string_view path) override;
    void PlayMidi(std::string_view path) override;
    void Beep() override;
    int OsKind() override { return osKind_; }
    bool KeyboardDeviceValid() override;
    void SetScrollLockLamp(bool on) override;
    void ToggleScrollLockKey() override;
    int ScrollLockKeyState() override;
    bool IsAppRunning(std::string_view path) override;
    void LaunchApp(std::string_view path) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void RegisterWindowClass();
    void CenterOnScreen();
    void AddTrayIcon();

    // FrameActions.
    void StopSound() override;
    void ShowTrayMenu(int x, int y) override;
    void ShowAppMenu(int x, int y) override;
    void ShowConfigWindow() override;
    void ShowAboutPage() override;
    void Quit() override;
    void ShowBalloon(std::string_view text) override;
    void OpenWithShell(std::string_view target) override;

    HINSTANCE instance_;
    std::filesystem::path settingsDir_;
    HWND window_ = nullptr;
    bool exiting_ = false;

    std::unique_ptr<AccountStore> accounts_;
    CheckOptions stored_;
    CheckOptions working_;
    std::unique_ptr<Win32Host> host_;
    std::unique_ptr<CMailSocket> socket_;
    std::unique_ptr<CheckEngine> engine_;
    std::unique_ptr<FrameController> controller_;
    std::unique_ptr<CTrayIcon> tray_;
    std::unique_ptr<CTrayMenu> menu_;
    CResultListDlg* results_ = nullptr;  // deletes itself when it closes
    CMidiPlayer midi_;
    int osKind_ = 0;
    HANDLE keyboard_ = INVALID_HANDLE_VALUE;
};

}  // namespace lw
