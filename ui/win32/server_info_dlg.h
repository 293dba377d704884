// The account dialog (130).
#pragma once

#include <windows.h>

#include "settings/records.h"

namespace lw {

// Edits a copy of `entry` modally. True when the user confirmed a valid form: `entry` then
// holds the edited copy (SvrUse untouched). False (cancelled): `entry` is unchanged.
bool RunServerInfoDlg(HINSTANCE instance, HWND owner, SettingEntry& entry);

}  // namespace lw
