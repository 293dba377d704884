#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

#include "engine/header_decode.h"
#include "text/cp932.h"

namespace lw {
namespace {

TEST(JisCode, ConvertsWithRunTimeArithmeticAndRejectsBytesOutOfRange) {
    struct Case {
        unsigned int jis;
        unsigned int sjis;
    };
    const Case cases[] = {
        {0x2121, 0x8140},  // ideographic space
        {0x244B, 0x82C9},  // hiragana ni
        {0x215F, 0x817E},  // odd row: last trail byte below 0x7F
        {0x2160, 0x8180},  // odd row: 0x7F is skipped
        {0x2221, 0x819F},  // even row
        {0x3021, 0x889F},  // first kanji
        {0x5E7E, 0x9FFC},  // last lead byte below the gap
        {0x5F21, 0xE040},  // first lead byte above the gap
        {0x7E7E, 0xEFFC},
        {0x2021, 0},
        {0x7F21, 0},
        {0x2120, 0},
        {0x217F, 0},
        {0x24A1, 0},
        {0, 0},
        {0x12121, 0},  // more than two bytes
    };
    for (const auto& c : cases) EXPECT_EQ(JisCodeToShiftJis(c.jis), c.sjis) << std::hex << c.jis;
}

TEST(JisCode, EveryValidCodeGivesADistinctDoubleByteCharacter) {
    std::set<unsigned int> seen;
    for (unsigned int high = 0x21; high <= 0x7E; ++high) {
        for (unsigned int low = 0x21; low <= 0x7E; ++low) {
            const unsigned int sjis = JisCodeToShiftJis(high << 8 | low);
            const unsigned int lead = sjis >> 8, trail = sjis & 0xFF;
            ASSERT_TRUE(IsLeadByte(static_cast<unsigned char>(lead))) << std::hex << (high << 8 | low);
            ASSERT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F) << std::hex << (high << 8 | low);
            seen.insert(sjis);
        }
    }
    EXPECT_EQ(seen.size(), 94u * 94u);
}

TEST(JisToShiftJis, ModesLineFeedsAndEqualsSigns) {
    struct Case {
        const char* name;
        std::string jis;
        std::string expected;
    };
    const Case cases[] = {
        {"ESC $ B to ESC ( B", "\x1B$B$K$[$s\x1B(B", "\x82\xC9\x82\xD9\x82\xF1"},
        {"ESC $ @ and ESC ( J", "a\x1B$@$K\x1B(Jb", "aにb"},
        {"unterminated double-byte text ends cleanly", "\x1B$B$K$[", "にほ"},
        {"bare LF becomes CR LF", "a\nb", "a\r\nb"},
        {"LF as the first byte", "\nb", "\r\nb"},
        {"CR LF stays", "a\r\nb", "a\r\nb"},
        {"equals signs are dropped", "a=b==", "ab"},
        {"high bytes are copied", "\xB1\xB2", "\xB1\xB2"},
        {"a NUL byte ends the text", std::string("ab\0cd", 5), "ab"},
        {"a code the conversion rejects ends the text", "\x1B$B$K$\x7F$K", "に"},
        {"byte outside the code range in double-byte mode is copied", "\x1B$B$K $K", "に に"},
        {"other escape sequences are ordinary bytes", "\x1B(I1", "\x1B(I1"},
        {"escape sequence cut at the end", "ab\x1B$", "ab\x1B$"},
        {"first byte of a code at the very end", "\x1B$B$K$", "に"},
    };
    for (const auto& c : cases) EXPECT_EQ(JisToShiftJis(c.jis), c.expected) << c.name;
}

TEST(DecodeEncodedWord, Base64Rules) {
    struct Case {
        const char* name;
        std::string payload;
        std::string expected;
    };
    const Case cases[] = {
        {"hiragana", "GyRCJEskWyRzGyhC", "にほん"},
        {"kanji and katakana", "GyRCRnxLXDhsJUYlLSU5JUgbKEI=", "日本語テキスト"},
        {"equals sign in the decoded text is dropped", "QT1C", "AB"},
        {"equals signs anywhere in the payload are skipped", "Q=U=J=D", "ABC"},
        {"cut in the middle of a quantum keeps whole bytes", "QUJDRA", "ABCD"},
        {"cut after one character of a quantum", "QUJDR", "ABC"},
        {"a foreign character ends the data", "QU!JD", "A"},
        {"a line end ends the data", "QUJD\r\nRA", "ABC"},
        {"a decoded NUL ends the text", "QQBC", "A"},
        {"decoded bare line feeds become CR LF", "CgoKCg==", "\r\n\r\n\r\n\r\n"},
        {"empty payload", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeEncodedWord(c.payload), c.expected) << c.name;
}

TEST(DecodeHeaderText, EncodedWordsInContext) {
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"one word", "=?ISO-2022-JP?B?GyRCJEskWyRzGyhC?=", "にほん"},
        {"marker in lower case", "=?iso-2022-jp?b?GyRCJEskWyRzGyhC?=", "にほん"},
        {"marker in mixed case, payload case kept", "=?Iso-2022-Jp?B?GyRCJEskWyRzGyhC?=", "にほん"},
        {"text around a word", "Re: [=?ISO-2022-JP?B?GyRCJEskWyRzGyhC?=] 2", "Re: [にほん] 2"},
        {"blank between two words is kept", "=?ISO-2022-JP?B?GyRCJEsbKEI=?= =?ISO-2022-JP?B?GyRCJFsbKEI=?=", "に ほ"},
        {"Q encoding passes unchanged", "=?ISO-2022-JP?Q?=1B=24B?=", "=?ISO-2022-JP?Q?=1B=24B?="},
        {"other charset passes unchanged", "=?UTF-8?B?44Gr44G744KT?=", "=?UTF-8?B?44Gr44G744KT?="},
        {"no closing drops the marker and the rest", "abc =?ISO-2022-JP?B?GyRCJEskWyRz", "abc "},
        {"no closing after a complete word", "=?ISO-2022-JP?B?GyRCJEsbKEI=?= x =?ISO-2022-JP?B?Gy", "に x "},
        {"empty word", "x=?ISO-2022-JP?B?\?=y", "xy"},
        {"closing overlapping the marker's last question mark", "x=?ISO-2022-JP?B?=y", "xy"},
        {"marker cut at the end is plain text", "abc =?ISO-2022-JP?B", "abc =?ISO-2022-JP?B"},
        {"plain text unchanged", "Hello, world (test) =? ?= x", "Hello, world (test) =? ?= x"},
        {"Shift-JIS text copied byte for byte", "お知らせ", "お知らせ"},
        {"unterminated JIS in a word does not leak into the text after it",
         "=?ISO-2022-JP?B?GyRCJEs=?= abc", "に abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeHeaderText(c.value), c.expected) << c.name;
}

TEST(DecodeHeaderText, FoldedLines) {
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"fold between two words joins them", "=?ISO-2022-JP?B?GyRCJEsbKEI=?=\r\n =?ISO-2022-JP?B?GyRCJFsbKEI=?=",
         "にほ"},
        {"fold with a tab", "abc\r\n\tdef", "abcdef"},
        {"CR LF at the end", "abc\r\n", "abc"},
        {"CR LF and one character at the end", "abc\r\n ", "abc"},
        {"lone CR and lone LF are copied", "a\rb\nc", "a\rb\nc"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeHeaderText(c.value), c.expected) << c.name;
}

TEST(DecodeHeaderText, OversizedValuesAreDecodedWhole) {
    // About 100 KB of payload: far more than one word of a well-formed header holds.
    const int count = 40000;
    std::string jis = "\x1B$B";
    for (int i = 0; i < count; ++i) jis += "$K";
    jis += "\x1B(B";
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string payload;
    for (std::size_t i = 0; i < jis.size(); i += 3) {
        const auto byte = [&](std::size_t k) { return k < jis.size() ? static_cast<unsigned char>(jis[k]) : 0u; };
        const unsigned int group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int k = 0; k < 4; ++k) payload += kAlphabet[group >> (18 - 6 * k) & 0x3F];
    }
    ASSERT_GT(payload.size(), 100000u);

    std::string expected;
    for (int i = 0; i < count; ++i) expected += "に";
    EXPECT_EQ(DecodeHeaderText("=?ISO-2022-JP?B?" + payload + "?="), expected);

    // Many markers without a closing: the walk stops at the first.
    std::string unclosed = "x";
    for (int i = 0; i < 6000; ++i) unclosed += "=?ISO-2022-JP?B?GyRC";
    EXPECT_EQ(DecodeHeaderText(unclosed), "x");

    // Many bare line feeds double in size without overrunning anything.
    EXPECT_EQ(JisToShiftJis(std::string(100000, '\n')).size(), 200000u);
}

TEST(FormatTimestamp, FixedWidthFields) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* expected;
    };
    const Case cases[] = {
        {2024, 1, 3, 9, 5, 7, "2024/01/03 09:05:07"},
        {1999, 12, 31, 23, 59, 59, "1999/12/31 23:59:59"},
        {2000, 2, 29, 0, 0, 0, "2000/02/29 00:00:00"},
    };
    for (const auto& c : cases) {
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        EXPECT_EQ(FormatTimestamp(local), c.expected);
    }
}

}  // namespace
}  // namespace lw
