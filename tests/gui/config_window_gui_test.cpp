// The configuration window in-process: the fixed panes, the page commands and their writes,
// hiding without ending, the side bar's buttons, and a screenshot of the whole window.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "gui_support.h"
#include "notify/dpi_scale.h"
#include "notify/messages.h"
#include "notify/win32/tray_icon.h"
#include "resource.h"
#include "settings/account_store.h"
#include "settings/options_store.h"
#include "text/encoding.h"
#include "ui/frame_control_rules.h"
#include "ui/win32/ez_list_view.h"
#include "ui/win32/info_bar.h"
#include "ui/win32/main_frame.h"
#include "ui/win32/menu_bar.h"

namespace lw {
namespace {

RECT ClientRectIn(HWND pane, HWND frame) {
    RECT r;
    GetWindowRect(pane, &r);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class ConfigWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("lw-config-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        AccountStore accounts;
        ServerAccount account = ServerAccount::NewFromList();
        account.SvrName = "自宅のメール";
        account.SvrAddr = "pop.example.jp";
        account.SvrUser = "taro";
        accounts.AddAccount(account);
        account.SvrName = "会社";
        account.SvrAddr = "mail.example.co.jp";
        account.SvrUser = "yamada";
        accounts.AddAccount(account);
        ASSERT_TRUE(SaveAccounts(dir_, accounts));
        CheckOptions options;
        options.CfgTimer = false;  // no check runs; the cycle timers are armed at once
        ASSERT_TRUE(SaveOptions(dir_, options));
        frame_ = std::make_unique<CMainFrame>(GetModuleHandleW(nullptr), dir_);
        ASSERT_TRUE(frame_->Start());
    }
    void TearDown() override {
        frame_.reset();
        gui::PumpFor(50);
        std::filesystem::remove_all(dir_);
    }
    HWND Frame() const { return frame_->Window(); }
    void Show() {
        SendMessageW(Frame(), WM_COMMAND, ID_TRAY_SETTINGS, 0);
        gui::PumpUntil([&] { return IsWindowVisible(Frame()) != FALSE; });
        gui::PumpFor(100);
    }
    void Key(int virtualKey, HWND target = nullptr) {
        MSG msg{target ? target : Frame(), WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 0};
        if (!frame_->PreTranslate(msg)) DispatchMessageW(&msg);
        gui::PumpFor(30);
    }
    int UpperListWidth() const {
        HWND list = frame_->List(0).Window();
        if (!IsWindowVisible(list)) return 0;
        RECT r = ClientRectIn(list, Frame());
        return r.right - r.left;
    }

    std::filesystem::path dir_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ConfigWindowTest, PanesFillTheClientAreaWithoutOverlap) {
    Show();
    EXPECT_EQ(frame_->CurrentPage(), ID_PAGE_MAIL_SETTINGS);  // the start-up selected the mail page
    RECT client;
    GetClientRect(Frame(), &client);
    RECT status = ClientRectIn(frame_->StatusBar(), Frame());
    RECT side = ClientRectIn(frame_->MenuBar().Window(), Frame());
    RECT upperBar = ClientRectIn(frame_->InfoBar(0).Window(), Frame());
    RECT upperList = ClientRectIn(frame_->List(0).Window(), Frame());
    RECT lowerBar = ClientRectIn(frame_->InfoBar(1).Window(), Frame());
    RECT lowerList = ClientRectIn(frame_->List(1).Window(), Frame());
    EXPECT_EQ(side.right - side.left, kSideBarWidth);
    EXPECT_EQ(side.bottom, status.top);
    EXPECT_EQ(upperBar.bottom - upperBar.top, kInfoBarHeight);
    EXPECT_EQ(lowerBar.bottom - lowerBar.top, kInfoBarHeight);
    EXPECT_GT(upperBar.left, side.right);
    EXPECT_EQ(upperList.right, client.right);
    EXPECT_EQ(upperList.bottom + kSectionGap, lowerBar.top);
    EXPECT_EQ(upperList.bottom, 2 * client.bottom / 5);
    EXPECT_EQ(lowerList.bottom, status.top);
    // The info bar's buttons sit at its right edge.
    HWND third = GetDlgItem(frame_->InfoBar(0).Window(), IDC_INFO_BUTTON3);
    RECT button = ClientRectIn(third, frame_->InfoBar(0).Window());
    EXPECT_EQ(button.left, (upperBar.right - upperBar.left) - 45);
    EXPECT_EQ(button.right - button.left, 40);
}

TEST_F(ConfigWindowTest, F4TwiceKeepsTheAboutPageAndF1F2BringTheListsBack) {
    Show();
    const int full = UpperListWidth();
    ASSERT_GT(full, 0);
    Key(VK_F4);
    EXPECT_FALSE(frame_->ListsVisible());
    EXPECT_EQ(UpperListWidth(), 0);
    Key(VK_F4);
    EXPECT_FALSE(frame_->ListsVisible());
    EXPECT_EQ(UpperListWidth(), 0);
    if (HWND about = frame_->AboutPane()) {
        EXPECT_TRUE(IsWindowVisible(about));
        RECT r = ClientRectIn(about, Frame());
        EXPECT_EQ(r.left, ScaleToDpi(kSideBarWidth, frame_->Dpi()) + ScaleToDpi(kPaneGap, frame_->Dpi()));
        gui::PumpFor(200);
        gui::SaveScreenshot(Frame(), "config_window_about");
    }
    Key(VK_F2);
    EXPECT_TRUE(frame_->ListsVisible());
    EXPECT_EQ(UpperListWidth(), full);
    Key(VK_F4);
    Key(VK_F1);
    EXPECT_EQ(UpperListWidth(), full);
    // The side bar's about button is the same command.
    SendMessageW(frame_->MenuBar().Window(), WM_COMMAND, MAKEWPARAM(IDC_SIDE_ABOUT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(frame_->MenuBar().Window(), IDC_SIDE_ABOUT)));
    EXPECT_FALSE(frame_->ListsVisible());
}

TEST_F(ConfigWindowTest, PageSwitchesWriteAccountsOrOptions) {
    Show();
    std::filesystem::remove(dir_ / "Config.ini");
    std::filesystem::remove(dir_ / "ServerInfo.ini");
    frame_->WorkingOptions().CfgTiming = 17;

    Key(VK_F2);  // to the application page: the accounts are written, the options are not
    EXPECT_EQ(frame_->CurrentPage(), ID_PAGE_APP_SETTINGS);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ServerInfo.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Config.ini"));

    frame_->WorkingOptions().CfgTiming = 17;  // the page's build started from the stored options
    Key(VK_F1);  // to the mail page: the working options become the stored ones and are written
    EXPECT_EQ(frame_->CurrentPage(), ID_PAGE_MAIL_SETTINGS);
    ASSERT_TRUE(std::filesystem::exists(dir_ / "Config.ini"));
    CheckOptions written;
    LoadOptions(dir_, written);
    EXPECT_EQ(written.CfgTiming, 17);
    EXPECT_EQ(frame_->StoredOptions().CfgTiming, 17);

    // A repeated request for the current page changes nothing.
    SendMessageW(Frame(), UM_SELECTPAGE, ID_PAGE_MAIL_SETTINGS, 0);
    EXPECT_EQ(frame_->CurrentPage(), ID_PAGE_MAIL_SETTINGS);
}

TEST_F(ConfigWindowTest, ClosingHidesTheWindowAndTheProgramGoesOn) {
    Show();
    Key(VK_F2);
    for (UINT close : {0u, 1u, 2u}) {
        if (close == 0) SendMessageW(Frame(), WM_CLOSE, 0, 0);
        if (close == 1) SendMessageW(Frame(), WM_SYSCOMMAND, SC_CLOSE, 0);
        if (close == 2) Key(VK_F5);
        gui::PumpFor(50);
        ASSERT_TRUE(IsWindow(Frame())) << close;
        EXPECT_FALSE(IsWindowVisible(Frame())) << close;
        Show();  // shown again, on the same page
        EXPECT_TRUE(IsWindowVisible(Frame()));
        EXPECT_EQ(frame_->CurrentPage(), ID_PAGE_APP_SETTINGS);
        EXPECT_TRUE(frame_->ListsVisible());
    }
    SendMessageW(Frame(), WM_CLOSE, 0, 0);
    gui::PumpFor(50);
    EXPECT_EQ(frame_->Tray().Tip(), "Larkwhistler");
    // The cycle timers still run: killing them finds them.
    EXPECT_TRUE(KillTimer(Frame(), 1044));
    EXPECT_TRUE(KillTimer(Frame(), 1045));
}

TEST_F(ConfigWindowTest, PressedSideButtonShowsABlackStripe) {
    Show();
    HWND button = GetDlgItem(frame_->MenuBar().Window(), IDC_SIDE_OPTIONS);
    auto stripe = [&] {
        RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        gui::PumpFor(30);
        HDC dc = GetDC(button);
        COLORREF pixel = GetPixel(dc, 1, 20);
        ReleaseDC(button, dc);
        return pixel;
    };
    EXPECT_EQ(stripe(), kPageButtonAccents[1]);
    SendMessageW(button, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(stripe(), RGB(0, 0, 0));
    SendMessageW(button, BM_SETSTATE, FALSE, 0);
    EXPECT_EQ(stripe(), kPageButtonAccents[1]);
    // The ground of the bar around the tabs.
    HDC dc = GetDC(frame_->MenuBar().Window());
    RECT r;
    GetClientRect(frame_->MenuBar().Window(), &r);
    EXPECT_EQ(GetPixel(dc, r.right - 1, r.bottom - 2), kSideBarBackground);
    ReleaseDC(frame_->MenuBar().Window(), dc);
}

// Cancels the next modal window of this thread (a dialog or a message box) from a timer.
HWND g_cancelled = nullptr;
void CALLBACK CancelModal(HWND, UINT, UINT_PTR timer, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(window, cls, 16);
            if (!IsWindowVisible(window) || lstrcmpW(cls, L"#32770") != 0) return TRUE;
            g_cancelled = window;
            PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            return FALSE;
        },
        0);
    if (g_cancelled != nullptr) KillTimer(nullptr, timer);
}

// Runs `action`, which opens a modal window; true when one was opened and cancelled.
bool CancelTheDialogOf(const std::function<void()>& action) {
    g_cancelled = nullptr;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelModal);
    action();
    KillTimer(nullptr, timer);
    gui::PumpFor(100);
    return g_cancelled != nullptr;
}

void SetShift(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

TEST_F(ConfigWindowTest, EveryShowingPutsTheFocusInTheUpperList) {
    HWND upper = frame_->List(0).Window();
    const std::function<void()> shows[] = {
        [&] { PostMessageW(Frame(), WM_TRAY_LDBLCLK, 10, 10); },  // double click on the tray icon
        [&] { SendMessageW(Frame(), WM_COMMAND, ID_TRAY_SETTINGS, 0); },
        [&] { SendMessageW(Frame(), WM_COMMAND, ID_TRAY_SETTINGS, 0); },  // once more, after a hide
    };
    int round = 0;
    for (const auto& show : shows) {
        SCOPED_TRACE(round++);
        show();
        ASSERT_TRUE(gui::PumpUntil([&] { return IsWindowVisible(Frame()) != FALSE; }));
        gui::PumpFor(100);
        EXPECT_EQ(GetFocus(), upper);
        SetFocus(frame_->List(1).Window());  // left elsewhere; the next showing starts afresh
        SendMessageW(Frame(), WM_SYSCOMMAND, SC_CLOSE, 0);
        gui::PumpFor(50);
    }
    // "ﾊﾞｰｼﾞｮﾝ情報" shows the about page: the focus is in it, not in the hidden lists.
    SendMessageW(Frame(), WM_COMMAND, ID_TRAY_VERSION, 0);
    gui::PumpFor(100);
    ASSERT_TRUE(IsWindowVisible(Frame()));
    EXPECT_FALSE(frame_->ListsVisible());
    ASSERT_NE(frame_->AboutPane(), nullptr);
    EXPECT_TRUE(IsChild(frame_->AboutPane(), GetFocus()));
}

TEST_F(ConfigWindowTest, TheFocusComesBackToTheListAfterEveryDialog) {
    Show();
    HWND upper = frame_->List(0).Window();
    ListView_SetItemState(upper, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(upper, LVM_SETSELECTIONMARK, 0, 0);
    SendMessageW(Frame(), UM_LISTSELECT, 0, 0);
    SetFocus(upper);
    // Enter on an account opens its dialog.
    EXPECT_TRUE(CancelTheDialogOf([&] { Key(VK_RETURN, upper); }));
    EXPECT_EQ(GetFocus(), upper);
    // The delete button asks first; after the question the list has the focus, not the button.
    HWND remove = GetDlgItem(frame_->InfoBar(0).Window(), IDC_INFO_BUTTON3);
    SetFocus(remove);
    EXPECT_TRUE(CancelTheDialogOf([&] { Key(VK_RETURN, remove); }));
    EXPECT_EQ(GetFocus(), upper);
    EXPECT_EQ(frame_->Accounts().SvrCount, 2);  // cancelled
}

TEST_F(ConfigWindowTest, AfterEveryPageSwitchTheFocusIsInTheVisiblePage) {
    Show();
    HWND about = frame_->AboutPane();
    ASSERT_NE(about, nullptr);
    SetFocus(frame_->List(1).Window());
    Key(VK_F4, frame_->List(1).Window());
    EXPECT_TRUE(IsChild(about, GetFocus()));
    // Tab walks the about page; F4 again keeps the page and the focus where it is.
    HWND first = GetFocus();
    Key(VK_TAB, first);
    HWND second = GetFocus();
    EXPECT_TRUE(IsChild(about, second));
    EXPECT_NE(second, first);
    Key(VK_F4, second);
    EXPECT_EQ(GetFocus(), second);
    // Keys typed now act on the about page, never on the hidden option list.
    Key(VK_F1, GetFocus());
    EXPECT_EQ(GetFocus(), frame_->List(0).Window());
    // The application page without its log has no lower section: a focus there moves up.
    SetFocus(frame_->List(1).Window());
    Key(VK_F2, GetFocus());
    ASSERT_FALSE(IsWindowVisible(frame_->List(1).Window()));
    EXPECT_EQ(GetFocus(), frame_->List(0).Window());
    Key(VK_F3, GetFocus());  // the log pane: the lower section is back
    ASSERT_TRUE(IsWindowVisible(frame_->List(1).Window()));
    SetFocus(frame_->List(1).Window());
    Key(VK_F3, GetFocus());
    EXPECT_EQ(GetFocus(), frame_->List(0).Window());
    Key(VK_F2, GetFocus());
    Key(VK_F4, GetFocus());
    EXPECT_TRUE(IsChild(about, GetFocus()));
    Key(VK_F2, GetFocus());
    EXPECT_TRUE(IsWindowVisible(GetFocus()));
    EXPECT_EQ(GetFocus(), frame_->List(0).Window());
}

TEST_F(ConfigWindowTest, TabVisitsEveryInfoBarButtonAndEnterPressesIt) {
    Show();
    auto bar = [&](int section, int id) { return GetDlgItem(frame_->InfoBar(section).Window(), id); };
    const HWND cycle[] = {frame_->List(0).Window(),       bar(1, IDC_INFO_BUTTON1), bar(1, IDC_INFO_BUTTON2),
                          bar(1, IDC_INFO_BUTTON3),       frame_->List(1).Window(), bar(0, IDC_INFO_BUTTON1),
                          bar(0, IDC_INFO_BUTTON2),       bar(0, IDC_INFO_BUTTON3), frame_->List(0).Window()};
    SetFocus(cycle[0]);
    for (std::size_t i = 1; i < std::size(cycle); ++i) {
        Key(VK_TAB, GetFocus());
        EXPECT_EQ(GetFocus(), cycle[i]) << "Tab " << i;
    }
    SetShift(true);
    for (std::size_t i = std::size(cycle) - 1; i-- > 0;) {
        Key(VK_TAB, GetFocus());
        EXPECT_EQ(GetFocus(), cycle[i]) << "Shift+Tab to " << i;
    }
    SetShift(false);
    // On the application page the upper bar's third button shows the log: Enter presses it.
    Key(VK_F2, GetFocus());
    HWND logButton = bar(0, IDC_INFO_BUTTON3);
    SetFocus(logButton);
    Key(VK_TAB, logButton);  // the last button of the only bar: on to its list
    EXPECT_EQ(GetFocus(), frame_->List(0).Window());
    SetFocus(logButton);
    ASSERT_FALSE(frame_->LogPaneShown());
    Key(VK_RETURN, logButton);
    gui::PumpFor(50);
    EXPECT_TRUE(frame_->LogPaneShown());
}

TEST_F(ConfigWindowTest, TheStatusPaneShowsTheMenuPromptWhileTheTrayMenuIsOpen) {
    Show();
    struct Seen {
        int ticks = 0;
        std::wstring whileOpen;
    };
    static Seen seen;
    static HWND status;
    seen = {};
    status = frame_->StatusBar();
    // Down selects the first item, "ﾒｰﾙﾁｪｯｸ"; the next tick reads the pane and closes the menu.
    SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR timer, DWORD) {
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (menu == nullptr || !IsWindowVisible(menu)) return;
        if (seen.ticks++ == 0) {
            PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
            return;
        }
        wchar_t text[256] = {};
        SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
        seen.whileOpen = text;
        gui::SaveScreenshot(menu, "tray_menu_open");
        KillTimer(nullptr, timer);
        EndMenu();
    });
    SendMessageW(Frame(), WM_TRAY_RCLICK, 300, 200);  // the right click shows the tray menu
    gui::PumpFor(100);
    EXPECT_EQ(Utf16ToCp932(seen.whileOpen), "最新のメールをチェックします。");
    wchar_t after[256] = {L'x', 0};
    SendMessageW(frame_->StatusBar(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(after));
    EXPECT_STREQ(after, L"");  // cleared when the menu closed
}

TEST_F(ConfigWindowTest, Screenshot) {
    Show();
    gui::PumpFor(300);
    EXPECT_TRUE(gui::SaveScreenshot(Frame(), "config_window"));
    Key(VK_F2);
    gui::PumpFor(300);
    EXPECT_TRUE(gui::SaveScreenshot(Frame(), "config_window_options"));
}

// A settings list on a plain window that records what the list tells it.
struct Told {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Told> g_told;
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= UM_LISTSELECT && message <= UM_LISTTAB) g_told.push_back({message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(SettingsList, ClicksAndKeysTellTheMainWindowWithTheListIndex) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"LwListRecorder";
    RegisterClassW(&wc);
    HWND host = CreateWindowExW(0, L"LwListRecorder", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, wc.hInstance, nullptr);
    ASSERT_NE(host, nullptr);
    {
        CEzListView list;
        ASSERT_TRUE(list.Create(host, 100, host));
        MoveWindow(list.Window(), 0, 0, 380, 250, TRUE);
        list.SetListIndex(1);
        list.SetViewStyle(3);
        list.SetCheckBoxes(true);
        list.SetFullRowSelect(true);
        EXPECT_EQ(list.InsertColumn(0, "名前", 200), 0);
        EXPECT_EQ(list.InsertColumn(100, "x", 10), -1);
        for (int i = 0; i < 3; ++i) list.InsertRow(i, "行");
        list.SetCheck(1, true);
        EXPECT_TRUE(list.Check(1));
        EXPECT_FALSE(list.Check(0));
        gui::PumpFor(50);
        RECT row{LVIR_BOUNDS};
        SendMessageW(list.Window(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
        const LPARAM onRow2 = MAKELPARAM(row.left + 60, (row.top + row.bottom) / 2);
        const LPARAM belowRows = MAKELPARAM(60, 240);

        g_told.clear();
        SendMessageW(list.Window(), WM_LBUTTONDOWN, MK_LBUTTON, onRow2);
        SendMessageW(list.Window(), WM_LBUTTONUP, 0, onRow2);
        gui::PumpFor(30);  // the select notice is posted
        SendMessageW(list.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, belowRows);  // outside: nothing
        SendMessageW(list.Window(), WM_LBUTTONUP, 0, belowRows);
        SendMessageW(list.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, onRow2);
        SendMessageW(list.Window(), WM_LBUTTONUP, 0, onRow2);
        SendMessageW(list.Window(), WM_KEYDOWN, VK_TAB, 0);
        gui::PumpFor(30);
        ASSERT_EQ(g_told.size(), 3u);
        EXPECT_EQ(g_told[0].message, UM_LISTSELECT);
        EXPECT_EQ(g_told[0].wParam, 2u);
        EXPECT_EQ(g_told[1].message, UM_LISTOPEN);
        EXPECT_EQ(g_told[1].wParam, 2u);
        EXPECT_EQ(g_told[2].message, UM_LISTTAB);
        for (const Told& t : g_told) EXPECT_EQ(t.lParam, 1);

        // Enter opens the selection mark; with no mark it tells nothing.
        g_told.clear();
        SendMessageW(list.Window(), WM_KEYDOWN, VK_RETURN, 0);
        SendMessageW(list.Window(), LVM_SETSELECTIONMARK, 0, -1);
        SendMessageW(list.Window(), WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_EQ(g_told.size(), 1u);
        EXPECT_EQ(g_told[0].message, UM_LISTOPEN);
        EXPECT_EQ(g_told[0].wParam, 2u);

        // Check boxes off removes them, twice leaves them off; the other styles stay.
        list.SetCheckBoxes(false);
        list.SetCheckBoxes(false);
        const auto styles = SendMessageW(list.Window(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
        EXPECT_EQ(styles & LVS_EX_CHECKBOXES, 0);
        EXPECT_NE(styles & LVS_EX_FULLROWSELECT, 0);
        gui::SaveScreenshot(host, "settings_list");
    }
    DestroyWindow(host);
}

}  // namespace
}  // namespace lw
