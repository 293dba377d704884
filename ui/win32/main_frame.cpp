/*
 * Runs the main configuration window of the tray program and connects its parts. Start creates the
 * fixed-size frame and its panes (a menu bar, two info bars each with its list, an about form and
 * a status bar), then the host, socket, check engine and frame controller; it loads the settings
 * and arms the engine's timers. It returns false when the window or its panes can't be made or the
 * password is refused. HandleMessage gives every message to the host first, then routes tray,
 * command, list and bar messages to the controller and the settings pages. Keyboard focus is kept
 * as FocusSpot values so that Tab, activation and page changes keep it inside the visible page;
 * closing only hides the frame until Quit sets exiting_.
 */
#include "ui/win32/main_frame.h"

#include <cstring>
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <array>

#include "notify/dpi_scale.h"
#include "notify/messages.h"
#include "notify/win32/dpi.h"
#include "notify/win32/launcher.h"
#include "notify/win32/result_window.h"
#include "notify/win32/tray_icon.h"
#include "notify/win32/tray_menu.h"
#include "text/encoding.h"
#include "platform/win32/mail_socket.h"
#include "platform/win32/win32_host.h"
#include "resource.h"
#include "engine/seen_list.h"
#include "settings/account_store.h"
#include "settings/legacy_import.h"
#include "settings/options_store.h"
#include "ui/frame_control_rules.h"
#include "ui/win32/ez_list_view.h"
#include "ui/win32/frame_layout.h"
#include "ui/win32/info_bar.h"
#include "ui/win32/menu_bar.h"
#include "ui/win32/password_dlg.h"
#include "ui/win32/shortcut.h"

#include "ui/win32/settings_pages.h"
#include "version/win32/about_page.h"
#include "version/win32/startup_version.h"

namespace lw {

namespace {
constexpr const wchar_t* kFrameTitle = L"Larkwhistler - Configration.";
// A fixed-size frame: no sizing border and no maximize box.
constexpr DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Control ids of an info bar's three buttons, in button order; Scene, SpotOf and MoveFocus look
// them up by button index.
constexpr int kBarButtonIds[3] = {IDC_INFO_BUTTON1, IDC_INFO_BUTTON2, IDC_INFO_BUTTON3};

// Shown within its parent, whether or not the frame itself is on the screen.
bool HasVisibleStyle(HWND window) {
    // Reads the style bit instead of calling IsWindowVisible, which also checks the ancestors and
    // so would be false for every child while the frame is hidden.
    return window != nullptr && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}
// Tray icons in state-slot order: AddTrayIcon gives slot i the icon kTrayIcons[i].
constexpr int kTrayIcons[] = {IDI_TRAY_IDLE, IDI_TRAY_NEWMAIL, IDI_TRAY_CHECKING, IDI_TRAY_ERROR};
constexpr int kStatusBarId = 59393;
// Control ids of the upper and lower list, indexed by section.
constexpr int kListIds[2] = {0xE900, 0xE901};
// Keys whose toggle state the status bar shows, in parts 1 to 4 in this order.
constexpr int kIndicatorKeys[4] = {VK_KANA, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
}  // namespace

CMainFrame::CMainFrame(HINSTANCE instance, std::filesystem::path settingsDir)
    : instance_(instance), settingsDir_(std::move(settingsDir)), accounts_(std::make_unique<AccountStore>()) {
    osKind_ = DetectOsKind();
    // The keyboard device is opened only when DetectOsKind reports 20 or more; KeyboardDeviceValid
    // and the cleanup paths compare keyboard_ with INVALID_HANDLE_VALUE.
    if (osKind_ >= 20) keyboard_ = OpenKeyboardDevice();
}

// Panes are released before the frame window is destroyed; the keyboard device is closed here only
// if WM_DESTROY hasn't already closed it and reset the handle.
CMainFrame::~CMainFrame() {
    pages_.reset();
    about_.reset();
    for (auto& list : lists_) list.reset();
    for (auto& bar : bars_) bar.reset();
    menuBar_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
    if (keyboard_ != INVALID_HANDLE_VALUE) CloseKeyboardDevice(keyboard_);
}

void CMainFrame::RegisterWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // a second frame in the same process (tests) finds it registered
}

bool CMainFrame::Start() {
    RegisterWindowClass();
    dpi_ = SystemDpi();
    // Both the 96-DPI and the system-DPI non-client sizes go to FrameWindowSize, along with the
    // work area's size, to derive the outer window size.
    const SIZE border96 = NonClientSize(kFrameStyle, 0, kBaseDpi), border = NonClientSize(kFrameStyle, 0, dpi_);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const PixelSize size = FrameWindowSize(dpi_, {border96.cx, border96.cy}, {border.cx, border.cy},
                                           {work.right - work.left, work.bottom - work.top});
    // `this` travels as the creation parameter for WindowProc to store; until this call returns,
    // window_ is still null, so every creation-time message goes to DefWindowProcW.
    window_ = CreateWindowExW(0, kWindowClass, kFrameTitle, kFrameStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.width,
                              size.height, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) return false;
    columns_.OnSize();  // the creation's size message came before the window was ours
    if (!CreatePanes()) return false;

    // The host, socket and engine are made only once the window exists; the tick handler passes
    // each timer id on to the engine.
    host_ = std::make_unique<Win32Host>(window_);
    socket_ = std::make_unique<CMailSocket>(*host_);
    engine_ = std::make_unique<CheckEngine>(*accounts_, working_, settingsDir_,
                                            CheckEngine::Host{*socket_, *host_, *host_, *host_, *this});
    host_->SetTickHandler([this](int id) { engine_->OnTimer(id); });
    controller_ = std::make_unique<FrameController>(*engine_, working_, static_cast<FrameActions&>(*this), osKind_);
    controller_->ErasedFilePath = settingsDir_ / L"Erased.txt";

    CenterOnScreen();
    LoadAccountsWithImport(settingsDir_, *accounts_);
    LoadOptionsWithImport(settingsDir_, stored_);
    // working_ starts as a copy of the stored options; SaveOptionsAndTell later copies it back
    // into stored_ before writing.
    working_ = stored_;
    // The controller's column widths start from the saved result-list widths; SaveAll copies them
    // back into working_.
    std::copy(std::begin(working_.K_RE_WIDTH), std::end(working_.K_RE_WIDTH), controller_->ColumnWidths);

    // Startup goes on only when RunPasswordDlg returns 1.
    if (working_.CfgUsePswd &&
        RunPasswordDlg(instance_, nullptr, working_.CfgPswd.view(), "パスワード入力画面", "パスワードを入力して下さい") != 1) {
        // Refused: end without starting anything and without writing anything.
        return false;
    }

    engine_->LoadSeenLists();
    // Accounts that share a seen-mail file keep being checked; the user learns why mail repeats.
    for (const NoticeRow& row : SharedSeenFileRows(*accounts_)) engine_->ReportError(row.first, row.second, row.third);
    AddTrayIcon();
    menu_ = std::make_unique<CTrayMenu>(instance_, window_);
    pages_ = std::make_unique<SettingsPages>(instance_, *this);
    SendMessageW(window_, UM_SELECTPAGE, ID_PAGE_MAIL_SETTINGS, 0);
    // about_ can be null here, since CreatePanes goes on without the about form.
    if (about_) about_->SetColour(kPageButtonAccents[2]);  // the about tab's colour
    if (working_.CfgVerChk) AddStartupVersionRow(*engine_, instance_);
    if (working_.CfgShortcutSU) EnsureStartupShortcut();
    // Timers are armed last, after all the objects and settings above are in place.
    engine_->ArmStartupTimers();
    return true;
}

// Centres the frame on the whole primary screen, using SM_CXSCREEN and SM_CYSCREEN rather than the
// work area used for sizing.
void CMainFrame::CenterOnScreen() {
    RECT r;
    GetWindowRect(window_, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainFrame::AddTrayIcon() {
    tray_ = std::make_unique<CTrayIcon>(instance_, window_);
    // Each of the four state slots gets its small icon before the icon is added to the tray and
    // set to idle.
    for (int slot = 0; slot < 4; ++slot) {
        auto icon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kTrayIcons[slot]), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        tray_->SetStateIcon(slot, icon);
    }
    tray_->Add(kProductName);
    tray_->SetState(TRAY_IDLE);
}

// Each section needs both its bar and its list, or Start fails; the menu bar is checked after the
// loop. A missing about form or status bar is allowed, since AboutPane and LayoutStatusBar test
// for null. The frame is both parent and main window of each bar, so UM_BARCOMMAND comes back to
// HandleMessage.
bool CMainFrame::CreatePanes() {
    menuBar_ = CDlgMenuBar::Create(instance_, window_);
    for (int i = 0; i < 2; ++i) {
        bars_[i] = CZevInfoBar::Create(instance_, window_, window_);
        lists_[i] = std::make_unique<CEzListView>();
        if (!bars_[i] || !lists_[i]->Create(window_, kListIds[i], window_)) return false;
        bars_[i]->SetBarIndex(i);
        lists_[i]->SetListIndex(i);
    }
    if (!menuBar_) return false;
    about_ = CZevSideForm::Create(instance_, window_);
    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, window_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), instance_, nullptr);
    LayoutStatusBar();
    Relayout();
    return true;
}

HWND CMainFrame::AboutPane() const { return about_ ? about_->Window() : nullptr; }

// Fits the status bar to the frame and measures each indicator name in the bar's own font. It then
// sets five parts: part 0 holds the menu prompts and parts 1 to 4 hold the indicators.
void CMainFrame::LayoutStatusBar() {
    if (status_ == nullptr) return;
    // A WM_SIZE with zero arguments makes the status bar fit itself along the frame's bottom edge
    // again.
    SendMessageW(status_, WM_SIZE, 0, 0);
    RECT client;
    GetClientRect(window_, &client);
    HDC dc = GetDC(status_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(status_, WM_GETFONT, 0, 0)));
    std::array<int, 4> widths{};
    for (int i = 0; i < 4; ++i) {
        const std::wstring name = Cp932ToUtf16(kStatusIndicators[i]);
        SIZE size{};
        GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
        widths[i] = size.cx;
    }
    // The old font goes back into the DC before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(status_, dc);
    const std::array<int, 5> rights = StatusPartRights(client.right, widths, dpi_);
    SendMessageW(status_, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
    UpdateIndicators();
}

void CMainFrame::UpdateIndicators() {
    if (status_ == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        const bool on = (GetKeyState(kIndicatorKeys[i]) & 1) != 0;
        // The temporary wide string lives until the end of the full expression, so its pointer
        // stays valid through the synchronous SendMessageW.
        SendMessageW(status_, SB_SETTEXTW, i + 1, reinterpret_cast<LPARAM>(Cp932ToUtf16(StatusIndicatorText(i, on)).c_str()));
    }
}

// Needs the window and the menu bar. The lists' width comes from columns_, and the panes share the
// client height minus the status bar, whose height is read from its window rectangle.
void CMainFrame::Relayout() {
    if (window_ == nullptr || !menuBar_) return;
    RECT client;
    GetClientRect(window_, &client);
    int statusHeight = 0;
    if (status_ != nullptr) {
        RECT r;
        GetWindowRect(status_, &r);
        statusHeight = r.bottom - r.top;
    }
    const int width = client.right, height = client.bottom - statusHeight;
    const FrameLayout layout = ComputeFrameLayout(width, height, columns_.ListsWidth(width),
                                                  UpperSectionHeight(client.bottom, currentPage_, logPaneShown_), dpi_);
    ApplyFrameLayout(FramePanes{menuBar_->Window(), AboutPane(), bars_[0]->Window(), lists_[0]->Window(),
                                bars_[1]->Window(), lists_[1]->Window()},
                     layout);
}

// Returns true when the key was handled here; a key-up in any window refreshes the lock indicators
// before the ownership test.
bool CMainFrame::PreTranslate(MSG& message) {
    if (window_ == nullptr) return false;
    if (message.message == WM_KEYUP) UpdateIndicators();
    if (message.message != WM_KEYDOWN) return false;
    const bool ours = message.hwnd == window_ || IsChild(window_, message.hwnd);
    if (!ours) return false;
    // Shortcut keys become a WM_COMMAND sent to the frame, so they pass through RunFrameCommand
    // and then the controller like menu commands.
    if (const int command = CommandOfKey(static_cast<int>(message.wParam)); command != 0) {
        SendMessageW(window_, WM_COMMAND, command, 0);
        return true;
    }
    if (message.wParam == VK_TAB) return OnTabKey(message.hwnd, GetKeyState(VK_SHIFT) < 0);
    if (message.wParam == VK_RETURN) {
        // As in a dialog: Enter presses the focused push button (Space works by itself).
        wchar_t cls[16] = {};
        GetClassNameW(message.hwnd, cls, 16);
        // Owner-drawn buttons count as push buttons too, so Enter clicks them as well.
        const auto type = GetWindowLongPtrW(message.hwnd, GWL_STYLE) & BS_TYPEMASK;
        if (lstrcmpiW(cls, L"Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW)) {
            SendMessageW(message.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

// Returns false to let the key reach its window, as for windows that are not a list, a bar button
// or part of the about form; true when the focus was handled here.
bool CMainFrame::OnTabKey(HWND from, bool backwards) {
    const std::optional<FocusSpot> spot = SpotOf(from);
    if (!spot) return false;
    if (spot->kind == FocusKind::About) {
        // The about page is a form of its own: Tab walks its controls.
        if (HWND next = GetNextDlgTabItem(AboutPane(), from, backwards)) SetFocus(next);
        return true;
    }
    // A plain Tab in a list reaches the list, which tells the frame (UM_LISTTAB).
    if (spot->kind == FocusKind::List && !backwards) return false;
    const FocusSpot next = NextFocus(*spot, backwards, Scene());
    // Going forward from a bar button to its own list is posted as UM_BARTAB instead of being
    // moved at once; HandleMessage then moves the focus to FocusToKeep for that list.
    if (spot->kind == FocusKind::BarButton && !backwards && next == FocusSpot{FocusKind::List, spot->section, 0}) {
        PostMessageW(window_, UM_BARTAB, 0, spot->section);  // leaving the bar for its own list
    } else {
        MoveFocus(next);
    }
    return true;
}

// Runs the steps StepsOfCommand gives for `id`, in order. An id with no steps returns false, so
// HandleMessage offers it to the controller next.
bool CMainFrame::RunFrameCommand(int id) {
    const std::vector<FrameStep> steps = StepsOfCommand(id);
    for (FrameStep step : steps) {
        switch (step) {
        case FrameStep::SelectMailPage: SendMessageW(window_, UM_SELECTPAGE, ID_PAGE_MAIL_SETTINGS, 0); break;
        case FrameStep::SelectAppPage: SendMessageW(window_, UM_SELECTPAGE, ID_PAGE_APP_SETTINGS, 0); break;
        case FrameStep::RequestLists: columns_.RequestLists(); break;
        case FrameStep::ShowListsOrAbout:
            columns_.ShowListsOrAbout();
            Relayout();
            InvalidateRect(window_, nullptr, FALSE);
            break;
        // A failed write of the options, and likewise of the accounts below, is reported with a
        // message box if saveNotice_ lets a message through.
        case FrameStep::WriteOptions: {
            std::vector<std::string> failed;
            SaveOptionsAndTell(failed);
            TellSaveFailures(failed, true);
            break;
        }
        case FrameStep::WriteAccounts: {
            std::vector<std::string> failed;
            SaveAccountsAndTell(failed);
            TellSaveFailures(failed, true);
            break;
        }
        // Minimizes, then hides the frame, the same as the system close command.
        case FrameStep::Hide:
            CloseWindow(window_);
            ShowWindow(window_, SW_HIDE);
            break;
        case FrameStep::ToggleLog:
            pages_->ToggleLog();
            break;
        }
    }
    // After any handled command, the focus is pulled back into the page now shown.
    if (!steps.empty()) KeepFocusInVisiblePage();
    return !steps.empty();
}

void CMainFrame::OnSelectPage(int pageId) {
    // Selecting the current page again does nothing, so the focus and the lists' selections are
    // left alone.
    if (pageId == currentPage_) return;  // the lists keep their selection
    currentPage_ = pageId;
    // The two settings pages are shown through the pages object; any other page id, or a call
    // before the pages exist, only lays the frame out again.
    if (pages_ && (pageId == ID_PAGE_MAIL_SETTINGS || pageId == ID_PAGE_APP_SETTINGS)) {
        pages_->Select(pageId);
    } else {
        Relayout();
    }
    KeepFocusInVisiblePage();
}

// A snapshot of what can take the focus: whether the lists are shown, whether the lower list has
// the visible style, and each bar button that is both visible and enabled.
FocusScene CMainFrame::Scene() const {
    FocusScene scene;
    scene.listsVisible = columns_.ListsVisible();
    scene.lowerShown = lists_[1] && HasVisibleStyle(lists_[1]->Window());
    for (int section = 0; section < 2; ++section) {
        for (int b = 0; b < 3; ++b) {
            HWND button = bars_[section] ? GetDlgItem(bars_[section]->Window(), kBarButtonIds[b]) : nullptr;
            scene.buttonUsable[section][b] = HasVisibleStyle(button) && IsWindowEnabled(button);
        }
    }
    return scene;
}

// Maps a window to a focus spot: a list itself, a bar button found by its parent and control id,
// or anything inside the about form; any other window gives nullopt.
std::optional<FocusSpot> CMainFrame::SpotOf(HWND window) const {
    if (window == nullptr) return std::nullopt;
    for (int section = 0; section < 2; ++section) {
        if (lists_[section] && window == lists_[section]->Window()) return FocusSpot{FocusKind::List, section, 0};
        if (bars_[section] && GetParent(window) == bars_[section]->Window()) {
            for (int b = 0; b < 3; ++b)
                if (GetDlgCtrlID(window) == kBarButtonIds[b]) return FocusSpot{FocusKind::BarButton, section, b};
        }
    }
    HWND about = AboutPane();
    if (about != nullptr && (window == about || IsChild(about, window))) return FocusSpot{FocusKind::About, 0, 0};
    return std::nullopt;
}

// A null target, such as a pane that doesn't exist, leaves the focus where it is.
void CMainFrame::MoveFocus(const FocusSpot& spot) {
    HWND target = nullptr;
    switch (spot.kind) {
    case FocusKind::List: target = lists_[spot.section] ? lists_[spot.section]->Window() : nullptr; break;
    case FocusKind::BarButton:
        target = bars_[spot.section] ? GetDlgItem(bars_[spot.section]->Window(), kBarButtonIds[spot.button]) : nullptr;
        break;
    case FocusKind::About:
        if (HWND about = AboutPane()) {
            // The control of the page that had the focus last, else its first one.
            target = aboutControl_ != nullptr && IsChild(about, aboutControl_) && IsWindowEnabled(aboutControl_)
                         ? aboutControl_
                         : GetNextDlgTabItem(about, nullptr, FALSE);
            if (target == nullptr) target = about;
        }
        break;
    }
    if (target != nullptr) SetFocus(target);
}

// When the frame is hidden or inactive, only a remembered spot that is no longer on the visible
// page is dropped. When the frame is active, a focus already on the page stays, and anything else
// moves to DefaultFocus.
void CMainFrame::KeepFocusInVisiblePage() {
    if (!IsWindowVisible(window_) || GetActiveWindow() != window_) {
        // Not in front: the next activation places the focus.
        if (lastFocus_ && !InVisiblePage(*lastFocus_, Scene())) lastFocus_.reset();
        return;
    }
    const std::optional<FocusSpot> current = SpotOf(GetFocus());
    if (current && InVisiblePage(*current, Scene())) return;  // where it is, whichever control of the page
    MoveFocus(DefaultFocus(Scene()));
}

// Deactivation remembers the spot being left, and for the about form also the exact control; a
// focus outside the known spots leaves the memory as it was.
void CMainFrame::OnActivate(bool active, HWND other) {
    if (!active) {
        if (std::optional<FocusSpot> spot = SpotOf(GetFocus())) {
            lastFocus_ = spot;
            aboutControl_ = spot->kind == FocusKind::About ? GetFocus() : nullptr;
        }
        return;
    }
    // Our own dialogs and message boxes are owned by the frame.
    const bool fromOwnDialog = other != nullptr && GetWindow(other, GW_OWNER) == window_;
    // After an owned dialog, FocusAfterDialog picks the spot; for any other activation FocusToKeep
    // does, both starting from the remembered spot.
    MoveFocus(fromOwnDialog ? FocusAfterDialog(lastFocus_, Scene()) : FocusToKeep(lastFocus_, Scene()));
}

// A stringId of 0 clears part 0; a failed load leaves the zero-filled buffer, so the prompt also
// ends up empty.
void CMainFrame::ShowMenuPrompt(unsigned stringId) {
    if (status_ == nullptr) return;
    wchar_t text[256] = {};
    if (stringId != 0) LoadStringW(instance_, stringId, text, 256);
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
}

HWND CMainFrame::ResultWindow() const { return results_ != nullptr ? results_->Window() : nullptr; }

void CMainFrame::SaveAccountsAndTell(std::vector<std::string>& failed) {
    // A failure adds a single entry that names both account files, joined with " / ".
    if (!SaveAccounts(settingsDir_, *accounts_)) failed.push_back(std::string(kServerInfoFile) + " / " + kMailInfoFile);
}

void CMainFrame::SaveOptionsAndTell(std::vector<std::string>& failed) {
    // stored_ takes the working options even when the write then fails.
    stored_ = working_;
    if (!SaveOptions(settingsDir_, stored_)) failed.push_back(kConfigFile);
}

// saveNotice_.Take decides whether a message is due. Only then is an error row added that lists
// the failed files with commas (two files give "a, b"), and a message box is shown if asked.
void CMainFrame::TellSaveFailures(const std::vector<std::string>& failed, bool inMessageBox) {
    const std::optional<std::string> message = saveNotice_.Take(failed);
    if (!message) return;
    std::string files;
    for (const std::string& file : failed) files += (files.empty() ? "" : ", ") + file;
    engine_->ReportError("設定", kSaveFailedRowText, files);
    if (inMessageBox)
        MessageBoxW(window_, Cp932ToUtf16(*message).c_str(), L"Larkwhistler", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// The order matters. The result window closes first so its widths reach the controller, and a
// running check ends before the seen lists are written. Failures from the seen lists, accounts and
// options are gathered into one report, which shows no message box while the session is ending.
void CMainFrame::SaveAll(bool sessionEnding) {
    if (results_ != nullptr) SendMessageW(results_->Window(), WM_COMMAND, IDC_RESULT_CLOSE, 0);
    // The close request left the current column widths in the frame's copy.
    std::copy(std::begin(controller_->ColumnWidths), std::end(controller_->ColumnWidths), working_.K_RE_WIDTH);
    if (engine_->Checking) engine_->EndRunningCheck();
    std::vector<std::string> failed = SaveSeenLists(engine_->SeenLists, *accounts_, settingsDir_);
    if (menu_) menu_->Destroy();
    SaveAccountsAndTell(failed);
    SaveOptionsAndTell(failed);
    engine_->KillCycleTimers();
    TellSaveFailures(failed, !sessionEnding);
}

// ------------------------------------------------------------------ window procedure

LRESULT CALLBACK CMainFrame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The frame pointer from CreateWindowExW is kept in the window's user data for every later
        // message.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* frame = reinterpret_cast<CMainFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages are handled by the frame only while window_ is set, which is after creation and
    // before WM_DESTROY.
    if (frame == nullptr || frame->window_ == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return frame->HandleMessage(message, wParam, lParam);
}

LRESULT CMainFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The host sees every message first; a message it claims returns 0 without further handling.
    if (host_ && host_->HandleMessage(message, wParam, lParam)) return 0;
    switch (message) {
        case WM_TRAY_NOTIFY:
            if (tray_) tray_->OnTrayNotify(lParam);
            return 0;
        case WM_TRAY_LCLICK:
        case WM_TRAY_RCLICK:
        case WM_TRAY_MCLICK:
        case WM_TRAY_LDBLCLK:
        case WM_TRAY_RDBLCLK:
        case WM_TRAY_MDBLCLK:
        case WM_TRAY_MOUSEMOVE:
            if (controller_) controller_->OnTrayMessage(message, static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_COMMAND:
            // Commands go first to the frame's own steps, then to the controller; unclaimed ones
            // reach DefWindowProcW.
            if (RunFrameCommand(LOWORD(wParam))) return 0;
            if (controller_ && controller_->OnCommand(LOWORD(wParam))) return 0;
            break;
        case UM_SELECTPAGE:
            OnSelectPage(static_cast<int>(wParam));
            return 0;
        case UM_LISTSELECT:
            if (pages_) pages_->OnListSelect(static_cast<int>(lParam), static_cast<int>(wParam));
            return 0;
        case UM_LISTOPEN:
            if (pages_) pages_->OnListOpen(static_cast<int>(lParam), static_cast<int>(wParam));
            return 0;
        case UM_BARCOMMAND:
            if (pages_) pages_->OnBarCommand(static_cast<int>(lParam), static_cast<int>(wParam));
            return 0;
        case UM_LISTTAB:
            // lParam is the list's section; any value other than 1 counts as section 0.
            MoveFocus(NextFocus({FocusKind::List, static_cast<int>(lParam) == 1 ? 1 : 0, 0}, false, Scene()));
            return 0;
        case UM_BARTAB:
            MoveFocus(FocusToKeep(FocusSpot{FocusKind::List, static_cast<int>(lParam) == 1 ? 1 : 0, 0}, Scene()));
            return 0;
        case WM_MENUSELECT:
            ShowMenuPrompt(MenuPromptId(LOWORD(wParam), HIWORD(wParam), lParam == 0));
            return 0;
        case WM_ACTIVATE:
            // Activation while minimized goes on to the default handler, which leaves the focus
            // alone.
            if (HIWORD(wParam) != 0) break;  // minimized
            OnActivate(LOWORD(wParam) != WA_INACTIVE, reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_SETFOCUS:
            MoveFocus(FocusToKeep(lastFocus_, Scene()));
            return 0;
        case WM_SIZE:
            // columns_.OnSize decides whether the resize needs a new layout; a minimize never gets
            // one.
            if (columns_.OnSize() && wParam != SIZE_MINIMIZED) {
                LayoutStatusBar();
                Relayout();
                InvalidateRect(window_, nullptr, TRUE);
            }
            return 0;
        case WM_SHOWWINDOW:
            // A nonzero wParam means the window is being shown; hiding only reaches the default
            // handler.
            if (wParam) {
                lastFocus_.reset();  // every showing starts at the default place
                aboutControl_ = nullptr;
                SetForegroundWindow(window_);
                MoveFocus(DefaultFocus(Scene()));
                UpdateIndicators();
            }
            break;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of wParam, so they are masked off before comparing
            // with SC_CLOSE.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                CloseWindow(window_);
                ShowWindow(window_, SW_HIDE);  // the program goes on in the tray
                return 0;
            }
            break;
        case WM_MEASUREITEM:
            if (menu_ && menu_->OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_DRAWITEM:
            if (menu_ && menu_->OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_MAILSOCK_DATA:  // the engine's messages, for senders outside the engine
            if (engine_) {
                const char* text = reinterpret_cast<const char*>(wParam);
                // wParam carries a pointer to null-terminated text or null, which gives length 0;
                // lParam is passed on as an int.
                engine_->OnMailSockData(text, text != nullptr ? std::strlen(text) : 0, static_cast<int>(lParam));
            }
            return 0;
        case WM_CHECK_ACCOUNT:
            if (engine_) engine_->OnCheckAccount(static_cast<int>(wParam));
            return 0;
        case WM_RESULTS_CLOSED:
            // The result window reports its own closing, so the pointer is dropped here without
            // destroying it.
            results_ = nullptr;
            if (controller_) controller_->OnResultsClosed(wParam != 0, controller_->ColumnWidths);
            return 0;
        case MM_MCINOTIFY:
            midi_.Close();  // the sound has ended: release the sequencer
            return 0;
        case WM_QUERYENDSESSION:
            // Saves without message boxes; returning TRUE lets the session end.
            SaveAll(true);
            return TRUE;
        case WM_CLOSE:
            // Only after Quit has set exiting_ does WM_CLOSE destroy the window; otherwise it
            // hides the window like the close box.
            if (exiting_) {
                DestroyWindow(window_);
            } else {
                CloseWindow(window_);
                ShowWindow(window_, SW_HIDE);  // the program goes on in the tray
            }
            return 0;
        case WM_DESTROY:
            // Tears down the keyboard device, menu, result window, socket and tray icon. Clearing
            // window_ makes WindowProc stop routing messages here and lets the destructor skip
            // DestroyWindow.
            if (keyboard_ != INVALID_HANDLE_VALUE) {
                CloseKeyboardDevice(keyboard_);
                keyboard_ = INVALID_HANDLE_VALUE;
            }
            menu_.reset();
            if (results_ != nullptr) {
                HWND results = results_->Window();
                results_ = nullptr;
                DestroyWindow(results);
            }
            if (socket_) socket_->Close();
            tray_.reset();
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// ------------------------------------------------------------------ notifier

void CMainFrame::SetTrayState(int state) {
    if (tray_) tray_->SetState(state);
}

void CMainFrame::SetTooltip(std::string_view text) {
    if (tray_) tray_->SetTip(text);
}

// Only stores the text in the controller; nothing is shown here.
void CMainFrame::SetBalloonText(std::string_view text) { controller_->BalloonText = text; }

void CMainFrame::ShowResultWindow() {
    // The widths are reloaded from the working options on each call. An open result window is
    // reused and told to refill its list, and only when none is open is a new one made.
    std::copy(std::begin(working_.K_RE_WIDTH), std::end(working_.K_RE_WIDTH), controller_->ColumnWidths);
    if (results_ != nullptr) {
        PostMessageW(results_->Window(), WM_SHOWWINDOW, 4, 0);  // refills the open window's list
        return;
    }
    results_ = CResultListDlg::Create(instance_, window_, engine_->ResultList, controller_->ColumnWidths, working_.CfgCloseMsg,
                                      working_.CfgCloseTime);
}

void CMainFrame::PlayWave(std::string_view path) { PlayNotifySound(path); }
void CMainFrame::PlayMidi(std::string_view path) { midi_.PlayFile(path, window_); }
void CMainFrame::Beep() { MessageBeep(0xFFFFFFFF); }
bool CMainFrame::KeyboardDeviceValid() { return keyboard_ != INVALID_HANDLE_VALUE; }
void CMainFrame::SetScrollLockLamp(bool on) { lw::SetScrollLockLamp(keyboard_, on); }
void CMainFrame::ToggleScrollLockKey() { lw::ToggleScrollLockKey(); }
int CMainFrame::ScrollLockKeyState() { return lw::ScrollLockKeyState(); }
bool CMainFrame::IsAppRunning(std::string_view path) { return lw::IsAppRunning(path); }
void CMainFrame::LaunchApp(std::string_view path) { lw::LaunchApp(path); }

// ------------------------------------------------------------------ frame actions

void CMainFrame::StopSound() { StopNotifySound(); }

void CMainFrame::ShowTrayMenu(int x, int y) {
    if (menu_) menu_->ShowTrayMenu(POINT{x, y}, engine_->Checking, working_);
}

void CMainFrame::ShowAppMenu(int x, int y) {
    if (menu_) menu_->ShowAppMenu(POINT{x, y}, working_);
}

// Restores the window first if it is minimized, then shows it normally and brings it to the front.
void CMainFrame::ShowConfigWindow() {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
}

void CMainFrame::ShowAboutPage() {
    RunFrameCommand(ID_PAGE_ABOUT);
    SetForegroundWindow(window_);
}

// Saves before the close is posted, so WM_CLOSE finds exiting_ set and destroys the window.
void CMainFrame::Quit() {
    SaveAll();
    exiting_ = true;
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

void CMainFrame::ShowBalloon(std::string_view text) {
    if (tray_) tray_->ShowBalloon(text);
}

void CMainFrame::OpenWithShell(std::string_view target) {
    // The CP932 target is converted to UTF-16 for the shell, while OpenFileWithShell passes its
    // path's native wide string as it is.
    ShellExecuteW(nullptr, L"open", Cp932ToUtf16(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CMainFrame::OpenFileWithShell(const std::filesystem::path& file) {
    ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace lw
