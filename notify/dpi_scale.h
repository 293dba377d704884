// Pixel figures at the screen's DPI: the layout is given at 96 DPI and every figure the program
// places itself grows by DPI/96, so nothing is tiny or clipped on a high-DPI screen.
#pragma once

namespace lw {

inline constexpr int kBaseDpi = 96;

// A figure of the 96-DPI layout at `dpi`, rounded to nearest as MulDiv rounds. A DPI of 0 or
// less counts as 96.
int ScaleToDpi(int pixels96, int dpi);
// A figure measured at `dpi` in 96-DPI units: what Config.ini stores, so a settings folder
// moved between screens keeps its layout. ScaleToDpi then UnscaleFromDpi gives the figure
// back for every DPI of 96 and above.
int UnscaleFromDpi(int pixels, int dpi);

}  // namespace lw
