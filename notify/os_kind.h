// The operating-system code that chooses between the Scroll Lock methods and the balloon.
#pragma once

namespace lw {

// From the platform id and version numbers that the system reports: 1 for the Windows 95
// family (95, 98, Me), 20 NT 4, 21 Windows 2000, 22 XP, else 0.
int OsKindFromVersion(int platformId, int major, int minor);

}  // namespace lw
