/*
 * Converts pixel figures between the 96-DPI layout and a screen DPI. Both directions share one
 * rounding multiply-divide and treat a non-positive DPI as 96.
 */
#include "notify/dpi_scale.h"

namespace lw {

namespace {
// value × numerator / denominator, rounded half away from zero.
int MulDivRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long magnitude = (product < 0 ? -product : product);
    // The 64-bit product cannot overflow, and rounding the magnitude makes negatives mirror
    // positives. For 15 at 144 DPI, (2160 + 48) / 96 = 23, and -15 gives -23.
    const long long rounded = (magnitude + denominator / 2) / denominator;
    return static_cast<int>(product < 0 ? -rounded : rounded);
}
}  // namespace

int ScaleToDpi(int pixels96, int dpi) {
    if (dpi <= 0) dpi = kBaseDpi;
    return MulDivRounded(pixels96, dpi, kBaseDpi);
}

int UnscaleFromDpi(int pixels, int dpi) {
    if (dpi <= 0) dpi = kBaseDpi;
    return MulDivRounded(pixels, kBaseDpi, dpi);
}

}  // namespace lw
