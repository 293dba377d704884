// Starting registered mail applications through the shell and finding them among the
// processes that own top-level windows.
#pragma once

#include <windows.h>

#include <string_view>

namespace lw {

// Starts or opens the registered path, split into program and arguments (SplitLaunchPath).
// Returns the shell's result as an int: above 32 on success.
int LaunchApp(std::string_view pathCp932);

// True when some top-level window belongs to a process whose image path begins with the
// registered path (ImagePathMatches).
bool IsAppRunning(std::string_view pathCp932);

// The small shell icon of the registered program (without its arguments); nullptr on
// failure. The caller destroys it.
HICON SmallShellIcon(std::string_view pathCp932);

}  // namespace lw
