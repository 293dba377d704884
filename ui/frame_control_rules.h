// Decisions of the configuration window's controls: side-bar colours and tab shapes, the info
// bar's layout, the settings list's stripes, extended styles and notifications.
#pragma once

#include <cstdint>

#include "ui/dialog_control_rules.h"

namespace lw {

// Side bar: background, the accents of the three page buttons (mail, options, about: the
// colours of those pages) and the two passes of the version text.
inline constexpr std::uint32_t kSideBarBackground = PackRgb(40, 40, 40);
inline constexpr std::uint32_t kPageButtonAccents[3] = {PackRgb(210, 170, 170), PackRgb(170, 170, 210),
                                                       PackRgb(170, 210, 170)};
inline constexpr std::uint32_t kPageButtonDefaultAccent = PackRgb(192, 192, 192);
inline constexpr std::uint32_t kSideBarTextShadow = PackRgb(123, 123, 123);
struct TextSpot {
    int x, y;
};
inline constexpr TextSpot kSideBarTextShadowAt{2, 545};
inline constexpr TextSpot kSideBarTextAt{3, 547};
inline constexpr TextSpot kPageButtonTextAt{7, 95};

struct Point {
    int x, y;
    friend bool operator==(const Point&, const Point&) = default;
};
// A page button in the item rectangle: a white tab with its lower-left corner cut off, and a
// stripe of the accent colour (black while pressed) down its left edge.
struct PageButtonShape {
    Point tab[5];
    Point stripe[4];
};
PageButtonShape PageButtonShapeIn(int left, int top, int right, int bottom);

// Where a page button's upward caption starts (the y of its first character): `preferredY`
// (kPageButtonTextAt.y at the screen's DPI) when the measured text fits above it, else just low
// enough for its last character to show; never below the button, so its start always shows.
int PageButtonTextY(int textWidth, int buttonHeight, int preferredY);
// Where the caption's line starts across the button: `preferredX` (kPageButtonTextAt.x at the
// screen's DPI), or further left when a line `lineHeight` high would run past its right edge.
int PageButtonTextX(int lineHeight, int buttonWidth, int preferredX);

// Font height of a page button: −(points × pixels per inch / 72), rounded as MulDiv rounds.
int FontHeightOfPoints(int points, int pixelsPerInch);

struct BarRect {
    int x, y, width, height;
    friend bool operator==(const BarRect&, const BarRect&) = default;
};
struct InfoBarLayout {
    BarRect caption;
    BarRect buttons[3];
};
// The caption and the three buttons of an info bar `cx` wide, anchored to its right edge,
// at `dpi` (the figures are those of 96 DPI, scaled).
InfoBarLayout InfoBarLayoutFor(int cx, int dpi);

// Odd rows (1, 3, 5, ...) of a settings list are light yellow.
inline constexpr std::uint32_t kEzListOddRowBackground = PackRgb(255, 255, 212);
StripeDraw EzListDrawForStage(DrawStage stage, int row);

// A settings list's extended styles, as the list-view bits they stand for.
inline constexpr unsigned kExGridLines = 0x1, kExCheckBoxes = 0x4, kExFullRowSelect = 0x20;
inline constexpr unsigned kExOwnMask = kExGridLines | kExCheckBoxes | kExFullRowSelect;
unsigned EzListExtendedStyle(bool fullRowSelect, bool checkBoxes, bool gridLines);
// The list-view type bits of view style 0 icon, 1 small icon, 2 list, 3 report (others: -1).
int EzListViewTypeBits(int style);

// A list's notification to the main window: none, or a message with wParam, posted or sent.
struct ListNotice {
    unsigned message = 0;  // 0: nothing
    int wParam = 0;
    bool post = false;
    friend bool operator==(const ListNotice&, const ListNotice&) = default;
};
// `hitRow` is the row under the mouse or -1; `selectionMark` the list's selection mark or -1.
ListNotice ListNoticeOfClick(int hitRow);
ListNotice ListNoticeOfDoubleClick(int hitRow);
ListNotice ListNoticeOfKeyDown(int virtualKey, int selectionMark);
ListNotice ListNoticeOfKeyUp(int virtualKey, int selectionMark);

}  // namespace lw
