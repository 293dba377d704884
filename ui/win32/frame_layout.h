// Places the configuration window's panes where the layout rules say: fixed rectangles, no
// split bars to drag. A pane left no room is hidden.
#pragma once

#include <windows.h>

#include "ui/frame_layout_rules.h"

namespace lw {

struct FramePanes {
    HWND sideBar = nullptr;
    HWND about = nullptr;
    HWND upperBar = nullptr, upperList = nullptr;
    HWND lowerBar = nullptr, lowerList = nullptr;
};

// Moves every pane in one batch (client coordinates of their common parent).
void ApplyFrameLayout(const FramePanes& panes, const FrameLayout& layout);

}  // namespace lw
