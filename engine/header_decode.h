// Decoding of mail header values (ISO-2022-JP "B" encoded words to Shift-JIS) and the
// local time stamp of result rows and log lines.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace lw {

// One JIS X 0208 code (first byte high) to its Shift-JIS code (lead byte high), the
// arithmetic of the C run-time's JIS-to-Shift-JIS conversion: 0 when either byte lies
// outside 0x21..0x7E.
unsigned int JisCodeToShiftJis(unsigned int jis);

// JIS (ISO-2022-JP) bytes to Shift-JIS. ESC $ B / ESC $ @ switch to double-byte codes,
// ESC ( B / ESC ( J back to single bytes; in single-byte text "=" is dropped and a bare
// LF becomes CR LF. The text ends at a NUL byte, at the end of `bytes`, or at a double-byte
// code that does not convert.
std::string JisToShiftJis(std::string_view bytes);

// The payload of one "=?ISO-2022-JP?B?...?=" word: Base64 (an "=" is skipped anywhere, any
// other foreign character ends the data, a trailing partial byte is dropped), cut at the
// first decoded NUL, then JisToShiftJis.
std::string DecodeEncodedWord(std::string_view payload);

// One raw header line to Shift-JIS text: ISO-2022-JP "B" encoded words (marker in any
// letter case) are decoded, a CR LF and the blank after it are dropped, everything else is
// copied byte for byte. A marker without its closing "?=" drops the rest of the value.
std::string DecodeHeaderText(std::string_view value);

// "YYYY/MM/DD hh:mm:ss" of a broken-down local time (tm_year counts from 1900, tm_mon
// from 0); the hours and minutes are the five characters from index 11 on.
std::string FormatTimestamp(const std::tm& local);

}  // namespace lw
