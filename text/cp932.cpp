/*
 * Byte-level helpers for CP932 text that walk a string one character at a time. A lead byte and
 * the byte after it are treated as one unit, so cutting, case mapping and searching never split a
 * double-byte character or act on its trail byte.
 */
#include "text/cp932.h"

namespace lw {

std::size_t PrefixAtCharBoundary(std::string_view text, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        // A lead byte with nothing after it counts as one byte. E.g. "A" then a two-byte character
        // with maxBytes 2: the pair would end at 3 > 2, so the result is 1.
        std::size_t width = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + width > maxBytes) break;
        i += width;
    }
    return i;
}

namespace {
template <typename F>
std::string MapSingleBytes(std::string_view text, F map) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c)) {
            // Trail bytes can fall in the ASCII letter range, so they are skipped rather than
            // mapped.
            ++i;  // skip the trail byte
            continue;
        }
        out[i] = static_cast<char>(map(c));
    }
    return out;
}
}  // namespace

std::string ToUpperSingleByte(std::string_view text) {
    return MapSingleBytes(text, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
}

std::string ToLowerSingleByte(std::string_view text) {
    return MapSingleBytes(text, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::string ua = ToUpperSingleByte(a), ub = ToUpperSingleByte(b);
    return ua.compare(ub) < 0 ? -1 : (ua == ub ? 0 : 1);
}

std::string_view UpToNul(std::string_view text) {
    auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace lw

namespace lw {

std::size_t FindAtCharBoundary(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    for (std::size_t i = 0; i + needle.size() <= text.size();) {
        if (text.compare(i, needle.size(), needle) == 0) return i;
        // Stepping over whole characters means a match is never tried starting at a trail byte.
        i += IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    }
    return std::string_view::npos;
}

}  // namespace lw
