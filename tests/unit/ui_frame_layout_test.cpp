#include <gtest/gtest.h>

#include "notify/messages.h"
#include "ui/frame_control_rules.h"
#include "ui/frame_layout_rules.h"

namespace lw {
namespace {

// A 600 × 600 frame leaves a client area of about 592 × 540 above the status bar.
constexpr int kW = 592, kH = 540;

TEST(FrameLayout, ListsColumnFillsTheContentAndSectionsSplitTwoFifths) {
    const int upper = UpperSectionHeight(kH, kMailPageId, false);
    EXPECT_EQ(upper, 216);
    FrameLayout l = ComputeFrameLayout(kW, kH, kW, upper, 96);
    EXPECT_EQ(l.sideBar, (PaneRect{0, 0, 23, kH}));
    EXPECT_FALSE(l.about.visible());
    EXPECT_EQ(l.upperBar, (PaneRect{25, 0, kW - 25, 26}));
    EXPECT_EQ(l.upperList, (PaneRect{25, 28, kW - 25, upper - 28}));
    EXPECT_EQ(l.lowerBar, (PaneRect{25, upper + 5, kW - 25, 26}));
    EXPECT_EQ(l.lowerList, (PaneRect{25, upper + 5 + 28, kW - 25, kH - upper - 5 - 28}));
    // Nothing overlaps the side bar and the lower list ends at the bottom.
    EXPECT_EQ(l.lowerList.y + l.lowerList.height, kH);
}

TEST(FrameLayout, AboutColumnTakesTheContentWhenListsWidthIsZero) {
    FrameLayout l = ComputeFrameLayout(kW, kH, 0, 216, 96);
    EXPECT_EQ(l.about, (PaneRect{25, 0, kW - 25, kH}));
    for (const PaneRect& p : {l.upperBar, l.upperList, l.lowerBar, l.lowerList}) EXPECT_FALSE(p.visible());
    EXPECT_TRUE(l.sideBar.visible());
    // A partial width splits the content with a gap.
    l = ComputeFrameLayout(kW, kH, 300, 216, 96);
    EXPECT_EQ(l.upperBar.width, 300);
    EXPECT_EQ(l.about, (PaneRect{25 + 302, 0, kW - 25 - 302, kH}));
}

TEST(FrameLayout, UpperSectionRuleByPageAndLogPane) {
    struct Case {
        int page;
        bool log;
        int upper;
    } cases[] = {{kMailPageId, false, 216}, {kMailPageId, true, 216}, {kAppPageId, true, 216},
                 {kAppPageId, false, kH},   {-1, false, 216}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page * 10 + c.log);
        EXPECT_EQ(UpperSectionHeight(kH, c.page, c.log), c.upper);
    }
    // Full height: the lower section disappears and the upper list reaches the bottom.
    FrameLayout l = ComputeFrameLayout(kW, kH, kW, kH, 96);
    EXPECT_FALSE(l.lowerBar.visible());
    EXPECT_FALSE(l.lowerList.visible());
    EXPECT_EQ(l.upperList.y + l.upperList.height, kH);
    // Degenerate sizes (a minimized frame) leave every pane empty but the side bar's width.
    l = ComputeFrameLayout(0, 0, 0, 0, 96);
    EXPECT_FALSE(l.sideBar.visible());
    EXPECT_FALSE(l.upperList.visible());
}

TEST(FrameCommands, StepsAndFunctionKeys) {
    using enum FrameStep;
    EXPECT_EQ(StepsOfCommand(32775), (std::vector{SelectMailPage, RequestLists, ShowListsOrAbout, WriteOptions}));
    EXPECT_EQ(StepsOfCommand(32776), (std::vector{SelectAppPage, RequestLists, ShowListsOrAbout, WriteAccounts}));
    EXPECT_EQ(StepsOfCommand(32777), (std::vector{ShowListsOrAbout}));
    EXPECT_EQ(StepsOfCommand(32778), (std::vector{Hide}));
    EXPECT_EQ(StepsOfCommand(32779), (std::vector{ToggleLog}));
    EXPECT_TRUE(StepsOfCommand(3002).empty());
    EXPECT_TRUE(StepsOfCommand(32780).empty());  // the tray's own
    const int keys[][2] = {{0x70, 32775}, {0x71, 32776}, {0x72, 32779}, {0x73, 32777}, {0x74, 32778}, {0x75, 0}, {0x0D, 0}};
    for (auto [key, command] : keys) EXPECT_EQ(CommandOfKey(key), command) << key;
}

TEST(ContentColumnsTest, AboutStaysOnRepeatedF4AndListsComeBackOnPageOrRestore) {
    ContentColumns c;
    EXPECT_TRUE(c.ListsVisible());
    EXPECT_FALSE(c.OnSize());  // the creation's size message changes nothing
    c.ShowListsOrAbout();      // F4
    EXPECT_FALSE(c.ListsVisible());
    c.ShowListsOrAbout();      // F4 again: still the about page
    EXPECT_FALSE(c.ListsVisible());
    EXPECT_EQ(c.ListsWidth(kW), 0);
    c.RequestLists();          // F1 / F2
    c.ShowListsOrAbout();
    EXPECT_TRUE(c.ListsVisible());
    EXPECT_FALSE(c.ShowListsRequested());
    EXPECT_EQ(c.ListsWidth(kW), kW);
    c.ShowListsOrAbout();      // about again, then a restore shows the lists
    EXPECT_TRUE(c.OnSize());
    EXPECT_TRUE(c.ListsVisible());
    c.RequestLists();          // a pending request makes a size message show the about page
    EXPECT_TRUE(c.OnSize());
    EXPECT_FALSE(c.ListsVisible());
}

TEST(FrameStatusBar, IndicatorsAtTheRightShowTheirNamesWhileOn) {
    const std::array<int, 5> rights = StatusPartRights(592, {20, 24, 26, 30}, 96);
    EXPECT_EQ(rights, (std::array<int, 5>{592 - 148, 592 - 116, 592 - 80, 592 - 42, 592}));
    EXPECT_EQ(StatusPartRights(40, {20, 24, 26, 30}, 96)[0], 0);  // a narrow bar never goes negative
    EXPECT_EQ(StatusIndicatorText(1, true), "CAP");
    EXPECT_EQ(StatusIndicatorText(0, true), "ｶﾅ");
    EXPECT_EQ(StatusIndicatorText(3, false), "");
}

TEST(FrameLayout, EveryFigureGrowsWithTheDpi) {
    // At 144 DPI the client is 1.5 times as large and so is every pane figure.
    const int w = kW * 3 / 2, h = kH * 3 / 2, upper = UpperSectionHeight(h, kMailPageId, false);
    FrameLayout l = ComputeFrameLayout(w, h, w, upper, 144);
    EXPECT_EQ(l.sideBar, (PaneRect{0, 0, 35, h}));  // 34.5 rounds up
    EXPECT_EQ(l.upperBar, (PaneRect{38, 0, w - 38, 39}));
    EXPECT_EQ(l.upperList, (PaneRect{38, 42, w - 38, upper - 42}));
    EXPECT_EQ(l.lowerBar.y, upper + 8);  // the section gap 5 → 7.5
    EXPECT_EQ(l.lowerList.y + l.lowerList.height, h);
    const InfoBarLayout bar = InfoBarLayoutFor(850, 144);
    EXPECT_EQ(bar.buttons[2], (BarRect{850 - 68, 5, 60, 30}));
    EXPECT_EQ(bar.caption, (BarRect{5, 5, 850 - 203, 30}));
    EXPECT_EQ(StatusPartRights(900, {30, 36, 39, 45}, 144)[3], 900 - 45 - 18);
}

TEST(FrameLayout, WindowSizeKeepsTheClientOf96DpiScaled) {
    // Borders of 6 × 25 at 96 DPI and 8 × 36 at 144 DPI: the client 594 × 575 becomes 891 × 863.
    constexpr PixelSize kLargeScreen{3840, 2100};
    EXPECT_EQ(FrameWindowSize(96, {6, 25}, {6, 25}, kLargeScreen), (PixelSize{600, 600}));
    EXPECT_EQ(FrameWindowSize(144, {6, 25}, {8, 36}, kLargeScreen), (PixelSize{891 + 8, 863 + 36}));
    EXPECT_EQ(FrameWindowSize(192, {6, 25}, {10, 46}, kLargeScreen), (PixelSize{1188 + 10, 1150 + 46}));
    // A 1366 × 768 screen at 125 %: the frame keeps its width and fits the work area's height.
    EXPECT_EQ(FrameWindowSize(120, {6, 25}, {6, 30}, {1366, 728}), (PixelSize{743 + 6, 728}));
    EXPECT_EQ(FrameWindowSize(96, {6, 25}, {6, 25}, {0, 0}), (PixelSize{600, 600}));
}

TEST(FrameStatusBar, MenuPromptIsTheItemsStringOrNothing) {
    constexpr unsigned kPopup = 0x10, kSeparator = 0x800, kSysMenu = 0x2000, kOwnerDraw = 0x100, kHilite = 0x80;
    struct Case {
        unsigned item, flags;
        bool closed;
        unsigned prompt;
    } cases[] = {
        {3000, kOwnerDraw | kHilite, false, 3000},  // a tray-menu command
        {3031, kOwnerDraw | kHilite, false, 3031},  // an application: its id has no string, so an empty pane
        {2, kPopup | kOwnerDraw | kHilite, false, 0},  // the submenu item: the wParam is its position
        {0, kSeparator, false, 0},
        {0xF060, kSysMenu | kHilite, false, 0},  // the frame's system menu
        {0, 0xFFFF, true, 0},                    // the menu closed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(MenuPromptId(c.item, c.flags, c.closed), c.prompt);
    }
}

TEST(WindowControls, PageButtonShapeAndFont) {
    PageButtonShape s = PageButtonShapeIn(0, 0, 22, 110);
    EXPECT_EQ(s.tab[0], (Point{0, 0}));
    EXPECT_EQ(s.tab[2], (Point{21, 108}));
    EXPECT_EQ(s.tab[3], (Point{8, 108}));
    EXPECT_EQ(s.tab[4], (Point{0, 100}));
    EXPECT_EQ(s.stripe[1], (Point{3, 0}));
    EXPECT_EQ(s.stripe[2], (Point{3, 103}));
    EXPECT_EQ(s.stripe[3], (Point{0, 100}));
    EXPECT_EQ(FontHeightOfPoints(10, 96), -13);  // 13.33 rounds down
    EXPECT_EQ(FontHeightOfPoints(9, 96), -12);
    EXPECT_EQ(FontHeightOfPoints(10, 120), -17);  // 16.67 rounds up
}

TEST(WindowControls, PageButtonCaptionStartsWhereItFits) {
    struct Case {
        int textWidth, buttonHeight, preferred, y;
    } cases[] = {
        {80, 110, 95, 95},    // fits: at 95 as drawn by the intended font
        {93, 110, 95, 95},    // the last character just clears the top
        {101, 110, 95, 103},  // a wider substitute font: lower, all of it shows
        {140, 110, 95, 109},  // longer than the tab: its start stays inside
        {120, 165, 143, 143}, // 144 DPI: the scaled start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textWidth);
        EXPECT_EQ(PageButtonTextY(c.textWidth, c.buttonHeight, c.preferred), c.y);
    }
    // Across: at 7 while a line fits in the tab, further left when it would not.
    EXPECT_EQ(PageButtonTextX(13, 22, 7), 7);
    EXPECT_EQ(PageButtonTextX(15, 22, 7), 7);
    EXPECT_EQ(PageButtonTextX(17, 22, 7), 5);
    EXPECT_EQ(PageButtonTextX(30, 22, 7), 0);
}

TEST(WindowControls, InfoBarButtonsHugTheRightEdge) {
    InfoBarLayout l = InfoBarLayoutFor(567, 96);
    EXPECT_EQ(l.caption, (BarRect{3, 3, 432, 20}));
    EXPECT_EQ(l.buttons[0], (BarRect{438, 3, 40, 20}));
    EXPECT_EQ(l.buttons[1], (BarRect{480, 3, 40, 20}));
    EXPECT_EQ(l.buttons[2], (BarRect{522, 3, 40, 20}));
    // The last button keeps a 5-pixel margin and the buttons never overlap.
    EXPECT_EQ(l.buttons[2].x + l.buttons[2].width, 567 - 5);
    EXPECT_LT(l.buttons[0].x + 40, l.buttons[1].x);
    EXPECT_LT(l.caption.x + l.caption.width, l.buttons[0].x);
}

TEST(WindowControls, SettingsListStripesOddRowsYellow) {
    const std::uint32_t yellow = PackRgb(255, 255, 212);
    EXPECT_EQ(EzListDrawForStage(DrawStage::PrePaint, 0).reply, DrawReply::NotifyItems);
    StripeDraw even = EzListDrawForStage(DrawStage::ItemPrePaint, 2);
    EXPECT_EQ(even.reply, DrawReply::NotifySubItems);
    EXPECT_FALSE(even.setBackground);
    StripeDraw odd = EzListDrawForStage(DrawStage::SubItemPrePaint, 3);
    EXPECT_EQ(odd.reply, DrawReply::NewFont);
    EXPECT_TRUE(odd.setBackground);
    EXPECT_EQ(odd.background, yellow);
    EXPECT_TRUE(EzListDrawForStage(DrawStage::ItemPrePaint, 1).setBackground);
    StripeDraw other = EzListDrawForStage(DrawStage::Other, 1);
    EXPECT_EQ(other.reply, DrawReply::Default);
    EXPECT_FALSE(other.setBackground || other.setText);
}

TEST(WindowControls, SettingsListStylesFromTheThreeFlags) {
    EXPECT_EQ(EzListExtendedStyle(true, true, true), 0x25u);
    EXPECT_EQ(EzListExtendedStyle(true, false, true), 0x21u);  // check boxes off clears only their bit
    EXPECT_EQ(EzListExtendedStyle(false, false, false), 0u);
    EXPECT_EQ(EzListViewTypeBits(3), 0x1);
    EXPECT_EQ(EzListViewTypeBits(0), 0x0);
    EXPECT_EQ(EzListViewTypeBits(4), -1);
}

TEST(WindowControls, ListNotifications) {
    struct Case {
        const char* what;
        ListNotice got, want;
    } cases[] = {
        {"click on a row posts select", ListNoticeOfClick(4), {UM_LISTSELECT, 4, true}},
        {"click outside the rows", ListNoticeOfClick(-1), {}},
        {"double click on a row sends open", ListNoticeOfDoubleClick(0), {UM_LISTOPEN, 0, false}},
        {"double click outside the rows", ListNoticeOfDoubleClick(-1), {}},
        {"tab always", ListNoticeOfKeyDown(0x09, -1), {UM_LISTTAB, 0, false}},
        {"enter opens the mark", ListNoticeOfKeyDown(0x0D, 2), {UM_LISTOPEN, 2, false}},
        {"enter without selection", ListNoticeOfKeyDown(0x0D, -1), {}},
        {"other keys", ListNoticeOfKeyDown(0x41, 2), {}},
        {"down released selects the mark", ListNoticeOfKeyUp(0x28, 3), {UM_LISTSELECT, 3, false}},
        {"up released selects the mark", ListNoticeOfKeyUp(0x26, 0), {UM_LISTSELECT, 0, false}},
        {"up without selection", ListNoticeOfKeyUp(0x26, -1), {}},
        {"enter released", ListNoticeOfKeyUp(0x0D, 1), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
}  // namespace lw
