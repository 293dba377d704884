#include "engine/header_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace lw {
namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An "=" is skipped wherever it stands and a trailing partial byte is dropped, as mailers
// pad and cut carelessly; any other foreign character makes the payload bad.
std::optional<std::string> DecodeBase64(std::string_view payload) {
    std::string bytes;
    bytes.reserve(payload.size() * 3 / 4);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : payload) {
        if (c == '=') continue;
        const int value = Base64Value(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFF;  // never more than 12 bits pending
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>(bits >> bitCount & 0xFF);
        }
    }
    return bytes;
}

// An "=" without two hex digits after it is kept as it stands.
std::string DecodeQ(std::string_view payload) {
    std::string bytes;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=' && i + 2 < payload.size() && HexValue(payload[i + 1]) >= 0 && HexValue(payload[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(payload[i + 1]) << 4 | HexValue(payload[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

bool IsWordChar(char c) { return c > ' ' && c < 0x7F && c != '?'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct EncodedWord {
    std::size_t length = 0;         // of the whole word, markers included
    std::optional<Charset> charset;  // nullopt: not one we decode
    std::optional<std::string> bytes;  // nullopt: bad Base64
};

// The encoded word at `i` by its syntax (RFC 2047: no blank or "?" inside its parts), or
// nullopt when none starts there.
std::optional<EncodedWord> EncodedWordAt(std::string_view text, std::size_t i) {
    if (text.substr(i, 2) != "=?") return std::nullopt;
    std::size_t k = i + 2;
    const std::size_t charsetStart = k;
    while (k < text.size() && IsWordChar(text[k])) ++k;
    if (k == charsetStart || k + 2 >= text.size() || text[k] != '?' || text[k + 2] != '?') return std::nullopt;
    std::string_view charset = text.substr(charsetStart, k - charsetStart);
    charset = charset.substr(0, charset.find('*'));  // RFC 2231's language suffix
    const char encoding = text[k + 1];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q') return std::nullopt;
    const std::size_t payloadStart = k + 3;
    k = payloadStart;
    while (k < text.size() && IsWordChar(text[k])) ++k;
    if (text.substr(k, 2) != "?=") return std::nullopt;

    EncodedWord word;
    word.length = k + 2 - i;
    word.charset = CharsetByName(charset);
    const std::string_view payload = text.substr(payloadStart, k - payloadStart);
    word.bytes = encoding == 'B' || encoding == 'b' ? DecodeBase64(payload) : DecodeQ(payload);
    if (word.bytes) word.bytes->resize(std::min(word.bytes->size(), word.bytes->find('\0')));
    return word;
}

std::string Unfold(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            if (i + 2 < value.size() && IsBlank(value[i + 2])) {
                out += ' ';
                ++i;
            }
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

struct Piece {
    bool encoded = false;
    Charset charset;
    std::string bytes;  // decoded bytes of the words, or the plain text
};

}  // namespace

std::string DecodeEncodedWord(std::string_view word) {
    const auto parsed = EncodedWordAt(word, 0);
    if (!parsed || parsed->length != word.size() || !parsed->charset || !parsed->bytes) return std::string(word);
    return ConvertToCp932(*parsed->bytes, *parsed->charset);
}

std::string DecodeHeaderText(std::string_view value) {
    const std::string text = Unfold(value);
    std::vector<Piece> pieces;
    std::size_t plainStart = 0;
    const auto endPlain = [&](std::size_t end) {
        if (end > plainStart) pieces.push_back({false, {}, text.substr(plainStart, end - plainStart)});
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto word = text[i] == '=' ? EncodedWordAt(text, i) : std::nullopt;
        if (!word) {
            ++i;
            continue;
        }
        if (word->charset && word->bytes) {
            endPlain(i);
            const bool onlyBlanksSinceWord = pieces.size() >= 2 && !pieces.back().encoded && pieces[pieces.size() - 2].encoded &&
                                             pieces.back().bytes.find_first_not_of(" \t") == std::string::npos;
            if (onlyBlanksSinceWord) pieces.pop_back();  // RFC 2047 6.2: blanks between words go
            if (!pieces.empty() && pieces.back().encoded && pieces.back().charset == *word->charset)
                pieces.back().bytes += *word->bytes;  // one run, so a character cut across words joins
            else
                pieces.push_back({true, *word->charset, *word->bytes});
            plainStart = i + word->length;
        }
        i += word->length;  // a word we cannot decode stays in the plain text as it stands
    }
    endPlain(text.size());

    bool anyHighByte = false, allUtf8 = true;
    for (const Piece& piece : pieces) {
        if (piece.encoded) continue;
        for (char c : piece.bytes) anyHighByte = anyHighByte || static_cast<unsigned char>(c) >= 0x80;
        allUtf8 = allUtf8 && IsValidUtf8(piece.bytes);
    }
    const Charset plain = anyHighByte && allUtf8 ? Charset{Charset::Kind::Utf8} : Charset{Charset::Kind::ShiftJis};
    std::string out;
    out.reserve(text.size());
    for (const Piece& piece : pieces) out += ConvertToCp932(piece.bytes, piece.encoded ? piece.charset : plain);
    return out;
}

std::string FormatTimestamp(const std::tm& local) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04lld/%02lld/%02d %02d:%02d:%02d", local.tm_year + 1900LL,
                  local.tm_mon + 1LL, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

}  // namespace lw
