// The application registration dialog (141).
#pragma once

#include <windows.h>

#include "settings/records.h"

namespace lw {

// Edits a copy of `block` modally; `selectedIndex` is the application of the option row that
// opened it (Update applies to it until a row is clicked), `accounts` gives the account names.
// True when confirmed: `block` then holds the edited applications, else it is unchanged.
bool RunAppRegisterDlg(HINSTANCE instance, HWND owner, CheckOptions::AppBlock& block, const AccountStore& accounts,
                       int selectedIndex);

}  // namespace lw
