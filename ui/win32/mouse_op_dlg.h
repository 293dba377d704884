// The mouse-operation dialog (138): the six tray mouse actions and the application of action 7.
#pragma once

#include <windows.h>

#include "settings/records.h"

namespace lw {

// Opens on `eventIndex` (0..5: left, left double, right, right double, middle, middle double
// click). True when confirmed: the six CfgLMouse1 .. CfgMMouse2 codes and MBAppIndex of
// `options` then hold the edited values (the right click always 2, the menu); else unchanged.
bool RunMouseOpDlg(HINSTANCE instance, HWND owner, CheckOptions& options, int eventIndex);

}  // namespace lw
