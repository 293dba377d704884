// Helpers for Shift-JIS (code page 932) byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lw {

// True for the first byte of a double-byte CP932 character.
constexpr bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length of the longest prefix of `text` of at most `maxBytes` bytes that does not
// end in the middle of a double-byte character.
std::size_t PrefixAtCharBoundary(std::string_view text, std::size_t maxBytes);

// Upper- or lower-cases the single-byte ASCII letters only; trail bytes of
// double-byte characters are left alone even where they look like letters.
std::string ToUpperSingleByte(std::string_view text);
std::string ToLowerSingleByte(std::string_view text);

// Case-insensitive compare of single-byte letters, multibyte-aware; 0 when equal.
int CompareNoCase(std::string_view a, std::string_view b);

// Text up to its first NUL byte (a C string held in a string_view or buffer).
std::string_view UpToNul(std::string_view text);

}  // namespace lw

namespace lw {

// Position of the first occurrence of `needle` in `text` that starts on a character
// boundary (a match inside a double-byte character does not count); npos when none.
std::size_t FindAtCharBoundary(std::string_view text, std::string_view needle);

}  // namespace lw
