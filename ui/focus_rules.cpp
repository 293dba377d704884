/*
 * Works out where the configuration window's keyboard focus goes by building a Tab cycle of focus
 * spots from the current scene. TabCycle produces that ordered list. InVisiblePage and NextFocus
 * search it, and FocusToKeep falls back to DefaultFocus when the previous spot is not in it.
 * FocusAfterDialog first turns a bar button into its section's list, then applies the same rule.
 */
#include "ui/focus_rules.h"

#include <algorithm>
#include <vector>

namespace lw {

namespace {

// Appends only the usable buttons, in order 0 to 2, so a bar with none adds nothing and Tab passes
// it over.
void AddBar(std::vector<FocusSpot>& cycle, const FocusScene& scene, int section) {
    for (int b = 0; b < 3; ++b)
        if (scene.buttonUsable[section][b]) cycle.push_back({FocusKind::BarButton, section, b});
}

// The visible lists and buttons in Tab order.
std::vector<FocusSpot> TabCycle(const FocusScene& scene) {
    // The upper list is always first. With the lower section shown, the order is lower bar
    // buttons, lower list, then upper bar buttons.
    std::vector<FocusSpot> cycle{{FocusKind::List, 0, 0}};
    if (scene.lowerShown) {
        AddBar(cycle, scene, 1);
        cycle.push_back({FocusKind::List, 1, 0});
    }
    AddBar(cycle, scene, 0);
    return cycle;
}

}  // namespace

FocusSpot DefaultFocus(const FocusScene& scene) {
    if (!scene.listsVisible) return {FocusKind::About, 0, 0};
    return {FocusKind::List, 0, 0};
}

bool InVisiblePage(const FocusSpot& spot, const FocusScene& scene) {
    // While the about page covers the lists, only the About spot counts as visible.
    if (!scene.listsVisible) return spot.kind == FocusKind::About;
    const std::vector<FocusSpot> cycle = TabCycle(scene);
    return std::find(cycle.begin(), cycle.end(), spot) != cycle.end();
}

FocusSpot FocusToKeep(std::optional<FocusSpot> previous, const FocusScene& scene) {
    if (previous && InVisiblePage(*previous, scene)) return *previous;
    return DefaultFocus(scene);
}

FocusSpot FocusAfterDialog(std::optional<FocusSpot> previous, const FocusScene& scene) {
    // A bar button becomes its section's list before the visibility check, so a lower-section spot
    // falls back to the default when the lower section is hidden.
    if (previous && previous->kind == FocusKind::BarButton) previous = FocusSpot{FocusKind::List, previous->section, 0};
    return FocusToKeep(previous, scene);
}

FocusSpot NextFocus(const FocusSpot& from, bool backwards, const FocusScene& scene) {
    if (!scene.listsVisible) return DefaultFocus(scene);
    const std::vector<FocusSpot> cycle = TabCycle(scene);
    const auto at = std::find(cycle.begin(), cycle.end(), from);
    // A spot not in the cycle, such as a button that became unusable, restarts at the default.
    if (at == cycle.end()) return DefaultFocus(scene);
    const auto n = static_cast<std::ptrdiff_t>(cycle.size());
    const std::ptrdiff_t i = at - cycle.begin();
    // The added n keeps a negative remainder in range: with 3 spots and i = 0 backwards, (-1 % 3 +
    // 3) % 3 = 2 wraps to the last spot.
    return cycle[static_cast<std::size_t>(((backwards ? i - 1 : i + 1) % n + n) % n)];
}

}  // namespace lw
