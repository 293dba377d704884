// The account dialog (130).
#pragma once

#include <windows.h>

#include "settings/records.h"

namespace lw {

// Edits a copy of `entry` modally. True when the user confirmed a valid form: `entry` then
// holds the edited copy (SvrUse untouched). False (cancelled): `entry` is unchanged. The
// name must differ from those of the other accounts of `accounts`; `index` is the slot of
// the account being edited, -1 for a new one.
bool RunServerInfoDlg(HINSTANCE instance, HWND owner, SettingEntry& entry, const AccountStore& accounts, int index);

}  // namespace lw
