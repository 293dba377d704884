// The tray icon and the tray menu against a hidden owner window of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "gui_support.h"
#include "notify/messages.h"
#include "notify/win32/tray_icon.h"
#include "notify/win32/tray_menu.h"
#include "resources/resource.h"

namespace lw {
namespace {

// Runs CTrayIcon and CTrayMenu against an owner window whose OwnerProc logs tray callback messages
// and commands into g_received. The same procedure passes menu measure and draw messages to g_menu
// and logs the ids of the items it draws into g_drawn. A tray menu runs its own modal loop, so
// ShowTrayMenu starts MenuTimer first. On its ticks inside that loop MenuTimer finds the menu
// window, records the applications submenu's ids and takes an optional screenshot, then presses
// the scripted keys one per tick or ends the menu. g_menu has to be set before a menu is shown,
// and TearDown clears it before the owner is destroyed.
struct Received {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

std::vector<Received> g_received;   // WM_TRAY_* and WM_COMMAND reaching the owner
std::vector<unsigned> g_drawn;      // ids of the owner-drawn items as they are drawn
CTrayMenu* g_menu = nullptr;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The tray messages form one range from WM_TRAY_LCLICK to WM_TRAY_MOUSEMOVE; these are
    // recorded and consumed.
    if ((message >= WM_TRAY_LCLICK && message <= WM_TRAY_MOUSEMOVE) || message == WM_COMMAND) {
        g_received.push_back({message, wparam, lparam});
        return 0;
    }
    // TRUE is returned only when the menu claims the item; other measure messages fall through to
    // the default.
    if (message == WM_MEASUREITEM && g_menu && g_menu->OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)))
        return TRUE;
    if (message == WM_DRAWITEM && g_menu) {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (g_menu->OnDrawItem(item)) {
            g_drawn.push_back(item.itemID);
            return TRUE;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// "#32768" is the system class of popup menu windows, so this finds the open menu.
HWND MenuWindow() {
    return FindWindowW(L"#32768", nullptr);
}

// What the timer saw of the open menu before it ended the menu.
struct OpenMenu {
    bool seen = false;
    std::vector<unsigned> submenuIds;
    std::string screenshot;
    // Keys are posted to the menu one per tick; when the list is empty, the timer ends the menu
    // itself.
    std::vector<WPARAM> keys;  // pressed in the menu one per tick; none: the menu is ended
    std::size_t nextKey = 0;
    // Timer calls counted since the menu was shown.
    int ticks = 0;
};
OpenMenu g_open;

void CALLBACK MenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND window = MenuWindow();
    // The first tick is skipped so the menu can appear; if no menu window has shown by tick 51 the
    // timer stops and EndMenu is called, so the test cannot hang.
    if (++g_open.ticks < 2 || !window) {
        if (g_open.ticks > 50) {
            KillTimer(nullptr, id);
            EndMenu();
        }
        return;
    }
    if (!g_open.seen) {
        g_open.seen = true;
        // The menu is painted before it is read and captured.
        UpdateWindow(window);
        // MN_GETHMENU gets the menu behind the window; position 2 is the applications submenu, the
        // item whose text is "ﾒｰﾙｿﾌﾄ起動".
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
        if (HMENU apps = menu ? GetSubMenu(menu, 2) : nullptr)
            for (int i = 0; i < GetMenuItemCount(apps); ++i) g_open.submenuIds.push_back(GetMenuItemID(apps, i));
        if (!g_open.screenshot.empty()) gui::SaveScreenshot(window, g_open.screenshot);
    }
    if (g_open.nextKey < g_open.keys.size()) {
        // Posted rather than sent, so the menu's own loop handles it like a real key press.
        PostMessageW(window, WM_KEYDOWN, g_open.keys[g_open.nextKey++], 0);
        return;
    }
    KillTimer(nullptr, id);
    // When keys were given, they are left to close the menu.
    if (g_open.keys.empty()) EndMenu();
}

class TrayGui : public ::testing::Test {
protected:
    static constexpr const wchar_t* kClass = L"LarkwhistlerTrayTestOwner";

    void SetUp() override {
        instance_ = GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = instance_;
        wc.lpszClassName = kClass;
        // In later tests the class already exists and this call fails; the return value is not
        // checked, so the existing registration is used.
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, kClass, L"tray owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 instance_, nullptr);
        ASSERT_NE(owner_, nullptr);
        g_received.clear();
        g_drawn.clear();
        // The globals are reset for every test.
        g_open = {};
    }
    void TearDown() override {
        // The menus are locals of the test bodies and are already destroyed by now, so OwnerProc
        // must not forward to them while the owner is being destroyed.
        g_menu = nullptr;
        DestroyWindow(owner_);
    }

    HICON Icon(int id) const {
        // Loaded at the system's small icon size.
        return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(id), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
    }
    void LoadStateIcons(CTrayIcon& tray) const {
        const int ids[] = {IDI_TRAY_IDLE, IDI_TRAY_NEWMAIL, IDI_TRAY_CHECKING, IDI_TRAY_ERROR};
        // Slots 0 to 3 get the idle, new mail, checking and error icons, in that order.
        for (int slot = 0; slot < 4; ++slot) {
            HICON icon = Icon(ids[slot]);
            EXPECT_NE(icon, nullptr) << ids[slot];
            tray.SetStateIcon(slot, icon);
        }
    }
    // Shows the tray menu until the timer has looked at it (and pressed `keys`, if any).
    void ShowTrayMenu(CTrayMenu& menu, bool checking, const CheckOptions& options, std::string screenshot = {},
                      std::vector<WPARAM> keys = {}) {
        g_open = {};
        g_open.screenshot = std::move(screenshot);
        g_open.keys = std::move(keys);
        // ShowTrayMenu returns only once the menu has closed, so the timer has to be set first.
        SetTimer(nullptr, 0, 150, MenuTimer);
        menu.ShowTrayMenu({300, 200}, checking, options);
        // Pumping lets a command posted by the chosen item reach the owner.
        gui::PumpFor(50);
    }

    HINSTANCE instance_ = nullptr;
    HWND owner_ = nullptr;
};

// Without a tray of the desktop, the shell's tray shows as a window of its own; the
// shell's tray window itself then stays hidden.
HWND FindTrayWindow() {
    // Wine shows its own tray window when there is no desktop tray.
    if (HWND own = FindWindowW(nullptr, L"Wine System Tray")) return own;
    HWND shell = FindWindowW(L"Shell_TrayWnd", nullptr);
    return shell && IsWindowVisible(shell) ? shell : nullptr;
}

TEST_F(TrayGui, IconStatesAndTooltip) {
    {
        // The scope makes the destructor run before the second icon is added.
        CTrayIcon tray(instance_, owner_);
        LoadStateIcons(tray);
        EXPECT_TRUE(tray.Add("Larkwhistler"));
        EXPECT_EQ(tray.Tip(), "Larkwhistler");

        EXPECT_EQ(tray.SetState(1), 1);
        EXPECT_EQ(tray.State(), 1);
        // An out-of-range state such as 10 or -1 returns 0 and keeps the current state.
        EXPECT_EQ(tray.SetState(10), 0);
        EXPECT_EQ(tray.State(), 1);
        EXPECT_EQ(tray.SetState(-1), 0);

        // "Account " is 8 bytes and 62 more make 70; the tip keeps only the first 64.
        const std::string totals = "Account " + std::string(62, 'x');  // 70 bytes
        tray.SetTip(totals);
        EXPECT_EQ(tray.Tip(), totals.substr(0, 64));
        tray.SetTip("メール 2通");
        EXPECT_EQ(tray.Tip(), "メール 2通");

        gui::PumpFor(300);
        if (HWND area = FindTrayWindow()) {
            EXPECT_TRUE(gui::SaveScreenshot(area, "tray_icon"));
        } else {
            ADD_FAILURE() << "no tray window to capture";
        }
        tray.SetState(2);  // an empty slot shows no image but is accepted
        // Slot 7 is accepted while 10 was refused.
        EXPECT_EQ(tray.SetState(7), 1);
    }
    // The destructor removed the icon: adding a second one with the same id succeeds.
    CTrayIcon again(instance_, owner_);
    again.SetStateIcon(0, Icon(IDI_TRAY_IDLE));
    EXPECT_TRUE(again.Add("Larkwhistler"));
}

TEST_F(TrayGui, CallbackPostsMouseMessagesWithTheCursorAndEndsBalloons) {
    CTrayIcon tray(instance_, owner_);
    LoadStateIcons(tray);
    ASSERT_TRUE(tray.Add("Larkwhistler"));
    // The cursor position can be clamped by the screen, so the actual position is read back.
    SetCursorPos(40, 30);
    POINT cursor{};
    GetCursorPos(&cursor);

    // Each pair is a mouse event and the message expected at the owner; 0 means nothing is posted,
    // as for the button-up events.
    const std::pair<UINT, UINT> cases[] = {
        {WM_LBUTTONDOWN, WM_TRAY_LCLICK}, {WM_LBUTTONUP, 0},       {WM_RBUTTONDBLCLK, WM_TRAY_RDBLCLK},
        {WM_MBUTTONDOWN, WM_TRAY_MCLICK}, {WM_MOUSEMOVE, WM_TRAY_MOUSEMOVE}, {WM_RBUTTONUP, 0},
    };
    // The log is cleared and messages are pumped for each case so the posted message arrives.
    for (auto [event, posted] : cases) {
        g_received.clear();
        tray.OnTrayNotify(event);
        gui::PumpFor(30);
        if (posted == 0) {
            EXPECT_TRUE(g_received.empty()) << event;
            continue;
        }
        ASSERT_EQ(g_received.size(), 1u) << event;
        EXPECT_EQ(g_received[0].message, posted);
        // The cursor's x comes in wParam and its y in lParam.
        EXPECT_EQ(static_cast<LONG>(g_received[0].wparam), cursor.x);
        EXPECT_EQ(static_cast<LONG>(g_received[0].lparam), cursor.y);
    }

    g_received.clear();
    // Each of these three codes ends a pending balloon and restores the tip to "Larkwhistler"
    // without posting anything to the owner.
    for (LPARAM gone : {1027, 1028, 1029}) {
        // The tip is changed first so that the restore can be seen.
        tray.SetTip("Now Mail Checking!!!");
        tray.ShowBalloon("Account 3通");
        EXPECT_TRUE(tray.BalloonPending());
        tray.OnTrayNotify(gone);
        EXPECT_FALSE(tray.BalloonPending()) << gone;
        EXPECT_EQ(tray.Tip(), "Larkwhistler") << gone;
    }
    gui::PumpFor(30);
    EXPECT_TRUE(g_received.empty());

    // A new state ends a pending balloon first.
    tray.ShowBalloon("Account 3通");
    EXPECT_EQ(tray.SetState(1), 1);
    EXPECT_FALSE(tray.BalloonPending());
}

TEST_F(TrayGui, TrayMenuTextsFollowTheCheckAndListTheApplications) {
    CTrayMenu menu(instance_, owner_);
    g_menu = &menu;
    CheckOptions options;
    AppEntry app;
    app.K_MB_NAME = "メーラー";
    app.K_MB_PATH = "C:\\windows\\notepad.exe";
    // Two applications give two submenu items.
    options.AddApp(app);
    app.K_MB_NAME = "Browser";
    app.K_MB_PATH = "C:\\windows\\system32\\winver.exe";
    options.AddApp(app);

    // With checking true, the first two texts are both "中断".
    ShowTrayMenu(menu, true, options, "tray_menu");
    EXPECT_TRUE(g_open.seen);
    std::vector<std::string> texts = menu.LastMenuTexts();
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0], "中断");
    EXPECT_EQ(texts[1], "中断");
    EXPECT_EQ(texts[2], "ﾒｰﾙｿﾌﾄ起動");
    EXPECT_EQ(texts[8], "終了");
    // The submenu ids run consecutively from ID_APP_FIRST.
    EXPECT_EQ(g_open.submenuIds, (std::vector<unsigned>{ID_APP_FIRST, ID_APP_FIRST + 1}));
    // Every item was drawn by us, the submenu item under its position.
    EXPECT_EQ(g_drawn, (std::vector<unsigned>{3000, 3001, 2, 3002, 3003, 32780, 3004, 3005, 3006}));

    // Default options hold no applications.
    ShowTrayMenu(menu, false, {});
    EXPECT_EQ(menu.LastMenuTexts(),
              (std::vector<std::string>{"ﾒｰﾙﾁｪｯｸ", "全ﾒｰﾙ再ﾁｪｯｸ", "ﾒｰﾙｿﾌﾄ起動", "設定", "受信結果画面表示",
                                        "削除メールを確認", "作者のﾎｰﾑﾍﾟｰｼﾞ", "ﾊﾞｰｼﾞｮﾝ情報", "終了"}));
    EXPECT_TRUE(g_open.submenuIds.empty());  // no applications: the placeholder is gone too

    // Choosing an item sends its command to the owner.
    g_received.clear();
    // Two Downs and Enter land on the second item, the re-check command.
    ShowTrayMenu(menu, false, options, {}, {VK_DOWN, VK_DOWN, VK_RETURN});
    // Extra pumping lets the posted WM_COMMAND arrive.
    gui::PumpFor(50);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(g_received[0].wparam), ID_TRAY_RECHECK);
}

TEST_F(TrayGui, AppMenuDrawsOneItemPerApplication) {
    CTrayMenu menu(instance_, owner_);
    g_menu = &menu;
    CheckOptions options;
    AppEntry app;
    app.K_MB_NAME = "メーラー";
    app.K_MB_PATH = "C:\\windows\\notepad.exe";
    options.AddApp(app);
    app.K_MB_NAME = "Browser";
    // The second entry reuses the first entry's path; only the name changes.
    options.AddApp(app);

    // g_open was reset in SetUp, so only the screenshot name needs setting before ShowAppMenu.
    g_open.screenshot = "tray_app_menu";
    SetTimer(nullptr, 0, 150, MenuTimer);
    menu.ShowAppMenu({300, 200}, options);
    // ShowAppMenu has returned because the timer ended the menu, so seen can be checked at once.
    EXPECT_TRUE(g_open.seen);
    EXPECT_EQ(g_drawn, (std::vector<unsigned>{ID_APP_FIRST, ID_APP_FIRST + 1}));

    // Only ODT_MENU items are measured, at a fixed 110 by 18.
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    EXPECT_TRUE(menu.OnMeasureItem(measure));
    EXPECT_EQ(measure.itemWidth, 110u);
    EXPECT_EQ(measure.itemHeight, 18u);
    measure.CtlType = ODT_LISTBOX;
    EXPECT_FALSE(menu.OnMeasureItem(measure));

    // After Destroy no menu is shown.
    menu.Destroy();
    g_drawn.clear();
    // The guard ends any menu that appears within 2 s, so the test cannot hang if Destroy left a
    // menu to show.
    const UINT_PTR guard = SetTimer(nullptr, 0, 2000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    menu.ShowTrayMenu({300, 200}, false, options);
    KillTimer(nullptr, guard);
    EXPECT_TRUE(g_drawn.empty());
}

}  // namespace
}  // namespace lw
