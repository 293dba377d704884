// The on/off choice (139) of the plain option rows.
#pragma once

#include <windows.h>

#include <string_view>

namespace lw {

// Shows "あり" and "なし" under the caption (the option row's label). True when confirmed;
// `state` then holds the choice, else it is unchanged.
bool RunChoiceDlg(HINSTANCE instance, HWND owner, bool& state, std::string_view captionCp932);

}  // namespace lw
