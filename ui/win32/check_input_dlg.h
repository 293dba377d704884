// The flag-plus-text dialog (140): automatic checking with its interval, or the start-up
// password.
#pragma once

#include <windows.h>

#include <string_view>

#include "settings/records.h"
#include "ui/dialog_rules.h"

namespace lw {

// Runs the dialog from `setup`. True when confirmed: `setup.checked` and `setup.text` (at
// most 511 bytes) then hold the user's values, else `setup` is unchanged.
bool RunCheckInputDlg(HINSTANCE instance, HWND owner, CheckInputSetup& setup);

// The option rows' whole edits, on the working options. Each returns true when the dialog was
// confirmed (also when the value was then refused with the message, owned by `owner`,
// caption "Larkwhistler"); the caller then restarts the automatic-check timer (interval) or
// redraws the row.
bool EditTimerOption(HINSTANCE instance, HWND owner, CheckOptions& options, std::string_view rowLabelCp932);
bool EditStartupPasswordOption(HINSTANCE instance, HWND owner, CheckOptions& options,
                               std::string_view rowLabelCp932);

}  // namespace lw
