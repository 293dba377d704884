// The screen's DPI as this system-DPI-aware program sees it, and the size of a window's caption
// and borders at a DPI. Functions of newer systems are looked up at run time (Windows 7 lacks them).
#pragma once

#include <windows.h>

namespace lw {

// The system DPI, fixed for the life of the process (96 when unknown).
int SystemDpi();
// Width and height that the caption and borders of a window of `style` and `exStyle` (no menu)
// add to its client area at `dpi`. Where the system cannot answer for another DPI, the
// current metrics are scaled.
SIZE NonClientSize(DWORD style, DWORD exStyle, int dpi);

}  // namespace lw
