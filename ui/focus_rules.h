// Where the keyboard focus of the configuration window goes: after the window is shown or
// activated again (a dialog closed), after a page switch, and on Tab and Shift+Tab.
#pragma once

#include <optional>

namespace lw {

enum class FocusKind { List, BarButton, About };

// A focusable place: a list or an info-bar button of section 0 (upper) or 1 (lower), or the
// about page (its own first control).
struct FocusSpot {
    FocusKind kind = FocusKind::List;
    int section = 0;
    int button = 0;
    friend bool operator==(const FocusSpot&, const FocusSpot&) = default;
};

// What the window shows at the moment.
struct FocusScene {
    bool listsVisible = true;  // false while the about page covers the lists
    bool lowerShown = true;    // the lower section has room (not the application page without log)
    // Info-bar buttons that are shown and enabled, by section.
    bool buttonUsable[2][3] = {{true, true, true}, {true, true, true}};
};

// The place a fresh showing starts at: the upper list, or the about page while it shows.
FocusSpot DefaultFocus(const FocusScene& scene);
bool InVisiblePage(const FocusSpot& spot, const FocusScene& scene);
// After an activation or a page switch: `previous` (the control that had the focus) when it
// is still in the visible page, else the default place.
FocusSpot FocusToKeep(std::optional<FocusSpot> previous, const FocusScene& scene);
// When one of the window's own dialogs or message boxes has closed: the list the user was
// working on (the one that had the focus, or the list of the bar whose button opened the
// dialog), so the arrow keys and Enter act at once; the default place when that is hidden.
FocusSpot FocusAfterDialog(std::optional<FocusSpot> previous, const FocusScene& scene);
// Tab (or Shift+Tab when `backwards`) from `from`. The cycle runs upper list, lower bar's
// buttons, lower list, upper bar's buttons; without the lower section, upper list and upper
// bar's buttons. A bar with no usable button is passed over; the about page keeps its focus.
FocusSpot NextFocus(const FocusSpot& from, bool backwards, const FocusScene& scene);

}  // namespace lw
