/*
 * Converts header text from the mail charsets into CP932. CharsetByName maps a normalized label to
 * a Charset kind, and ConvertToCp932 dispatches on that kind to one converter per charset family.
 * The converters walk the bytes, pass ASCII through and map multi-byte codes with the generated
 * tables. Some tables map straight to CP932 codes; others go through Unicode and AppendCodePoint's
 * sorted reverse table. A character with no CP932 form, and most malformed input, becomes "?".
 * Shift-JIS output from ISO-2022-JP or Shift-JIS input passes through CompleteCp932, so no lead
 * byte is left without its trail.
 */
#include "engine/charsets.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/charset_tables.h"
#include "engine/header_decode.h"
#include "text/cp932.h"

namespace lw {
namespace {

namespace tables = charset_tables;

using Kind = Charset::Kind;

// Lies above every Unicode code point, so NextUtf8 can use it to mark a malformed sequence.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The CP932 trail byte range, 0x40..0xFC without 0x7F; CompleteCp932 uses it to decide whether a
// lead byte is complete.
bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Lower case without the separators that labels spell in many ways ("Shift_JIS", "shift-jis",
// "ISO_8859-1:1987" all compare as "shiftjis", "iso885911987").
std::string NormalizedLabel(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '-' || c == '_' || c == ' ' || c == '.' || c == ':') continue;
        out += c;
    }
    return out;
}

// Label names must already be in NormalizedLabel's form (lower case, no separators), or they can
// never match.
struct Label {
    std::string_view name;  // normalized
    Charset charset;
};

constexpr Charset SingleByte(int table) { return {Kind::SingleByte, table}; }

// Indexes into kSingleByteHigh, in make_charset_tables.py's order.
enum SingleByteTable {
    kIso8859_1, kIso8859_2, kIso8859_3, kIso8859_4, kIso8859_5, kIso8859_6, kIso8859_7, kIso8859_8,
    kIso8859_9, kIso8859_10, kIso8859_11, kIso8859_13, kIso8859_14, kIso8859_15, kIso8859_16,
    kCp874, kCp1250, kCp1251, kCp1252, kCp1253, kCp1254, kCp1255, kCp1256, kCp1257, kCp1258,
    kKoi8R, kKoi8U,
};
// Ties the enum to the generated table count, so a table added on one side only fails to compile.
static_assert(kKoi8U + 1 == tables::kSingleByteCount);

// Searched linearly by CharsetByName; the first entry whose name equals the normalized label wins.
constexpr Label kLabels[] = {
    {"usascii", {Kind::Ascii}}, {"ascii", {Kind::Ascii}}, {"us", {Kind::Ascii}},
    {"ansix341968", {Kind::Ascii}}, {"iso646us", {Kind::Ascii}}, {"csascii", {Kind::Ascii}},
    {"utf8", {Kind::Utf8}}, {"unicode11utf8", {Kind::Utf8}}, {"xunicode20utf8", {Kind::Utf8}},
    {"iso2022jp", {Kind::Iso2022Jp}}, {"csiso2022jp", {Kind::Iso2022Jp}}, {"iso2022jp1", {Kind::Iso2022Jp}},
    {"iso2022jp2", {Kind::Iso2022Jp}}, {"csiso2022jp2", {Kind::Iso2022Jp}}, {"iso2022jp3", {Kind::Iso2022Jp}},
    {"iso2022jp2004", {Kind::Iso2022Jp}}, {"iso2022jpms", {Kind::Iso2022Jp}}, {"cp50220", {Kind::Iso2022Jp}},
    {"cp50221", {Kind::Iso2022Jp}}, {"cp50222", {Kind::Iso2022Jp}}, {"jis", {Kind::Iso2022Jp}},
    {"shiftjis", {Kind::ShiftJis}}, {"sjis", {Kind::ShiftJis}}, {"xsjis", {Kind::ShiftJis}},
    {"mskanji", {Kind::ShiftJis}}, {"csshiftjis", {Kind::ShiftJis}}, {"windows31j", {Kind::ShiftJis}},
    {"cswindows31j", {Kind::ShiftJis}}, {"cp932", {Kind::ShiftJis}}, {"ms932", {Kind::ShiftJis}},
    {"windows932", {Kind::ShiftJis}}, {"xmscp932", {Kind::ShiftJis}}, {"shiftjis2004", {Kind::ShiftJis}},
    {"eucjp", {Kind::EucJp}}, {"xeucjp", {Kind::EucJp}}, {"eucjpms", {Kind::EucJp}}, {"cp51932", {Kind::EucJp}},
    {"cseucpkdfmtjapanese", {Kind::EucJp}}, {"ujis", {Kind::EucJp}},
    {"gb18030", {Kind::Gb18030}}, {"gbk", {Kind::Gb18030}}, {"xgbk", {Kind::Gb18030}}, {"cp936", {Kind::Gb18030}},
    {"windows936", {Kind::Gb18030}}, {"gb2312", {Kind::Gb18030}}, {"csgb2312", {Kind::Gb18030}},
    {"euccn", {Kind::Gb18030}}, {"xeuccn", {Kind::Gb18030}}, {"chinese", {Kind::Gb18030}},
    {"big5", {Kind::Big5}}, {"csbig5", {Kind::Big5}}, {"xxbig5", {Kind::Big5}}, {"cp950", {Kind::Big5}},
    {"big5hkscs", {Kind::Big5}}, {"windows950", {Kind::Big5}},
    {"euckr", {Kind::EucKr}}, {"cseuckr", {Kind::EucKr}}, {"ksc56011987", {Kind::EucKr}}, {"ksc5601", {Kind::EucKr}},
    {"cp949", {Kind::EucKr}}, {"uhc", {Kind::EucKr}}, {"windows949", {Kind::EucKr}}, {"korean", {Kind::EucKr}},
    {"iso88591", SingleByte(kIso8859_1)}, {"latin1", SingleByte(kIso8859_1)}, {"l1", SingleByte(kIso8859_1)},
    {"iso88592", SingleByte(kIso8859_2)}, {"latin2", SingleByte(kIso8859_2)},
    {"iso88593", SingleByte(kIso8859_3)}, {"iso88594", SingleByte(kIso8859_4)},
    {"iso88595", SingleByte(kIso8859_5)}, {"cyrillic", SingleByte(kIso8859_5)},
    {"iso88596", SingleByte(kIso8859_6)}, {"iso88597", SingleByte(kIso8859_7)}, {"greek", SingleByte(kIso8859_7)},
    {"iso88598", SingleByte(kIso8859_8)}, {"iso88598i", SingleByte(kIso8859_8)},
    {"iso88599", SingleByte(kIso8859_9)}, {"latin5", SingleByte(kIso8859_9)},
    {"iso885910", SingleByte(kIso8859_10)}, {"iso885911", SingleByte(kIso8859_11)}, {"tis620", SingleByte(kIso8859_11)},
    {"iso885913", SingleByte(kIso8859_13)}, {"iso885914", SingleByte(kIso8859_14)},
    {"iso885915", SingleByte(kIso8859_15)}, {"latin9", SingleByte(kIso8859_15)},
    {"iso885916", SingleByte(kIso8859_16)},
    {"windows874", SingleByte(kCp874)}, {"cp874", SingleByte(kCp874)},
    {"windows1250", SingleByte(kCp1250)}, {"cp1250", SingleByte(kCp1250)},
    {"windows1251", SingleByte(kCp1251)}, {"cp1251", SingleByte(kCp1251)},
    {"windows1252", SingleByte(kCp1252)}, {"cp1252", SingleByte(kCp1252)},
    {"windows1253", SingleByte(kCp1253)}, {"cp1253", SingleByte(kCp1253)},
    {"windows1254", SingleByte(kCp1254)}, {"cp1254", SingleByte(kCp1254)},
    {"windows1255", SingleByte(kCp1255)}, {"cp1255", SingleByte(kCp1255)},
    {"windows1256", SingleByte(kCp1256)}, {"cp1256", SingleByte(kCp1256)},
    {"windows1257", SingleByte(kCp1257)}, {"cp1257", SingleByte(kCp1257)},
    {"windows1258", SingleByte(kCp1258)}, {"cp1258", SingleByte(kCp1258)},
    {"koi8r", SingleByte(kKoi8R)}, {"cskoi8r", SingleByte(kKoi8R)}, {"koi8u", SingleByte(kKoi8U)},
};

// Characters that only steer how their neighbours show (variation selectors, joiners, the
// byte-order mark, tags): alone they would each become a "?" after a character that is one.
bool IsInvisibleFormat(char32_t cp) {
    return (cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF ||
           cp == 0xE0001 || (cp >= 0xE0020 && cp <= 0xE007F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Codes above 0xFF are written as two bytes, lead byte first; smaller codes are written as a
// single byte.
void AppendCp932Code(std::string& out, unsigned int code) {
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

// One code point in CP932 ("?" when it has none).
void AppendCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
    // These map one to one onto the single bytes 0xA1..0xDF, so 0xFF61 becomes 0xA1.
    if (cp >= 0xFF61 && cp <= 0xFF9F) {  // half-width katakana
        out += static_cast<char>(cp - 0xFF61 + 0xA1);
        return;
    }
    // There are 188 trail bytes per lead byte from 0xF0, skipping 0x7F. For example, 0xE000
    // becomes 0xF040, 0xE03F becomes 0xF080, 0xE0BC becomes 0xF140, and the last code, 0xE757,
    // becomes 0xF9FC.
    if (cp >= 0xE000 && cp <= 0xE757) {  // the user-defined area, as Windows maps it
        const unsigned int index = cp - 0xE000;
        const unsigned int trail = index % 188;
        AppendCp932Code(out, (0xF0 + index / 188) << 8 | (trail + (trail < 0x3F ? 0x40 : 0x41)));
        return;
    }
    // Checked before the table, so supplementary format characters such as tags are dropped rather
    // than turned into "?".
    if (IsInvisibleFormat(cp)) return;
    // Table entries hold the code point in their high 16 bits. The lower_bound with a zero low
    // half finds the first entry for that code point.
    const std::uint32_t key = static_cast<std::uint32_t>(cp) << 16;
    const auto* begin = std::begin(tables::kUnicodeToCp932);
    const auto* end = std::end(tables::kUnicodeToCp932);
    const auto* found = std::lower_bound(begin, end, key);
    // Code points above 0xFFFF never match, since the table keys hold only 16 bits, so they become
    // "?".
    if (cp <= 0xFFFF && found != end && (*found >> 16) == cp)
        AppendCp932Code(out, *found & 0xFFFF);
    else
        out += '?';
}

// A 0 entry in a generated table means the code has no character CP932 could show. Nonzero entries
// may still become "?" inside AppendCodePoint.
void AppendTableEntry(std::string& out, std::uint16_t cp) {
    if (cp == 0)
        out += '?';
    else
        AppendCodePoint(out, cp);
}

// Length of the UTF-8 sequence at `i`, and its code point; on a malformed sequence the length
// of its longest valid-looking start (at least 1) and kNoCharacter.
std::size_t NextUtf8(std::string_view bytes, std::size_t i, char32_t& cp) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = at(i);
    cp = kNoCharacter;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t length;
    // The second-byte limits reject overlong forms (0xE0, 0xF0), UTF-16 surrogates (0xED) and
    // values above 0x10FFFF (0xF4).
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    // Keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    char32_t value = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        // On a cut or bad continuation byte, only the bytes read so far are consumed, so the
        // offending byte is examined again as a new start. For example, E3 81 41 gives "?" and
        // then "A".
        if (i + k >= bytes.size()) return k;
        const unsigned char next = at(i + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return k;
        value = value << 6 | (next & 0x3F);
    }
    cp = value;
    return length;
}

// Each malformed sequence becomes one "?", and every valid code point goes through
// AppendCodePoint.
std::string Utf8ToCp932Text(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        i += NextUtf8(bytes, i, cp);
        if (cp == kNoCharacter)
            out += '?';
        else
            AppendCodePoint(out, cp);
    }
    return out;
}

// Single-byte katakana after 0x8E is already the CP932 byte. JIS X 0212 codes after 0x8F are
// looked up in their own table. Two graphic bytes form a JIS X 0208 code. Any other byte above
// 0x7F becomes "?" and only that one byte is consumed.
std::string EucJpToCp932(std::string_view bytes) {
    const auto at = [&](std::size_t k) -> unsigned char { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0; };
    const auto isGraphic = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (c == 0x8E && at(i + 1) >= 0xA1 && at(i + 1) <= 0xDF) {  // half-width katakana
            out += static_cast<char>(at(i + 1));
            i += 2;
        } else if (c == 0x8F && isGraphic(at(i + 1)) && isGraphic(at(i + 2))) {  // JIS X 0212
            // Strips the high bits to form the JIS code. Placing it in the high 16 bits lets
            // lower_bound find the first entry for that code.
            const std::uint32_t key = static_cast<std::uint32_t>((at(i + 1) & 0x7F) << 8 | (at(i + 2) & 0x7F)) << 16;
            const auto* end = std::end(tables::kJisX0212ToCp932);
            const auto* found = std::lower_bound(std::begin(tables::kJisX0212ToCp932), end, key);
            if (found != end && (*found & 0xFFFF0000) == key)
                AppendCp932Code(out, *found & 0xFFFF);
            else
                out += '?';
            i += 3;
        } else if (isGraphic(c) && isGraphic(at(i + 1))) {
            AppendCp932Code(out, JisCodeToShiftJis(static_cast<unsigned int>((c & 0x7F) << 8 | (at(i + 1) & 0x7F))));
            i += 2;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

// There are 190 trails per lead: 0x40..0xFE is 191 values minus 0x7F. Trails above 0x7F shift down
// by one, so 0x80 lands at column 0x3F. Codes outside the range return 0, which callers turn into
// "?".
std::uint16_t GbkCell(unsigned char lead, unsigned char trail) {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE || trail == 0x7F) return 0;
    return tables::kGbkTwoByte[(lead - 0x81) * 190 + (trail - 0x40) - (trail > 0x7F ? 1 : 0)];
}

// Returns 0 outside the 94 by 94 grid, so the EUC-KR extension codes fall to "?".
std::uint16_t KsX1001Cell(unsigned char row, unsigned char cell) {
    if (row < 0xA1 || row > 0xFE || cell < 0xA1 || cell > 0xFE) return 0;
    return tables::kKsX1001[(row - 0xA1) * 94 + (cell - 0xA1)];
}

std::string Gb18030ToCp932(std::string_view bytes) {
    const auto at = [&](std::size_t k) -> unsigned char { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0; };
    const auto isDigit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0x81 && c <= 0xFE && isDigit(at(i + 1)) && at(i + 2) >= 0x81 && at(i + 2) <= 0xFE && isDigit(at(i + 3))) {
            // Each position is a mixed-radix digit (10, 126, 10). For example, 81 30 81 30 gives 0
            // and 81 30 81 31 gives 1.
            const std::uint32_t linear = (((c - 0x81u) * 10 + (at(i + 1) - 0x30u)) * 126 + (at(i + 2) - 0x81u)) * 10 + (at(i + 3) - 0x30u);
            constexpr std::uint32_t kBmpCount = 39420, kSupplementaryStart = 189000;  // 0x90308130
            if (linear < kBmpCount) {
                // The last run that starts at or before `linear` (the first starts at 0).
                const auto& ranges = tables::kGb18030FourByteRanges;
                // Binary search over the runs, keeping ranges[2*low] <= linear. Since the first
                // run starts at 0, low always ends on the run that holds linear.
                std::size_t low = 0, high = std::size(ranges) / 2;
                while (high - low > 1) {
                    const std::size_t middle = (low + high) / 2;
                    (ranges[2 * middle] <= linear ? low : high) = middle;
                }
                // The run's first code point plus the offset into the run.
                AppendCodePoint(out, static_cast<char32_t>(ranges[2 * low + 1] + (linear - ranges[2 * low])));
            } else if (linear >= kSupplementaryStart && linear - kSupplementaryStart <= 0xFFFFF) {
                AppendCodePoint(out, static_cast<char32_t>(0x10000 + (linear - kSupplementaryStart)));
            } else {
                out += '?';
            }
            i += 4;
        } else if (c >= 0x81 && c <= 0xFE && at(i + 1) >= 0x40 && at(i + 1) <= 0xFE && at(i + 1) != 0x7F) {
            AppendTableEntry(out, GbkCell(c, at(i + 1)));
            i += 2;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

std::string Big5ToCp932(std::string_view bytes) {
    const auto at = [&](std::size_t k) -> unsigned char { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0; };
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        // next reads as 0 past the end, so a lead byte at the end of the text falls to "?".
        const unsigned char c = at(i), next = at(i + 1);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0x81 && c <= 0xFE && ((next >= 0x40 && next <= 0x7E) || (next >= 0xA1 && next <= 0xFE))) {
            // Outside the tabled lead bytes lie the user-defined and Hong Kong additions.
            if (c >= 0xA1 && c <= 0xF9)
                AppendTableEntry(out, tables::kBig5TwoByte[(c - 0xA1) * 157 + (next <= 0x7E ? next - 0x40 : next - 0xA1 + 63)]);
            else
                out += '?';
            // Codes with untabled lead bytes still consume both bytes, so their trail byte is not
            // misread as ASCII.
            i += 2;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

// EUC-KR with the extension Windows labels "ks_c_5601-1987": every two-byte code outside
// KS X 1001 is a Hangul syllable, which CP932 lacks.
std::string EucKrToCp932(std::string_view bytes) {
    const auto at = [&](std::size_t k) -> unsigned char { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0; };
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = at(i), next = at(i + 1);
        // The extension's trail bytes, which form a superset of KS X 1001's 0xA1..0xFE.
        const bool extensionTrail = (next >= 0x41 && next <= 0x5A) || (next >= 0x61 && next <= 0x7A) || (next >= 0x81 && next <= 0xFE);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0x81 && c <= 0xFE && extensionTrail) {
            AppendTableEntry(out, KsX1001Cell(c, next));
            i += 2;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

// Each byte from 0x80 up indexes the charset's 128-entry block: table * 128 + (byte - 0x80).
std::string SingleByteToCp932(std::string_view bytes, int table) {
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
            AppendTableEntry(out, tables::kSingleByteHigh[table * 128 + (c - 0x80)]);
    }
    return out;
}

// The output keeps the input's length: each byte from 0x80 up becomes one "?".
std::string AsciiToCp932(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return out;
}

// What the ISO-2022-JP escape sequences designate (RFC 1468, with the additions of its
// variants: JIS X 0201 katakana, JIS X 0212 and 0213, and RFC 1554's GB 2312 and KS C 5601).
enum class JisSet { Ascii, Kanji, Jis0213Plane1, Jis0213Plane2, Jis0212, Gb2312, Ksc5601, Katakana };

struct JisEscape {
    std::string_view sequence;  // after the ESC
    JisSet set;
};

// Each entry is compared with the bytes after ESC, and a match selects the set until the next
// escape.
constexpr JisEscape kJisEscapes[] = {
    {"(B", JisSet::Ascii},          {"(J", JisSet::Ascii},          {"(H", JisSet::Ascii},
    {"(I", JisSet::Katakana},       {"$@", JisSet::Kanji},          {"$B", JisSet::Kanji},
    {"$(B", JisSet::Kanji},         {"$(@", JisSet::Kanji},         {"$(O", JisSet::Jis0213Plane1},
    {"$(Q", JisSet::Jis0213Plane1}, {"$(P", JisSet::Jis0213Plane2}, {"$(D", JisSet::Jis0212},
    {"$A", JisSet::Gb2312},         {"$(A", JisSet::Gb2312},        {"$(C", JisSet::Ksc5601},
};

// JIS X 0213 plane 1 is JIS X 0208 with cells added; the rows that are all additions (NEC's
// row 13 aside, which CP932 holds) have no CP932 form.
bool Jis0213RowInCp932(unsigned int row) {
    // For example, row 0x29 gives false and its cells become "?", while row 0x30 goes through
    // JisCodeToShiftJis like JIS X 0208.
    return (row >= 0x21 && row <= 0x28) || row == 0x2D || (row >= 0x30 && row <= 0x74);
}

}  // namespace

// For example, 0x2121 (odd row) gives 0x8140, and 0x2422 (even row) gives 0x82A0. Codes outside
// 0x21..0x7E in either byte return 0.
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
    // Two rows share a lead byte, starting at 0x81.
    high = ((high - 0x21) >> 1) + 0x81;
    // Lead bytes skip the 0xA0..0xDF gap; row 0x5F would give 0xA0 and moves to 0xE0.
    if (high > 0x9F) high += 0x40;
    return high << 8 | low;
}

// The current set and the SO state carry over from one byte to the next until an escape or SO/SI
// changes them. The text starts in ASCII with SO off.
std::string JisToShiftJis(std::string_view bytes) {
    constexpr unsigned char kEsc = 0x1B, kShiftOut = 0x0E, kShiftIn = 0x0F;
    const std::size_t n = bytes.size();
    // Past the end reads as the terminating NUL, so a cut escape sequence or a lone
    // first byte of a double-byte code never reads beyond the text.
    auto at = [&](std::size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(bytes[k]) : 0; };

    std::string out;
    out.reserve(n);
    JisSet set = JisSet::Ascii;
    bool shiftedOut = false;     // SO: JIS X 0201 katakana until SI
    int singleShiftTable = -1;   // ESC . A / ESC . F: what ESC N takes its one character from
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = at(i);
        if (c == kEsc) {
            const JisEscape* escape = nullptr;
            for (const JisEscape& known : kJisEscapes)
                if (bytes.substr(i + 1, known.sequence.size()) == known.sequence) escape = &known;
            if (escape != nullptr) {
                set = escape->set;
                i += 1 + escape->sequence.size();
            } else if (at(i + 1) == '&' && at(i + 2) == '@') {  // announces JIS X 0208-1990: same codes
                i += 3;
            } else if (at(i + 1) == ')' && at(i + 2) == 'I') {  // katakana for SO, which always means it
                i += 3;
            } else if (at(i + 1) == '.' && (at(i + 2) == 'A' || at(i + 2) == 'F')) {
                // Designates ISO-8859-1 or ISO-8859-7 as the table for later single shifts; it
                // does not change the current set.
                singleShiftTable = at(i + 2) == 'A' ? kIso8859_1 : kIso8859_7;
                i += 3;
            } else if (at(i + 1) == 'N' && singleShiftTable >= 0 && at(i + 2) >= 0x20 && at(i + 2) <= 0x7F) {
                AppendTableEntry(out, tables::kSingleByteHigh[singleShiftTable * 128 + (at(i + 2) & 0x7F)]);
                i += 3;
            } else {
                // Only the ESC byte is consumed; the bytes after it are read in the current set.
                out += '?';  // an escape we do not know: never a raw ESC in the text
                ++i;
            }
        } else if (c == kShiftOut || c == kShiftIn) {
            shiftedOut = c == kShiftOut;
            ++i;
        } else if ((shiftedOut || set == JisSet::Katakana) && c >= 0x21 && c <= 0x5F) {
            out += static_cast<char>(c + 0x80);
            ++i;
        } else if (set != JisSet::Ascii && set != JisSet::Katakana && !shiftedOut && c >= 0x21 && c <= 0x7E) {
            const unsigned char second = at(i + 1);
            const unsigned int code = c << 8 | second;
            // The code is checked before any byte is written or consumed, so a cut code adds
            // nothing.
            if (second < 0x21 || second > 0x7E) break;  // a code cut short ends the text
            switch (set) {
                case JisSet::Kanji: AppendCp932Code(out, JisCodeToShiftJis(code)); break;
                case JisSet::Jis0213Plane1:
                    if (Jis0213RowInCp932(c))
                        AppendCp932Code(out, JisCodeToShiftJis(code));
                    else
                        out += '?';
                    break;
                case JisSet::Jis0212: {
                    const auto* end = std::end(tables::kJisX0212ToCp932);
                    const auto* found = std::lower_bound(std::begin(tables::kJisX0212ToCp932), end, code << 16);
                    if (found != end && (*found >> 16) == code)
                        AppendCp932Code(out, *found & 0xFFFF);
                    else
                        out += '?';
                    break;
                }
                // GB 2312 and KS C 5601 are sent in 7-bit form; setting the high bits gives the
                // EUC form their tables are indexed by.
                case JisSet::Gb2312: AppendTableEntry(out, GbkCell(c | 0x80, second | 0x80)); break;
                case JisSet::Ksc5601: AppendTableEntry(out, KsX1001Cell(c | 0x80, second | 0x80)); break;
                default: out += '?'; break;
            }
            i += 2;
        } else {
            // A NUL byte, or at() reading past the end, ends the text.
            if (c == 0) break;
            // A bare LF becomes CRLF; an LF already preceded by CR is kept as it is.
            if (c == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                out += "\r\n";
            else
                out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

// Unknown or empty labels return nullopt.
std::optional<Charset> CharsetByName(std::string_view name) {
    const std::string label = NormalizedLabel(name);
    for (const Label& known : kLabels)
        if (known.name == label) return known.charset;
    return std::nullopt;
}

// Empty input counts as valid. Any sequence that NextUtf8 marks with kNoCharacter makes the whole
// text invalid.
bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        i += NextUtf8(bytes, i, cp);
        if (cp == kNoCharacter) return false;
    }
    return true;
}

// A lead byte, as IsLeadByte decides, is kept only with a following valid trail byte. Otherwise it
// becomes "?" and the next byte is read on its own.
std::string CompleteCp932(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsLeadByte(c)) {
            out += text[i];
        } else if (i + 1 < text.size() && IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            out += text.substr(i, 2);
            ++i;
        } else {
            out += '?';
        }
    }
    return out;
}

std::string ConvertToCp932(std::string_view bytes, Charset charset) {
    switch (charset.kind) {
        case Kind::Ascii: return AsciiToCp932(bytes);
        case Kind::Utf8: return Utf8ToCp932Text(bytes);
        // The JIS output can still end in a lone lead byte or hold bytes that are not CP932, hence
        // the final pass.
        case Kind::Iso2022Jp: return CompleteCp932(JisToShiftJis(bytes));
        case Kind::ShiftJis: return CompleteCp932(bytes);
        case Kind::EucJp: return EucJpToCp932(bytes);
        case Kind::Gb18030: return Gb18030ToCp932(bytes);
        case Kind::Big5: return Big5ToCp932(bytes);
        case Kind::EucKr: return EucKrToCp932(bytes);
        case Kind::SingleByte: return SingleByteToCp932(bytes, charset.table);
    }
    // Reached only for a kind value outside the enumerators; the bytes are then treated as CP932.
    return CompleteCp932(bytes);
}

}  // namespace lw
