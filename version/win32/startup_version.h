// The version check of the start-up, against the maker's server.
#pragma once

#include <windows.h>

#include <string>

namespace lw {

class CheckEngine;

// The program's own comparison code, string 61233.
std::string OwnVersionCode(HINSTANCE instance);

// Runs the check (at most a few seconds when the server cannot be reached) and adds the
// result row "ﾊﾞｰｼﾞｮﾝ" with the sentence or the failure text.
void AddStartupVersionRow(CheckEngine& engine, HINSTANCE instance);

}  // namespace lw
