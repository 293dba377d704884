// The main frame: a hidden window that owns the settings, the engine and its Win32 host, the
// tray icon and menus, the result window and the alerts. Shown, it is the configuration
// window: the side bar, the about page and two sections (an info bar over a list) in fixed
// panes, and a status bar. Closing it only hides it.
//
// The settings pages (SettingsPages) fill the info bars and lists through the accessors
// below. The frame hands them UM_SELECTPAGE (after storing the new page id: Select), UM_LISTSELECT, UM_LISTOPEN,
// UM_BARCOMMAND and command 32779 (ToggleLog). ToggleLog flips the flag by SetLogPaneShown
// and calls Relayout; the frame itself moves the focus on UM_LISTTAB, UM_BARTAB, Tab and
// Shift+Tab, and keeps it in the visible page after every show, activation and page switch.
// Relayout sizes the upper section from the current page and the log flag.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/check_engine.h"
#include "engine/settings_notices.h"
#include "notify/win32/alerts.h"
#include "settings/records.h"
#include "ui/focus_rules.h"
#include "ui/frame_controller.h"
#include "ui/frame_layout_rules.h"

namespace lw {

class CTrayIcon;
class CDlgMenuBar;
class CZevInfoBar;
class CEzListView;
class CZevSideForm;
class SettingsPages;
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

    // Saves everything and stops the cycle timers (exit, and Windows ending the session). A
    // failed save is told once per session: a result row, and a message box unless the
    // session is ending (`sessionEnding`), when nobody could answer it.
    void SaveAll(bool sessionEnding = false);

    // The message loop's look at every message before dispatch: F1-F5, Tab and Shift+Tab
    // between the panes, and Enter on a focused push button are consumed here. True when the
    // message is consumed.
    bool PreTranslate(MSG& message);

    // The panes: index 0 the upper section, 1 the lower one.
    CZevInfoBar& InfoBar(int index) { return *bars_[index]; }
    CEzListView& List(int index) { return *lists_[index]; }
    CDlgMenuBar& MenuBar() { return *menuBar_; }
    HWND AboutPane() const;
    HWND StatusBar() const { return status_; }
    SettingsPages* Pages() { return pages_.get(); }
    // Places the panes anew for the current page, log flag and content column.
    void Relayout();
    // 61204, 61205, or -1 before the first UM_SELECTPAGE.
    int CurrentPage() const { return currentPage_; }
    bool LogPaneShown() const { return logPaneShown_; }
    void SetLogPaneShown(bool shown) { logPaneShown_ = shown; }
    // True while content column 0 (the lists) has the width, false while the about page shows.
    bool ListsVisible() const { return columns_.ListsVisible(); }
    // The DPI every pixel figure of the window is scaled to.
    int Dpi() const { return dpi_; }
    const std::filesystem::path& SettingsDir() const { return settingsDir_; }

    // For tests and the views.
    CheckEngine& Engine() { return *engine_; }
    AccountStore& Accounts() { return *accounts_; }
    CheckOptions& WorkingOptions() { return working_; }
    CheckOptions& StoredOptions() { return stored_; }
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
    bool CreatePanes();
    void LayoutStatusBar();
    void UpdateIndicators();
    bool RunFrameCommand(int id);
    void OnSelectPage(int pageId);
    FocusScene Scene() const;
    std::optional<FocusSpot> SpotOf(HWND window) const;
    void MoveFocus(const FocusSpot& spot);
    // After a page switch: a focus left in a hidden pane moves into the visible page.
    void KeepFocusInVisiblePage();
    void OnActivate(bool active, HWND other);
    bool OnTabKey(HWND from, bool backwards);
    void ShowMenuPrompt(unsigned stringId);

    // FrameActions.
    void StopSound() override;
    void ShowTrayMenu(int x, int y) override;
    void ShowAppMenu(int x, int y) override;
    void ShowConfigWindow() override;
    void ShowAboutPage() override;
    void Quit() override;
    void ShowBalloon(std::string_view text) override;
    void OpenWithShell(std::string_view target) override;
    void OpenFileWithShell(const std::filesystem::path& file) override;
    void SaveAccountsAndTell(std::vector<std::string>& failed);
    void SaveOptionsAndTell(std::vector<std::string>& failed);
    void TellSaveFailures(const std::vector<std::string>& failed, bool inMessageBox);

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

    std::unique_ptr<CDlgMenuBar> menuBar_;
    std::unique_ptr<CZevInfoBar> bars_[2];
    std::unique_ptr<CEzListView> lists_[2];
    std::unique_ptr<CZevSideForm> about_;
    std::unique_ptr<SettingsPages> pages_;
    HWND status_ = nullptr;
    ContentColumns columns_;
    int currentPage_ = -1;
    bool logPaneShown_ = false;
    SaveFailureNotice saveNotice_;
    int dpi_ = 96;
    // The control that had the focus when the frame was last deactivated.
    std::optional<FocusSpot> lastFocus_;
    // Which control of the about page that was, when it was one.
    HWND aboutControl_ = nullptr;
};

}  // namespace lw
