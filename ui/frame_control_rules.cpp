/*
 * Computes the configuration window's control geometry and input mappings from the arguments
 * alone, with no shared state. It gives the tab polygons, caption positions clamped inside a
 * button, a MulDiv-style font height and DPI-scaled info bar rectangles. It also gives the list
 * view styles and turns list clicks and keys into the notices the main window receives.
 */
#include "ui/frame_control_rules.h"

#include <algorithm>

#include "notify/dpi_scale.h"
#include "notify/messages.h"

namespace lw {

namespace {
// Windows virtual-key codes for Tab, Enter, Up and Down.
constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkUp = 0x26, kVkDown = 0x28;
}  // namespace

PageButtonShape PageButtonShapeIn(int left, int top, int right, int bottom) {
    // The tab's lower-left corner is cut from (left+8, bottom-2) to (left, bottom-10). The 3-pixel
    // stripe along the left edge ends on the same cut.
    return {{{left, top}, {right - 1, top}, {right - 1, bottom - 2}, {left + 8, bottom - 2}, {left, bottom - 10}},
            {{left, top}, {left + 3, top}, {left + 3, bottom - 7}, {left, bottom - 10}}};
}

int PageButtonTextY(int textWidth, int buttonHeight, int preferredY) {
    constexpr int kTopMargin = 2;  // keeps the last character off the tab's top edge
    // Example: preferredY 95 with textWidth 100 gives max(95, 102) = 102, then min(102,
    // buttonHeight - 1). A zero-height button clamps to 0.
    return std::min(std::max(preferredY, textWidth + kTopMargin), std::max(buttonHeight - 1, 0));
}

int PageButtonTextX(int lineHeight, int buttonWidth, int preferredX) {
    // Example: lineHeight 16, width 20, preferredX 7 gives min(7, 4) = 4. A button narrower than
    // the line clamps to 0.
    return std::max(0, std::min(preferredX, buttonWidth - lineHeight));
}

int FontHeightOfPoints(int points, int pixelsPerInch) {
    // MulDiv rounds half away from zero.
    const long long product = static_cast<long long>(points) * pixelsPerInch;
    const long long magnitude = (product < 0 ? -product : product);
    // Adding 36, half of 72, rounds the magnitude half up. For example, 9 points at 96 DPI gives
    // 864, then (864 + 36) / 72 = 12, so the result is -12.
    const long long rounded = (magnitude + 36) / 72;
    return -static_cast<int>(product < 0 ? -rounded : rounded);
}

InfoBarLayout InfoBarLayoutFor(int cx, int dpi) {
    auto px = [dpi](int pixels96) { return ScaleToDpi(pixels96, dpi); };
    InfoBarLayout layout;
    layout.caption = {px(3), px(3), cx - px(135), px(20)};
    // Offsets from the right edge at 96 DPI. With cx 300, the buttons start at 171, 213 and 255,
    // each 40 wide with 2-pixel gaps. The caption ends at 168.
    const int offsets[3] = {129, 87, 45};
    for (int i = 0; i < 3; ++i) layout.buttons[i] = {cx - px(offsets[i]), px(3), px(40), px(20)};
    return layout;
}

StripeDraw EzListDrawForStage(DrawStage stage, int row) {
    return StripedRowDraw(stage, row, 1, kEzListOddRowBackground, false);
}

unsigned EzListExtendedStyle(bool fullRowSelect, bool checkBoxes, bool gridLines) {
    return (fullRowSelect ? kExFullRowSelect : 0u) | (checkBoxes ? kExCheckBoxes : 0u) | (gridLines ? kExGridLines : 0u);
}

int EzListViewTypeBits(int style) {
    // LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT.
    switch (style) {
    // The bit values do not follow style order: report is 0x1 and list is 0x3.
    case 0: return 0x0;
    case 1: return 0x2;
    case 2: return 0x3;
    case 3: return 0x1;
    default: return -1;
    }
}

ListNotice ListNoticeOfClick(int hitRow) {
    // Posted: the frame reads the check box after the list has toggled it.
    if (hitRow < 0) return {};
    return {UM_LISTSELECT, hitRow, true};
}

ListNotice ListNoticeOfDoubleClick(int hitRow) {
    if (hitRow < 0) return {};
    return {UM_LISTOPEN, hitRow, false};
}

ListNotice ListNoticeOfKeyDown(int virtualKey, int selectionMark) {
    if (virtualKey == kVkTab) return {UM_LISTTAB, 0, false};
    // Tab is reported whatever the selection is. Enter opens a row only when a selection mark
    // exists.
    if (virtualKey == kVkReturn && selectionMark >= 0) return {UM_LISTOPEN, selectionMark, false};
    return {};
}

ListNotice ListNoticeOfKeyUp(int virtualKey, int selectionMark) {
    // Handled on key up so the selection mark already points at the row the arrow moved to.
    if ((virtualKey == kVkUp || virtualKey == kVkDown) && selectionMark >= 0) return {UM_LISTSELECT, selectionMark, false};
    return {};
}

}  // namespace lw
