// Decoding of mail header values (RFC 2047 encoded words in the common charsets, raw UTF-8
// and Shift-JIS text) to CP932, and the local time stamp of result rows and log lines.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "engine/charsets.h"

namespace lw {

// One whole encoded word, "=?charset[*language]?B|Q?text?=", to CP932. A word that is not
// one, names a charset we do not convert, or carries bad Base64 comes back as it stands.
std::string DecodeEncodedWord(std::string_view word);

// One raw header value (folded lines included) to CP932 text:
// - a line end followed by a blank or tab (a fold) becomes one blank, any other CR LF goes;
// - encoded words are decoded, in B and Q and any letter case; white space between two of them
//   goes, and adjacent words of one charset are joined before conversion, so a character cut
//   across them comes out whole; a malformed word is kept as it stands;
// - the text outside encoded words is converted from UTF-8 when all of it is valid UTF-8 with
//   some non-ASCII byte, and is taken as Shift-JIS otherwise;
// - a decoded NUL byte ends the text of its word.
// The result never ends inside a double-byte character and none of its parts runs into the next.
std::string DecodeHeaderText(std::string_view value);

// "YYYY/MM/DD hh:mm:ss" of a broken-down local time (tm_year counts from 1900, tm_mon
// from 0); the hours and minutes are the five characters from index 11 on.
std::string FormatTimestamp(const std::tm& local);

}  // namespace lw
