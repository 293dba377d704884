/*
 * Computes pixel rectangles for the configuration frame's panes from its client size, DPI and page
 * state. It also works out the frame's window size, the step lists of the page commands and their
 * F1-F5 keys, the status-bar part edges and the menu prompt ids. Every function here is pure
 * except ContentColumns, whose flags carry the show-lists request between RequestLists,
 * ShowListsOrAbout and the WM_SIZE handler. ComputeFrameLayout takes its upper height from
 * UpperSectionHeight and its lists width from ContentColumns::ListsWidth.
 */
#include "ui/frame_layout_rules.h"

#include <algorithm>

#include "notify/dpi_scale.h"

namespace lw {

namespace {

constexpr int kCmdMail = 32775, kCmdOptions = 32776, kCmdAbout = 32777, kCmdHide = 32778, kCmdLog = 32779;

PaneRect Pane(int x, int y, int width, int height) {
    // A pane with no room collapses to an all-zero rect, so visible() is false and every empty
    // pane compares equal.
    if (width <= 0 || height <= 0) return {};
    return {x, y, width, height};
}

// An info bar over its list, in a section at (x, y) of `width` × `height`.
void PlaceSection(int x, int y, int width, int height, int dpi, PaneRect& bar, PaneRect& list) {
    const int barHeight = ScaleToDpi(kInfoBarHeight, dpi);
    bar = Pane(x, y, width, std::min(barHeight, height));
    // The list starts below the full scaled bar height plus a gap even when the bar was clipped,
    // so a section shorter than that leaves the list empty.
    const int listTop = barHeight + ScaleToDpi(kPaneGap, dpi);
    list = Pane(x, y + listTop, width, height - listTop);
}

}  // namespace

int UpperSectionHeight(int clientHeight, int pageId, bool logPaneShown) {
    if (pageId == kAppPageId && !logPaneShown) return clientHeight;
    // Integer division rounds down: a client 503 high gives an upper section of 201.
    return 2 * clientHeight / 5;
}

FrameLayout ComputeFrameLayout(int width, int height, int listsWidth, int upperHeight, int dpi) {
    FrameLayout layout;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int sideBarWidth = ScaleToDpi(kSideBarWidth, dpi), gap = ScaleToDpi(kPaneGap, dpi);
    // Example at 96 DPI, 600 × 500: the side bar is 23 wide, and the content starts at x 25 and is
    // 575 wide.
    layout.sideBar = Pane(0, 0, std::min(sideBarWidth, width), height);

    const int contentX = sideBarWidth + gap;
    const int contentWidth = width - contentX;
    if (contentWidth <= 0 || height <= 0) return layout;

    // A column asked for all the room (or more) hides the other one, as does a column of 0.
    int listsColumn = std::clamp(listsWidth, 0, contentWidth);
    int aboutX = contentX, aboutWidth = contentWidth;
    // Continuing the example, a lists width of 600 clamps to 575, filling the column and zeroing
    // the about pane; an upper height of 200 then puts a 26-high bar at the top, its list at y 28
    // with height 172, and the lower section at y 205.
    if (listsColumn >= contentWidth) {
        aboutWidth = 0;
    } else if (listsColumn > 0) {
        aboutX = contentX + listsColumn + gap;
        aboutWidth = contentWidth - listsColumn - gap;
    }
    layout.about = Pane(aboutX, 0, aboutWidth, height);
    // While the about page shows, all four section panes stay empty.
    if (listsColumn == 0) return layout;

    const int upper = std::clamp(upperHeight, 0, height);
    PlaceSection(contentX, 0, listsColumn, upper, dpi, layout.upperBar, layout.upperList);
    const int lowerY = upper + ScaleToDpi(kSectionGap, dpi);
    // An upper section taking the whole height, as on the application page without the log, leaves
    // the lower panes empty.
    if (upper < height)
        PlaceSection(contentX, lowerY, listsColumn, height - lowerY, dpi, layout.lowerBar, layout.lowerList);
    return layout;
}

PixelSize FrameWindowSize(int dpi, PixelSize nonClient96, PixelSize nonClientAtDpi, PixelSize workArea) {
    // The 96-DPI client size is scaled first, then the non-client size at the target DPI is added
    // back around it.
    const int width = ScaleToDpi(kFrameSize - nonClient96.width, dpi) + nonClientAtDpi.width;
    const int height = ScaleToDpi(kFrameSize - nonClient96.height, dpi) + nonClientAtDpi.height;
    // An unknown work area (0) leaves the size as it is.
    return {workArea.width > 0 ? std::min(width, workArea.width) : width,
            workArea.height > 0 ? std::min(height, workArea.height) : height};
}

std::vector<FrameStep> StepsOfCommand(int commandId) {
    using enum FrameStep;
    switch (commandId) {
    case kCmdMail: return {SelectMailPage, RequestLists, ShowListsOrAbout, WriteOptions};
    case kCmdOptions: return {SelectAppPage, RequestLists, ShowListsOrAbout, WriteAccounts};
    case kCmdAbout: return {ShowListsOrAbout};
    case kCmdHide: return {Hide};
    case kCmdLog: return {ToggleLog};
    default: return {};
    }
}

int CommandOfKey(int virtualKey) {
    switch (virtualKey) {
    case 0x70: return kCmdMail;     // F1
    case 0x71: return kCmdOptions;  // F2
    case 0x72: return kCmdLog;      // F3
    case 0x73: return kCmdAbout;    // F4
    case 0x74: return kCmdHide;     // F5
    default: return 0;
    }
}

void ContentColumns::ShowListsOrAbout() {
    // The request is used up here, so the next WM_SIZE shows the lists again.
    listsVisible_ = request_;
    request_ = false;
}

bool ContentColumns::OnSize() {
    // The post-increment means only the very first call is skipped.
    if (sizes_++ == 0) return false;
    listsVisible_ = !request_;
    return true;
}

std::string_view StatusIndicatorText(int indicator, bool on) {
    // Indices outside 0..3 and locks that are off both give an empty text.
    if (!on || indicator < 0 || indicator >= 4) return {};
    return kStatusIndicators[indicator];
}

std::array<int, 5> StatusPartRights(int width, const std::array<int, 4>& textWidths, int dpi) {
    const int kMargin = ScaleToDpi(12, dpi);
    std::array<int, 5> rights{};
    int right = width;
    // The loop walks from the rightmost part leftwards. Example at 96 DPI (margin 12), with width
    // 400 and text widths {20, 30, 30, 40}: the rights become {232, 264, 306, 348, 400}. On a
    // narrow bar the edges clamp at 0.
    for (int i = 4; i >= 1; --i) {
        rights[i] = right;
        right = std::max(0, right - (textWidths[i - 1] + kMargin));
    }
    rights[0] = right;
    return rights;
}

unsigned MenuPromptId(unsigned item, unsigned flags, bool menuClosed) {
    constexpr unsigned kPopup = 0x10, kSeparator = 0x800, kSystemMenu = 0x2000, kClosedFlags = 0xFFFF;
    // Flags of 0xFFFF count as the close only together with menuClosed; otherwise they fall to the
    // next test, where the popup bit already gives 0.
    if (menuClosed && flags == kClosedFlags) return 0;
    if ((flags & (kPopup | kSeparator | kSystemMenu)) != 0) return 0;
    return item;
}

}  // namespace lw
