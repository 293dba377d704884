// The target-address dialog (131).
#pragma once

#include <windows.h>

#include "settings/records.h"

namespace lw {

// Edits a copy of `address` modally. True when the user confirmed: `address` then holds the
// edited copy (MailUse untouched). False (cancelled): `address` is unchanged.
bool RunMailAddressDlg(HINSTANCE instance, HWND owner, TargetAddress& address);

}  // namespace lw
