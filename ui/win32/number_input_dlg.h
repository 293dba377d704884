// The seconds prompt (162) of the time-out and the result display time.
#pragma once

#include <windows.h>

#include "ui/dialog_rules.h"

namespace lw {

// Asks for a number of seconds 30..999 with the prompt's caption and label. True when the
// user confirmed; `seconds` then holds the typed number, else it is unchanged.
bool RunNumberInputDlg(HINSTANCE instance, HWND owner, int& seconds, const SecondsPrompt& prompt);

// The option row's whole edit: prompts with `field`'s value, then stores the answer or, for a
// value outside 30..999 (also after Cancel), the prompt's fallback. True when confirmed.
bool EditSecondsOption(HINSTANCE instance, HWND owner, std::int32_t& field, const SecondsPrompt& prompt);

}  // namespace lw
