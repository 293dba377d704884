/*
 * Checks the tray icon's rules without a real tray. TrayIconModel keeps the tip, the state slot
 * and a pending balloon; SetState and ResetBalloon both clear the balloon and put back the default
 * tip. TrayCallbackFor turns a raw callback event into a posted mouse message, a balloon reset or
 * nothing. TrayEventIndex maps those posted messages to event indexes, and MouseActionCode reads
 * the option field for an index. TrayMenuTable builds the tray menu from resource items, while
 * TrayMenuItemPaint and TrayMenuItemContent decide how each item is drawn and what it shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notify/messages.h"
#include "notify/mouse_actions.h"
#include "notify/tray_menu_model.h"
#include "notify/tray_rules.h"
#include "resources/resource.h"

namespace lw {
namespace {

TEST(TrayRules, TooltipKeepsAtMost64BytesWithoutSplittingACharacter) {
    const std::string a63(63, 'a');
    struct Case {
        std::string text, shown;
    };
    // With 63 ASCII bytes, "あ" would need bytes 64 and 65, so the tip stops at 63. With 62 ASCII
    // bytes, "あ" ends exactly at byte 64 and is kept whole, while "い" is dropped.
    const Case cases[] = {
        {std::string(70, 'x'), std::string(64, 'x')},
        {std::string(64, 'x'), std::string(64, 'x')},
        {a63 + "あい", a63},                    // the double-byte character at bytes 63-64 goes whole
        {a63.substr(1) + "あい", a63.substr(1) + "あ"},
        {"受信 3通", "受信 3通"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TrayIconModel model;
        model.SetTip(c.text);
        EXPECT_EQ(model.Tip(), c.shown) << c.text.size();
    }
}

TEST(TrayRules, SetStateRefusesSlotsOutsideTheTenAndResetsAPendingBalloon) {
    TrayIconModel model;
    // SetState takes only slots 0 to 9. A refused slot returns false and keeps the earlier state
    // and tip.
    EXPECT_TRUE(model.SetState(TRAY_CHECKING));
    model.SetTip("Now Mail Checking!!!");
    for (int bad : {10, 11, -1}) {
        EXPECT_FALSE(model.SetState(bad)) << bad;
        EXPECT_EQ(model.State(), TRAY_CHECKING);
    }

    model.ShowBalloon("Account 2通");
    EXPECT_TRUE(model.BalloonPending());
    bool reset = false;
    EXPECT_FALSE(model.SetState(10, &reset));  // a refused state leaves the balloon alone
    EXPECT_FALSE(reset);
    EXPECT_TRUE(model.BalloonPending());
    // An accepted state with a balloon pending reports the reset through the out flag, clears the
    // balloon and puts back the default tip. An accepted state with no balloon pending reports no
    // reset.
    EXPECT_TRUE(model.SetState(TRAY_NEWMAIL, &reset));
    EXPECT_TRUE(reset);
    EXPECT_FALSE(model.BalloonPending());
    EXPECT_EQ(model.Tip(), "Larkwhistler");
    EXPECT_EQ(model.State(), TRAY_NEWMAIL);
    EXPECT_TRUE(model.SetState(9, &reset));
    EXPECT_FALSE(reset);
}

TEST(TrayRules, BalloonTextKeepsAtMost255BytesAndItsResetRestoresTheProductTip) {
    TrayIconModel model;
    model.SetTip("old tip");
    // 254 ASCII bytes plus the two-byte "通" would make 256 bytes, so the character straddles the
    // 255-byte limit and is dropped whole, leaving 254.
    model.ShowBalloon(std::string(254, 'm') + "通");
    EXPECT_EQ(model.BalloonText(), std::string(254, 'm'));
    EXPECT_EQ(model.Tip(), "old tip");  // the tip stays until the balloon goes
    model.ResetBalloon();
    EXPECT_FALSE(model.BalloonPending());
    EXPECT_EQ(model.Tip(), "Larkwhistler");
}

TEST(TrayRules, CallbackEventsPostMouseMessagesOrResetTheBalloon) {
    using A = TrayCallbackAction;
    struct Case {
        unsigned event;
        A::Kind kind;
        unsigned message;
    };
    // Only presses and double clicks post a message. Releases, the other codes listed and 0 do
    // nothing, while 1027 to 1029 clear the balloon.
    const Case cases[] = {
        {0x0200, A::kPost, WM_TRAY_MOUSEMOVE}, {0x0201, A::kPost, WM_TRAY_LCLICK},
        {0x0203, A::kPost, WM_TRAY_LDBLCLK},   {0x0204, A::kPost, WM_TRAY_RCLICK},
        {0x0206, A::kPost, WM_TRAY_RDBLCLK},   {0x0207, A::kPost, WM_TRAY_MCLICK},
        {0x0209, A::kPost, WM_TRAY_MDBLCLK},   {0x0202, A::kNothing, 0},  // button releases
        {0x0205, A::kNothing, 0},              {0x0208, A::kNothing, 0},
        {1026, A::kNothing, 0},                // balloon shown
        {1027, A::kResetBalloon, 0},           {1028, A::kResetBalloon, 0},
        {1029, A::kResetBalloon, 0},           {0, A::kNothing, 0},
        {0x020A, A::kNothing, 0},
    };
    for (const Case& c : cases) {
        const A a = TrayCallbackFor(c.event);
        EXPECT_EQ(a.kind, c.kind) << c.event;
        EXPECT_EQ(a.message, c.message) << c.event;
    }
}

TEST(MouseActions, EventsReadTheirOwnOptionField) {
    CheckOptions options;
    options.CfgLMouse1 = 11;
    options.CfgLMouse2 = 12;
    options.CfgRMouse1 = 13;
    options.CfgRMouse2 = 14;
    options.CfgMMouse1 = 15;
    options.CfgMMouse2 = 16;
    // Indexes 0 to 5 read the left, right and middle fields in the order single click, then double
    // click. An index outside that range gives kMouseNone as the code and a null field pointer.
    for (int i = 0; i < kMouseEventCount; ++i) {
        EXPECT_EQ(MouseActionCode(options, i), 11 + i);
        EXPECT_EQ(*MouseActionField(options, i), 11 + i);
    }
    EXPECT_EQ(MouseActionCode(options, -1), kMouseNone);
    EXPECT_EQ(MouseActionCode(options, 6), kMouseNone);
    EXPECT_EQ(MouseActionField(options, 6), nullptr);

    const CheckOptions fresh;  // right click shows the menu, left double click opens the settings
    EXPECT_EQ(MouseActionCode(fresh, 2), kMouseMenu);
    EXPECT_EQ(MouseActionCode(fresh, 1), kMouseOpenConfig);
}

TEST(MouseActions, PostedMessagesMapToEventIndexes) {
    // Only the six click messages have an index. Mouse movement, the notify message itself and a
    // raw event code all give -1.
    const std::pair<unsigned, int> cases[] = {
        {WM_TRAY_LCLICK, 0},  {WM_TRAY_LDBLCLK, 1}, {WM_TRAY_RCLICK, 2},    {WM_TRAY_RDBLCLK, 3},
        {WM_TRAY_MCLICK, 4},  {WM_TRAY_MDBLCLK, 5}, {WM_TRAY_MOUSEMOVE, -1}, {WM_TRAY_NOTIFY, -1},
        {0x0201, -1},
    };
    for (auto [message, index] : cases) EXPECT_EQ(TrayEventIndex(message), index) << message;
}

TEST(MouseActions, LeftClickAcknowledgesOnlyANoticeOutsideACheck) {
    // The three low bits of bits cover all eight combinations of checking, error and notice.
    for (int bits = 0; bits < 8; ++bits) {
        const bool checking = bits & 1, error = bits & 2, notice = bits & 4;
        EXPECT_EQ(LeftClickAcknowledges(checking, error, notice), !checking && (error || notice)) << bits;
    }
}

TEST(MouseActions, LabelsByCode) {
    // Codes 0 and 8 fall outside the run that codes 1 to 7 use, so no single base plus code yields
    // these labels. Codes 9 and -1 give 0.
    const unsigned expected[] = {61242, 61235, 61236, 61237, 61238, 61239, 61240, 61241, 61243};
    for (int code = 0; code < 9; ++code) EXPECT_EQ(MouseActionLabelId(code), expected[code]) << code;
    EXPECT_EQ(MouseActionLabelId(9), 0u);
    EXPECT_EQ(MouseActionLabelId(-1), 0u);
}

std::vector<MenuSourceItem> ResourceItems() {
    // The third item carries the all-ones id and a true flag. The built table gives it id 2, its
    // zero-based position.
    return {{"ﾒｰﾙﾁｪｯｸ", 3000},        {"全ﾒｰﾙ再ﾁｪｯｸ", 3001},     {"ﾒｰﾙｿﾌﾄ起動", 0xFFFFFFFF, true},
            {"設定", 3002},            {"受信結果画面表示", 3003}, {"削除メールを確認", 32780},
            {"作者のﾎｰﾑﾍﾟｰｼﾞ", 3004}, {"ﾊﾞｰｼﾞｮﾝ情報", 3005},      {"終了", 3006}};
}

TEST(TrayMenuModel, BuildsTextsIdsAndIconsByPosition) {
    TrayMenuTable table;
    // The second argument tells Build whether a check is running. Icons go by position, so a tenth
    // position has no icon and gives 0.
    table.Build(ResourceItems(), false);
    const std::vector<std::string> idle = {"ﾒｰﾙﾁｪｯｸ",         "全ﾒｰﾙ再ﾁｪｯｸ",     "ﾒｰﾙｿﾌﾄ起動",
                                           "設定",             "受信結果画面表示", "削除メールを確認",
                                           "作者のﾎｰﾑﾍﾟｰｼﾞ", "ﾊﾞｰｼﾞｮﾝ情報",      "終了"};
    EXPECT_EQ(table.Texts(), idle);
    const unsigned ids[] = {3000, 3001, 2, 3002, 3003, 32780, 3004, 3005, 3006};
    const unsigned icons[] = {152, 153, 154, 155, 158, 174, 156, 157, 159};
    ASSERT_EQ(table.Entries().size(), 9u);
    for (std::size_t p = 0; p < 9; ++p) {
        EXPECT_EQ(table.Entries()[p].id, ids[p]) << p;
        EXPECT_EQ(table.Entries()[p].icon, icons[p]) << p;
    }
    EXPECT_EQ(TrayMenuIconId(9), 0u);

    // While checking, the first two items show the same stop label, and Find still locates them by
    // their own ids. An id not in the table gives null.
    table.Build(ResourceItems(), true);
    std::vector<std::string> checking = idle;
    checking[0] = checking[1] = "中断";
    EXPECT_EQ(table.Texts(), checking);
    EXPECT_EQ(table.Find(3001)->text, "中断");
    EXPECT_EQ(table.Find(2)->text, "ﾒｰﾙｿﾌﾄ起動");
    EXPECT_EQ(table.Find(3031), nullptr);
}

TEST(TrayMenuModel, ItemColours) {
    struct Case {
        bool checking;
        unsigned id;
        bool selected;
        MenuItemPaint paint;
    };
    // Each paint is strip, body and text colour. kMenuRed, 0x0000FF, puts red in the low byte, as
    // in the Windows COLORREF layout.
    const MenuItemPaint red{kMenuRed, kMenuRed, kMenuWhite}, white{kMenuWhite, kMenuWhite, kMenuBlack},
        plain{kMenuWhite, kMenuGrey, kMenuWhite};
    // Red only when checking and the selected item is 3000 or 3001. Any other selected item,
    // including the submenu at id 2, is white, and an unselected item is plain.
    const Case cases[] = {
        {true, 3000, true, red},    {true, 3001, true, red},     {true, 3002, true, white},
        {true, 3000, false, plain}, {false, 3000, true, white},  {false, 3006, false, plain},
        {true, 3031, true, white},  {false, 2, true, white},
    };
    for (const Case& c : cases) {
        const MenuItemPaint p = TrayMenuItemPaint(c.checking, c.id, c.selected);
        EXPECT_EQ(p.strip, c.paint.strip) << c.id;
        EXPECT_EQ(p.body, c.paint.body) << c.id;
        EXPECT_EQ(p.text, c.paint.text) << c.id;
    }
    EXPECT_EQ(kMenuGrey, 0x646464u);
    EXPECT_EQ(kMenuRed, 0x0000FFu);
}

TEST(TrayMenuModel, ItemContentComesFromTheApplicationsOrTheTable) {
    CheckOptions options;
    AppEntry mailer;
    mailer.K_MB_NAME = "メーラー";
    mailer.K_MB_PATH = "C:\\Mail\\mailer.exe";
    options.AddApp(mailer);
    mailer.K_MB_NAME = "Second";
    options.AddApp(mailer);
    TrayMenuTable table;
    table.Build(ResourceItems(), false);

    // ID_APP_FIRST plus i names the registered application i: the item takes that entry's name,
    // and app is its index.
    const MenuItemContent first = TrayMenuItemContent(ID_APP_FIRST, table, options.MB);
    EXPECT_EQ(first.text, "メーラー");
    EXPECT_EQ(first.app, 0);
    EXPECT_EQ(TrayMenuItemContent(ID_APP_FIRST + 1, table, options.MB).app, 1);
    // An application id past the registered count has no content: index -1, empty text and icon 0.
    const MenuItemContent unregistered = TrayMenuItemContent(ID_APP_FIRST + 2, table, options.MB);
    EXPECT_EQ(unregistered.app, -1);
    EXPECT_EQ(unregistered.text, "");
    EXPECT_EQ(unregistered.icon, 0u);
    const MenuItemContent settings = TrayMenuItemContent(ID_TRAY_SETTINGS, table, options.MB);
    EXPECT_EQ(settings.text, "設定");
    EXPECT_EQ(settings.icon, 155u);
    // Other ids take their text and icon from the table, so settings gives its label and icon 155.
    EXPECT_EQ(TrayMenuItemContent(2, table, options.MB).icon, 154u);  // the submenu item, by position

    // A count outside 0..10 from a damaged file never reaches past the ten entries.
    options.MB.MBCount = 99;
    // A count of 99 is held to 10, so the last application id that gets an index is ID_APP_FIRST +
    // 9.
    EXPECT_EQ(RegisteredAppCount(options), 10);
    EXPECT_EQ(AppItemIndex(ID_APP_FIRST + 9, options.MB.MBCount), 9);
    EXPECT_EQ(AppItemIndex(ID_APP_FIRST + 10, options.MB.MBCount), -1);
    options.MB.MBCount = -3;
    // A negative count gives no applications, so even ID_APP_FIRST has no index. An id below
    // ID_APP_FIRST has none whatever the count.
    EXPECT_EQ(RegisteredAppCount(options), 0);
    EXPECT_EQ(AppItemIndex(ID_APP_FIRST, options.MB.MBCount), -1);
    EXPECT_EQ(AppItemIndex(ID_APP_FIRST - 1, 10), -1);
}

}  // namespace
}  // namespace lw
