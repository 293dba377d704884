// The charsets that mail headers arrive in, converted to CP932 by our own tables, so that both
// builds show the same bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lw {

struct Charset {
    enum class Kind { Ascii, Utf8, Iso2022Jp, ShiftJis, EucJp, Gb18030, Big5, EucKr, SingleByte };
    Kind kind = Kind::Ascii;
    int table = 0;  // which single-byte table, for Kind::SingleByte
    bool operator==(const Charset&) const = default;
};

// A MIME charset name in any letter case, with the common aliases ("utf8", "x-sjis",
// "ks_c_5601-1987", "latin1", "cp1252", ...); nullopt when it is not one we convert.
std::optional<Charset> CharsetByName(std::string_view name);

// Text in `charset` to CP932. A character that CP932 lacks, or a byte sequence that is no
// character, becomes one "?". The result never ends inside a double-byte character.
std::string ConvertToCp932(std::string_view bytes, Charset charset);

// One JIS X 0208 code (first byte high) to its Shift-JIS code (lead byte high), the
// arithmetic of the C run-time's JIS-to-Shift-JIS conversion: 0 when either byte lies
// outside 0x21..0x7E.
unsigned int JisCodeToShiftJis(unsigned int jis);

// ISO-2022-JP bytes to CP932. ESC $ B / ESC $ @ switch to JIS X 0208, ESC ( B / ESC ( J back
// to single bytes, ESC ( I (or SO until SI) to half-width katakana; the designations of the
// variants (JIS X 0212, JIS X 0213, GB 2312, KS C 5601, ESC N of Latin-1 or Greek) convert what
// CP932 holds. A bare LF becomes CR LF; an unknown escape becomes "?". The text ends at a NUL
// byte, at the end of `bytes`, or at a double-byte code cut short.
std::string JisToShiftJis(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// CP932 text with every lead byte that has no trail byte after it replaced by "?", so that
// nothing appended later can be taken for its second half.
std::string CompleteCp932(std::string_view text);

}  // namespace lw
