// The configuration window's fixed panes and its page commands: where each pane goes for a
// client size and the page state, and what the commands 32775-32779 and F1-F5 do.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace lw {

struct PaneRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool visible() const { return width > 0 && height > 0; }
    friend bool operator==(const PaneRect&, const PaneRect&) = default;
};

// Figures at 96 DPI; the layout scales them to the screen's DPI.
inline constexpr int kFrameSize = 600;
inline constexpr int kSideBarWidth = 23;
inline constexpr int kInfoBarHeight = 26;
// Gaps between neighbouring panes: the two page sections are set further apart.
inline constexpr int kPaneGap = 2;
inline constexpr int kSectionGap = 5;
inline constexpr int kMailPageId = 61204;
inline constexpr int kAppPageId = 61205;

struct FrameLayout {
    PaneRect sideBar;
    PaneRect about;
    PaneRect upperBar, upperList;
    PaneRect lowerBar, lowerList;
};

// Height of the upper section in a frame client `clientHeight` high: 2/5 of it, or all of it
// on the application page while the log pane is hidden (the lower section then disappears).
int UpperSectionHeight(int clientHeight, int pageId, bool logPaneShown);

// The panes in a client area `width` × `height` (the status bar already taken off), with the
// content column 0 asked to be `listsWidth` wide (the client width for the lists, 0 for the
// about page) and the upper section `upperHeight` high, at `dpi`. A pane left no room has width 0.
FrameLayout ComputeFrameLayout(int width, int height, int listsWidth, int upperHeight, int dpi);

struct PixelSize {
    int width = 0, height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
// The frame's window size at `dpi`. Its client area is that of the 600 × 600 frame at 96 DPI
// (whose caption and borders take `nonClient96`) grown by DPI/96; the caption and borders at
// `dpi` (`nonClientAtDpi`) come around it. At 96 DPI this is 600 × 600 exactly. A screen whose
// work area (`workArea`) is smaller gets a frame that fits, the panes sharing what is left.
PixelSize FrameWindowSize(int dpi, PixelSize nonClient96, PixelSize nonClientAtDpi, PixelSize workArea);

enum class FrameStep {
    SelectMailPage,   // UM_SELECTPAGE(61204) to the frame itself
    SelectAppPage,    // UM_SELECTPAGE(61205)
    RequestLists,     // set the show-lists request
    ShowListsOrAbout, // command 32777
    WriteOptions,     // working options to the stored ones, then Config.ini
    WriteAccounts,    // ServerInfo.ini and MailInfo.ini
    Hide,             // minimize, then hide
    ToggleLog,
};

// The steps of a frame command, in order; empty for ids that are not the frame's own.
std::vector<FrameStep> StepsOfCommand(int commandId);
// The command a key-down of `virtualKey` runs (F1-F5), or 0 when the key passes on.
int CommandOfKey(int virtualKey);

// Which of the two content columns shows: the settings lists or the about page.
class ContentColumns {
public:
    bool ListsVisible() const { return listsVisible_; }
    bool ShowListsRequested() const { return request_; }
    void RequestLists() { request_ = true; }
    // Command 32777: the lists when requested (the request is used up), else the about page.
    void ShowListsOrAbout();
    // WM_SIZE: the first (at creation) is skipped; each later one shows the lists unless a
    // request is pending. True when the layout is to be recomputed.
    bool OnSize();
    // Content column 0's requested width in a client `clientWidth` wide.
    int ListsWidth(int clientWidth) const { return listsVisible_ ? clientWidth : 0; }

private:
    bool listsVisible_ = true;
    bool request_ = false;
    int sizes_ = 0;
};

// The status bar's indicators after its message pane, in order; each shows its name only while
// its key's lock is on.
inline constexpr std::string_view kStatusIndicators[4] = {"ｶﾅ", "CAP", "NUM", "SCRL"};
std::string_view StatusIndicatorText(int indicator, bool on);
// Right edges of the five status-bar parts in a bar `width` wide at `dpi`: the message pane
// takes what the indicators (each `textWidths` plus a margin) leave.
std::array<int, 5> StatusPartRights(int width, const std::array<int, 4>& textWidths, int dpi);

// The message pane during a menu, from WM_MENUSELECT: the string id of the prompt to show, or
// 0 for an empty pane (a submenu, a separator, the system menu, and the menu closing).
// `flags` are the item's MF_ flags, `menuClosed` that no menu came with the message.
unsigned MenuPromptId(unsigned item, unsigned flags, bool menuClosed);

}  // namespace lw
