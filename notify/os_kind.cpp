/*
 * Reduces the reported platform id and version to the code that chooses the notification method;
 * unrecognised combinations give 0.
 */
#include "notify/os_kind.h"

namespace lw {

int OsKindFromVersion(int platformId, int major, int minor) {
    constexpr int kWindows95Family = 1, kNtFamily = 2;
    // In the 95 family, only minor versions 0, 1, 10 and 90 give 1; any other minor gives 0.
    if (platformId == kWindows95Family) return minor == 0 || minor == 1 || minor == 10 || minor == 90 ? 1 : 0;
    if (platformId != kNtFamily) return 0;
    if (major == 4) return 20;
    if (major == 5 && minor == 0) return 21;
    if (major == 5 && minor == 1) return 22;
    return 0;
}

}  // namespace lw
