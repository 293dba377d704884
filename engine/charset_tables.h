// Tables of the mail charsets that header decoding converts, written by make_charset_tables.py
// into charset_tables.cpp. A 0 entry is a code that stands for no character CP932 could show.
#pragma once

#include <cstdint>

namespace lw::charset_tables {

// The single-byte charsets, in the generator's order: the code points of bytes 0x80..0xFF,
// 128 entries per charset.
inline constexpr int kSingleByteCount = 27;
extern const std::uint16_t kSingleByteHigh[kSingleByteCount * 128];

// GBK (the two-byte part of GB18030): lead 0x81..0xFE, trail 0x40..0xFE without 0x7F.
extern const std::uint16_t kGbkTwoByte[126 * 190];
// Big5 as Windows reads it: lead 0xA1..0xF9, trail 0x40..0x7E then 0xA1..0xFE.
extern const std::uint16_t kBig5TwoByte[89 * 157];
// KS X 1001 in its EUC-KR form: 94 rows of 94 cells from 0xA1A1.
extern const std::uint16_t kKsX1001[94 * 94];
// GB18030's four-byte codes of the Basic Multilingual Plane: pairs (linear index counted from
// 0x81308130, first code point) that start each run of consecutive code points.
extern const std::uint32_t kGb18030FourByteRanges[412];
// Unicode -> CP932, sorted: code point << 16 | CP932 code (a single byte when below 0x100).
extern const std::uint32_t kUnicodeToCp932[7335];
// JIS X 0212 code << 16 | CP932 code, sorted, for the characters that CP932 also holds.
extern const std::uint32_t kJisX0212ToCp932[281];

}  // namespace lw::charset_tables
