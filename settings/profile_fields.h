// Small helpers the stores share for reading and writing record fields.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "settings/ini_file.h"
#include "text/cp932.h"
#include "text/fixed_text.h"

namespace lw::profile {

// "%s_%02d" and "%s_%02d_%02d".
inline std::string IndexedName(std::string_view prefix, int index) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "_%02d", index);
    return std::string(prefix) + digits;
}
inline std::string IndexedName(std::string_view prefix, int first, int second) {
    return IndexedName(IndexedName(prefix, first), second);
}

// The text without a lead byte that ends it alone: half a character, which no editor
// writes and which would join the byte after it wherever the text is written again.
inline std::string_view WithoutLoneLeadByte(std::string_view text) {
    std::size_t i = 0;
    while (i + 1 < text.size()) i += IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + 1 == text.size() && IsLeadByte(static_cast<unsigned char>(text[i]))) text.remove_suffix(1);
    return text;
}

// A text as a save writes it and a load reads it back: up to a line end or NUL (where the
// writer cuts), whole characters only.
inline std::string_view StoredText(std::string_view text) {
    return WithoutLoneLeadByte(text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3))));
}

// Copies the value into the field only when it is not empty. The read buffer is
// the stores' 260 bytes, or the field's size where that is larger, so a 260-byte
// path comes back whole. (Passwords are read whole instead: their stored bytes are
// not text.)
template <std::size_t N>
void ReadText(const IniFile& doc, std::string_view section, std::string_view key, FixedText<N>& field) {
    std::string value = doc.GetString(section, key, {}, std::max(kProfileBufferSize, N));
    // What is read is what a save writes back and reads again.
    const std::string_view text = StoredText(value);
    if (!text.empty()) field = text;
}

inline bool ReadFlag(const IniFile& doc, std::string_view section, std::string_view key, int fallback) {
    return doc.GetInt(section, key, fallback) != 0;
}

inline void WriteFlag(IniFile& doc, std::string_view section, std::string_view key, bool value) {
    doc.SetInt(section, key, value ? 1 : 0);
}

}  // namespace lw::profile
