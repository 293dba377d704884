#include "engine/header_decode.h"

#include <cstdint>
#include <cstdio>

namespace lw {
namespace {

constexpr std::string_view kMarker = "=?ISO-2022-JP?B?";

constexpr unsigned char kEsc = 0x1B;

// Every byte of the marker is ASCII, so no byte it is compared with can be the trail
// byte of a double-byte character: a plain ASCII case fold matches the marker exactly
// where a multibyte-aware upper-case copy of the value would.
bool MarkerAt(std::string_view value, std::size_t i) {
    if (value.size() - i < kMarker.size()) return false;
    for (std::size_t k = 0; k < kMarker.size(); ++k) {
        char c = value[i + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kMarker[k]) return false;
    }
    return true;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

unsigned int JisCodeToShiftJis(unsigned int jis) {
    unsigned int high = jis >> 8;
    unsigned int low = jis & 0xFF;
    if (high < 0x21 || high > 0x7E || low < 0x21 || low > 0x7E) return 0;
    // Two JIS rows share one Shift-JIS lead byte: odd rows take the trail bytes
    // 0x40..0x9E (skipping 0x7F), even rows 0x9F..0xFC.
    if (high & 1)
        low += low < 0x60 ? 0x1F : 0x20;
    else
        low += 0x7E;
    high = ((high - 0x21) >> 1) + 0x81;
    if (high > 0x9F) high += 0x40;
    return high << 8 | low;
}

std::string JisToShiftJis(std::string_view bytes) {
    const std::size_t n = bytes.size();
    // Past the end reads as the terminating NUL, so a cut escape sequence or a lone
    // first byte of a double-byte code never reads beyond the text.
    auto at = [&](std::size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(bytes[k]) : 0; };

    std::string out;
    out.reserve(n);
    bool doubleByte = false;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = at(i);
        if (c == kEsc && at(i + 1) == '$' && (at(i + 2) == 'B' || at(i + 2) == '@')) {
            doubleByte = true;
            i += 3;
        } else if (c == kEsc && at(i + 1) == '(' && (at(i + 2) == 'B' || at(i + 2) == 'J')) {
            doubleByte = false;
            i += 3;
        } else if (doubleByte && c >= 0x21 && c <= 0x7E) {
            const unsigned int sjis = JisCodeToShiftJis(c << 8 | at(i + 1));
            if (sjis == 0) break;
            out += static_cast<char>(sjis >> 8);
            out += static_cast<char>(sjis & 0xFF);
            i += 2;
        } else {
            if (c == 0) break;
            if (c == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                out += "\r\n";
            else if (c != '=')
                out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

std::string DecodeEncodedWord(std::string_view payload) {
    std::string bytes;
    bytes.reserve(payload.size() * 3 / 4);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : payload) {
        if (c == '=') continue;
        const int value = Base64Value(c);
        if (value < 0) break;
        bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFF;  // never more than 12 bits pending
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            const char byte = static_cast<char>(bits >> bitCount & 0xFF);
            if (byte == '\0') break;
            bytes += byte;
        }
    }
    return JisToShiftJis(bytes);
}

std::string DecodeHeaderText(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        if (MarkerAt(value, i)) {
            const std::size_t close = value.find("?=", i);
            if (close == std::string_view::npos) break;
            // "?=" may overlap the marker's own final "?": then the payload is empty.
            const std::size_t start = i + kMarker.size();
            out += DecodeEncodedWord(value.substr(start, close > start ? close - start : 0));
            i = close + 2;
        } else if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            i += 3;  // the line end of a folded header and the blank that starts its next line
        } else {
            out += value[i];
            ++i;
        }
    }
    return out;
}

std::string FormatTimestamp(const std::tm& local) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04lld/%02lld/%02d %02d:%02d:%02d", local.tm_year + 1900LL,
                  local.tm_mon + 1LL, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

}  // namespace lw
