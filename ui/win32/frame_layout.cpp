/*
 * Moves the configuration window's six panes in one deferred batch, showing each pane whose
 * rectangle is visible and hiding the others.
 */
#include "ui/win32/frame_layout.h"

#include <utility>

namespace lw {

void ApplyFrameLayout(const FramePanes& panes, const FrameLayout& layout) {
    const std::pair<HWND, PaneRect> placed[] = {
        {panes.sideBar, layout.sideBar},     {panes.about, layout.about},         {panes.upperBar, layout.upperBar},
        {panes.upperList, layout.upperList}, {panes.lowerBar, layout.lowerBar},   {panes.lowerList, layout.lowerList},
    };
    HDWP batch = BeginDeferWindowPos(6);
    for (const auto& [window, rect] : placed) {
        // Absent panes are skipped. A failing DeferWindowPos returns null and drops the batch, so
        // the remaining panes are skipped and nothing is moved.
        if (window == nullptr || batch == nullptr) continue;
        const UINT show = rect.visible() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
        batch = DeferWindowPos(batch, window, nullptr, rect.x, rect.y, rect.width, rect.height,
                               SWP_NOZORDER | SWP_NOACTIVATE | show);
    }
    if (batch) EndDeferWindowPos(batch);
}

}  // namespace lw
