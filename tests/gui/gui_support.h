// Helpers of the in-process GUI tests: pumping messages, waiting for a condition, and
// saving a window's picture as a screenshot.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace lw::gui {

// Dispatches the thread's messages for about `ms` milliseconds.
void PumpFor(int ms);
// Dispatches messages until `done` holds or `timeoutMs` passes; the result of `done`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Saves what the screen shows of `window` (its whole rectangle, frame included) as
// LW_SCREENSHOT_DIR/<name>.bmp (<name>_<dpi>dpi.bmp at another DPI than 96); scripts/test.sh
// adds a PNG beside it. False on failure.
bool SaveScreenshot(HWND window, const std::string& name);

}  // namespace lw::gui
