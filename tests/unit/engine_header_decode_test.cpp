/*
 * Tests of the header decoding layer, each feeding a table of inputs to one function and comparing
 * bytes. They climb from JIS code arithmetic through ISO-2022-JP stream conversion and single
 * encoded words to whole header values in many charsets, with folded lines and oversized input,
 * then check cutting decoded text at a character boundary. Further tests require the charset
 * tables to be sorted and to hold whole CP932 characters, and timestamps to have fixed-width
 * fields. Base64 builds payloads too long to write by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <vector>
#include <string>

#include "engine/charset_tables.h"
#include "engine/header_decode.h"
#include "text/cp932.h"

namespace lw {
namespace {

// Standard Base64 with "=" padding, four characters for each three bytes. A short last group is
// read as zeros and chars = min(4, remaining * 4 / 3 + 1) characters are kept: 1 byte left gives 2
// characters and "==", 2 bytes give 3 and "=", and 3 or more give 4.
std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto byte = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
        // Packs up to three bytes into a 24-bit group, the first byte highest.
        const unsigned int group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        const std::size_t chars = std::min<std::size_t>(4, (bytes.size() - i) * 4 / 3 + 1);
        // Each character takes the next 6 bits from the top of the group.
        for (std::size_t k = 0; k < 4; ++k) out += k < chars ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=';
    }
    return out;
}

// Both bytes of a valid code lie in 0x21 to 0x7E; the cases expect 0 for a byte outside that
// range, for 0 itself and for a value wider than 16 bits, and they check the odd and even row
// split and the gap in lead bytes.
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
    // std::hex prints the failing JIS code in hexadecimal.
    for (const auto& c : cases) EXPECT_EQ(JisCodeToShiftJis(c.jis), c.sjis) << std::hex << c.jis;
}

// All 94 x 94 codes: each must give a lead byte that IsLeadByte accepts and a trail byte from 0x40
// to 0xFC other than 0x7F, and the set size shows that no two codes give the same result.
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

// Mode switches by escape, SO and SI, line feeds, and bytes the converter copies, replaces or
// stops at, as the case names state; the expected outputs are CP932 bytes.
TEST(JisToShiftJis, ModesLineFeedsAndEscapes) {
    struct Case {
        const char* name;
        std::string jis;
        std::string expected;
    };
    const Case cases[] = {
        {"ESC $ B to ESC ( B", "\x1B$B$K$[$s\x1B(B", "\x82\xC9\x82\xD9\x82\xF1"},
        {"ESC $ @ and ESC ( J", "a\x1B$@$K\x1B(Jb", "aにb"},
        {"ESC & @ before ESC $ B announces the same codes", "\x1B&@\x1B$B$K\x1B(B", "に"},
        {"unterminated double-byte text ends cleanly", "\x1B$B$K$[", "にほ"},
        {"bare LF becomes CR LF", "a\nb", "a\r\nb"},
        {"LF as the first byte", "\nb", "\r\nb"},
        {"CR LF stays", "a\r\nb", "a\r\nb"},
        {"equals signs are kept", "1+1=2 \x1B$B7o\x1B(B", "1+1=2 件"},
        {"high bytes are copied", "\xB1\xB2", "\xB1\xB2"},
        {"a NUL byte ends the text", std::string("ab\0cd", 5), "ab"},
        {"a code the conversion rejects ends the text", "\x1B$B$K$\x7F$K", "に"},
        {"byte outside the code range in double-byte mode is copied", "\x1B$B$K $K", "に に"},
        {"JIS X 0201 katakana by ESC ( I stays half-width", "\x1B(I12\x1B(Bx", "\xB1\xB2x"},
        {"JIS X 0201 katakana by SO and SI", "a\x0E" "12\x0F" "b", "a\xB1\xB2" "b"},
        {"an unknown escape becomes a question mark", "\x1B(Zab", "?(Zab"},
        {"escape sequence cut at the end", "ab\x1B$", "ab?$"},
        {"first byte of a code at the very end", "\x1B$B$K$", "に"},
        {"JIS X 0212 kanji that CP932 holds, others a question mark", "\x1B$(D0)0!\x1B(B", "\xFA\x68?"},
        {"JIS X 0213 plane 1 rows of JIS X 0208, an added row, plane 2", "\x1B$(Q$K)!\x1B$(P!!\x1B(B", "に??"},
        {"ISO-2022-JP-2: GB 2312, KS C 5601 and Latin-1 by ESC N", "\x1B$AVP\x1B$(Clm\x1B.A\x1BN1\x1B(B", "中日\x81\x7D"},
    };
    // The case name is printed on failure, since the inputs hold escape bytes.
    for (const auto& c : cases) EXPECT_EQ(JisToShiftJis(c.jis), c.expected) << c.name;
}

// A whole word is decoded or, if anything in it is malformed, returned unchanged, and text after
// the closing makes it no longer a word. B payloads skip "=" anywhere and keep the whole bytes of
// a cut quantum; Q reads "_" as a space and hex in either case, keeping an "=" without two hex
// digits as written; a decoded NUL ends the text and bare line feeds become CR LF.
TEST(DecodeEncodedWord, Base64AndQRules) {
    struct Case {
        const char* name;
        std::string word;
        std::string expected;
    };
    const Case cases[] = {
        {"hiragana", "=?ISO-2022-JP?B?GyRCJEskWyRzGyhC?=", "にほん"},
        {"kanji and katakana", "=?ISO-2022-JP?B?GyRCRnxLXDhsJUYlLSU5JUgbKEI=?=", "日本語テキスト"},
        {"equals sign in the decoded text is kept", "=?ISO-2022-JP?B?QT1C?=", "A=B"},
        {"equals signs anywhere in the payload are skipped", "=?ISO-2022-JP?B?Q=U=J=D?=", "ABC"},
        {"cut in the middle of a quantum keeps whole bytes", "=?ISO-2022-JP?B?QUJDRA?=", "ABCD"},
        {"cut after one character of a quantum", "=?ISO-2022-JP?B?QUJDR?=", "ABC"},
        {"a foreign character makes the word stand as it is", "=?ISO-2022-JP?B?QU!JD?=", "=?ISO-2022-JP?B?QU!JD?="},
        {"a decoded NUL ends the text", "=?ISO-2022-JP?B?QQBC?=", "A"},
        {"a decoded NUL ends the text of a Q word too", "=?UTF-8?Q?ab=00cd?=", "ab"},
        {"decoded bare line feeds become CR LF", "=?ISO-2022-JP?B?CgoKCg==?=", "\r\n\r\n\r\n\r\n"},
        {"empty payload", "=?UTF-8?B?\?=", ""},
        {"Q: underscore, hex in either case, a lone equals sign kept", "=?utf-8?q?a_b=3d=3Dc=?=", "a b==c="},
        {"Q: an equals sign without two hex digits", "=?utf-8?Q?1+1=2_=E6=97=A5=G0?=", "1+1=2 日=G0"},
        {"JIS through Q", "=?ISO-2022-JP?Q?=1B$B$K=1B(B?=", "に"},
        {"not a whole word", "=?UTF-8?B?QUJD?= x", "=?UTF-8?B?QUJD?= x"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeEncodedWord(c.word), c.expected) << c.name;
}

// The header values of today's mail, each with its CP932 bytes.
TEST(DecodeHeaderText, CharsetsEncodingsAndWordRules) {
    // A character CP932 lacks gives one question mark and leaves the text after it intact; a
    // malformed word stands as written, with the blanks around it, while blanks between two good
    // words go.
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        // One word in each charset and encoding.
        {"UTF-8 B", "=?UTF-8?B?44GT44KT44Gr44Gh44Gv?=", "こんにちは"},
        {"utf-8 q in lower case", "=?utf-8?q?=E6=97=A5=E6=9C=AC_caf=C3=A9?=", "日本 caf?"},
        {"language suffix", "=?UTF-8*ja?B?44GT44KT?=", "こん"},
        {"US-ASCII", "=?us-ascii?Q?plain_text?=", "plain text"},
        {"ISO-2022-JP B", "=?iso-2022-jp?b?MSsxPTIgGyRCN28bKEI=?=", "1+1=2 件"},
        {"Shift_JIS", "=?Shift_JIS?B?gqiSbYLngrk=?=", "お知らせ"},
        {"Windows-31J label", "=?windows-31j?B?gqiSbYLngrk=?=", "お知らせ"},
        {"EUC-JP", "=?EUC-JP?B?xvzL3Ljs?=", "日本語"},
        {"EUC-JP half-width katakana and JIS X 0212", "=?euc-jp?Q?=8E=B1=8F=B0=A9=8F=B0=A1?=", "\xB1\xFA\x68?"},
        {"ISO-8859-1 signs CP932 holds, letters it lacks", "=?ISO-8859-1?Q?=B15=B0C_Gr=FC=DFe?=", "±5°C Gr??e"},
        {"ISO-8859-15 euro", "=?iso-8859-15?q?5=A4?=", "5?"},
        {"Windows-1252 quotes", "=?windows-1252?Q?=93Hi=94?=", "“Hi”"},
        {"Windows-1251 Cyrillic", "=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=", "Привет"},
        {"KOI8-R Cyrillic", "=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", "Привет"},
        {"ISO-8859-7 Greek", "=?ISO-8859-7?Q?=E1=E2=E3?=", "αβγ"},
        {"GB2312", "=?GB2312?B?1tDOxA==?=", "中文"},
        {"GBK label", "=?gbk?B?1tDOxA==?=", "中文"},
        {"GB18030 four-byte codes: katakana, emoji", "=?GB18030?B?hDGXM5Q5/DY=?=", "\xB1?"},
        {"Big5", "=?Big5?B?pKSk5Q==?=", "中文"},
        {"EUC-KR hanja, Hangul", "=?EUC-KR?B?7O3c4iDH0bG5?=", "日本 ??"},
        {"ks_c_5601-1987 extension Hangul", "=?ks_c_5601-1987?Q?=8C=63x?=", "?x"},
        // Words in context.
        {"blank between two words goes", "=?UTF-8?B?44GT?= =?UTF-8?B?44KT?=", "こん"},
        {"blanks and tabs between words of two charsets go", "=?UTF-8?B?44GT?= \t =?Shift_JIS?B?gqiSbQ==?=", "こお知"},
        {"blank between a word and text stays", "Re: =?UTF-8?B?44GT?= (x)", "Re: こ (x)"},
        {"UTF-8 character cut across two words", "=?UTF-8?B?44E=?= =?UTF-8?B?kw==?=", "こ"},
        {"UTF-8 character cut across a B and a Q word", "=?UTF-8?B?44E=?= =?utf-8?Q?=93?=", "こ"},
        {"JIS character cut across two words", "=?ISO-2022-JP?B?GyRCJA==?= =?ISO-2022-JP?B?SyRbGyhC?=", "にほ"},
        {"unterminated JIS does not reach the text after it", "=?ISO-2022-JP?B?GyRCJEs=?= abc", "に abc"},
        {"word glued to text", "x=?UTF-8?B?44GT?=y", "xこy"},
        // Malformed words stand as they are, blanks around them kept.
        {"bad Base64", "=?UTF-8?B?44G!?=", "=?UTF-8?B?44G!?="},
        {"unknown charset", "=?x-unknown?B?QUJD?=", "=?x-unknown?B?QUJD?="},
        {"unknown encoding", "=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"missing closing", "abc =?UTF-8?B?44GT", "abc =?UTF-8?B?44GT"},
        {"closing overlapping the marker's last question mark", "x=?ISO-2022-JP?B?=y", "x=?ISO-2022-JP?B?=y"},
        {"blank inside a word", "=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?="},
        {"malformed word between two words", "=?UTF-8?B?44GT?= =?bogus?Q?x?= =?UTF-8?B?44KT?=", "こ =?bogus?Q?x?= ん"},
        {"a word right after a failed start", "=?=?UTF-8?B?44GT?=", "=?こ"},
        // Text outside words.
        {"raw UTF-8", "Re: \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF", "Re: こんにちは"},
        {"raw UTF-8 beside a word", "\xE6\x97\xA5 =?UTF-8?B?44GT?=", "日 こ"},
        {"raw Shift-JIS", "お知らせ 1+1=2", "お知らせ 1+1=2"},
        {"raw Shift-JIS with a lead byte cut off before a word", "a\x82=?UTF-8?B?44GT?=", "a?こ"},
        {"raw Shift-JIS with a lead byte at the end", "abc\x82", "abc?"},
        {"plain ASCII", "Hello, world (test) =? ?= x", "Hello, world (test) =? ?= x"},
        // Characters where JIS-based and Microsoft tables part, from UTF-8 and from EUC-JP.
        {"wave dash, double vertical line, minus, cent, pound, not sign",
         "\xE3\x80\x9C\xE2\x80\x96\xE2\x88\x92\xC2\xA2\xC2\xA3\xC2\xAC",
         "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA"},
        {"their fullwidth forms", "\xEF\xBD\x9E\xE2\x88\xA5\xEF\xBC\x8D\xEF\xBF\xA0\xEF\xBF\xA1\xEF\xBF\xA2",
         "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA"},
        {"the same from EUC-JP", "=?EUC-JP?Q?=A1=C1=A1=C2=A1=DD=A1=F1=A1=F2=A2=CC?=",
         "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA"},
        {"cent, pound and not sign from Latin-1", "=?ISO-8859-1?Q?=A2=A3=AC?=", "\x81\x91\x81\x92\x81\xCA"},
        {"em dash, yen sign; an overline CP932 lacks", "\xE2\x80\x94\xC2\xA5\xE2\x80\xBE", "\x81\x5C\x5C?"},
        {"NEC row 13 before IBM, IBM before NEC's copy of it",
         "\xE2\x85\xA0\xE2\x85\xB0\xE7\xBA\x8A\xE2\x89\x92\xEF\xBF\xA4", "\x87\x54\xFA\x40\xFA\x5C\x81\xE0\xFA\x55"},
        {"half-width katakana stays half-width", "\xEF\xBD\xB1\xEF\xBE\x9F", "\xB1\xDF"},
        {"user-defined area", "\xEE\x80\x80\xEE\x98\xBE", "\xF0\x40\xF8\x9F"},
        // Characters CP932 lacks: one "?" each, and the text after them intact.
        {"emoji", "=?UTF-8?B?8J+YgOOBkw==?=", "?こ"},
        {"emoji with a variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F!", "?!"},
        {"accented letter and Hangul", "\xC3\xA9\xED\x95\x9C\xE3\x81\x93", "??こ"},
        {"UTF-8 sequence cut short", "=?UTF-8?Q?=F0=9F=98x=E3=81?=", "?x?"},
        {"invalid UTF-8 bytes in a word", "=?UTF-8?Q?=C0=AFa=ED=A0=80?=", "??a???"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeHeaderText(c.value), c.expected) << c.name;
}

// A CR LF followed by a space or tab is a fold. Between two encoded words it vanishes with its
// blank, so a character cut across it joins; elsewhere the blank stays. A trailing CR LF is
// dropped, and a lone CR or LF is copied.
TEST(DecodeHeaderText, FoldedLines) {
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"fold between two words joins them", "=?ISO-2022-JP?B?GyRCJEsbKEI=?=\r\n =?ISO-2022-JP?B?GyRCJFsbKEI=?=",
         "にほ"},
        {"UTF-8 character cut across a fold", "=?UTF-8?B?44E=?=\r\n\t=?UTF-8?B?kw==?=", "こ"},
        {"fold in plain text keeps the words apart", "a long\r\n subject", "a long subject"},
        {"fold with a tab", "abc\r\n\tdef", "abc def"},
        {"fold between a word and text", "=?UTF-8?B?44GT?=\r\n text", "こ text"},
        {"CR LF at the end", "abc\r\n", "abc"},
        {"lone CR and lone LF are copied", "a\rb\nc", "a\rb\nc"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeHeaderText(c.value), c.expected) << c.name;
}

// 40000 copies of a two-byte code make 80006 bytes of JIS, 106676 Base64 characters in one word;
// the decoder must return all 40000 characters.
TEST(DecodeHeaderText, OversizedValuesAreDecodedWhole) {
    // About 100 KB of payload: far more than one word of a well-formed header holds.
    const int count = 40000;
    std::string jis = "\x1B$B";
    for (int i = 0; i < count; ++i) jis += "$K";
    jis += "\x1B(B";
    std::string expected;
    for (int i = 0; i < count; ++i) expected += "に";
    EXPECT_EQ(DecodeHeaderText("=?ISO-2022-JP?B?" + Base64(jis) + "?="), expected);

    // Many markers without a closing stand as they are.
    std::string unclosed = "x";
    // 6000 openings, none closed: every one stands as written.
    for (int i = 0; i < 6000; ++i) unclosed += "=?ISO-2022-JP?B?GyRC";
    EXPECT_EQ(DecodeHeaderText(unclosed), unclosed);

    // Many bare line feeds double in size without overrunning anything.
    EXPECT_EQ(JisToShiftJis(std::string(100000, '\n')).size(), 200000u);
}

// utf8Unit is 11 bytes and each word takes 12, so characters straddle word edges at every offset.
// Each unit decodes to 5 CP932 bytes of widths 2, 1, 1, 1, so 200 units give 1000 bytes after the
// 9 of "Subject: "; the first fold supplies that space.
TEST(DecodeHeaderText, LongSubjectOfManyWordsIsWholeAndCutsAtCharacterBoundaries) {
    // A mailer's cut at a fixed width: 12-byte words of UTF-8 whose characters straddle them,
    // mixing double-byte, half-width and missing characters.
    const std::string utf8Unit = "\xE6\x97\xA5\xEF\xBD\xB1\xF0\x9F\x98\x80" "a";  // 日, ｱ, emoji, a
    const std::string cp932Unit = "日\xB1?a";
    std::string utf8, expected;
    for (int i = 0; i < 200; ++i) {
        utf8 += utf8Unit;
        expected += cp932Unit;
    }
    std::string value = "Subject:";
    // 2200 bytes in 12-byte words give 184 words, the last holding 4 bytes.
    for (std::size_t i = 0; i < utf8.size(); i += 12) value += "\r\n =?UTF-8?B?" + Base64(utf8.substr(i, 12)) + "?=";
    const std::string decoded = DecodeHeaderText(value);
    ASSERT_EQ(decoded, "Subject: " + expected);
    // A cut at any capacity ends at the last character boundary within it.
    std::vector<std::size_t> boundaries;
    // Every byte position of "Subject: " is a boundary, and so is its end.
    for (std::size_t i = 0; i <= 9; ++i) boundaries.push_back(i);  // "Subject: "
    for (int i = 0; i < 200; ++i)
        for (std::size_t width : {2, 1, 1, 1}) boundaries.push_back(boundaries.back() + width);
    ASSERT_EQ(boundaries.back(), decoded.size());
    // For each capacity the expected cut is the largest boundary not above it: capacity 10 gives
    // 9, since the first double-byte character fills bytes 9 and 10.
    for (std::size_t capacity = 0; capacity <= decoded.size(); ++capacity) {
        const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), capacity);
        ASSERT_EQ(PrefixAtCharBoundary(decoded, capacity), *(after - 1)) << capacity;
    }
}

// The lookups search these tables by halves and append their codes as they stand.
TEST(CharsetTables, SortedAndHoldingWholeCp932Characters) {
    // Each entry holds a key in its high 16 bits and a CP932 code in its low 16. Keys must rise
    // strictly for the halving search, and a code above 0xFF is two bytes that CompleteCp932 keeps
    // whole and that cannot be cut after the first byte.
    const auto checkPairs = [](const auto& table, const char* name) {
        for (std::size_t i = 0; i < std::size(table); ++i) {
            if (i > 0) {
                ASSERT_LT(table[i - 1] >> 16, table[i] >> 16) << name << " at " << i;
            }
            const unsigned int code = table[i] & 0xFFFF;
            const std::string bytes = code > 0xFF ? std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}
                                                  : std::string(1, static_cast<char>(code));
            ASSERT_EQ(CompleteCp932(bytes), bytes) << name << std::hex << " " << table[i];
            ASSERT_EQ(PrefixAtCharBoundary(bytes, 1), code > 0xFF ? 0u : 1u) << name << std::hex << " " << table[i];
        }
    };
    checkPairs(charset_tables::kUnicodeToCp932, "Unicode to CP932");
    checkPairs(charset_tables::kJisX0212ToCp932, "JIS X 0212 to CP932");
    // The four-byte ranges start at 0 and their even-indexed values rise strictly.
    const auto& ranges = charset_tables::kGb18030FourByteRanges;
    ASSERT_EQ(ranges[0], 0u);
    for (std::size_t i = 2; i < std::size(ranges); i += 2) ASSERT_LT(ranges[i - 2], ranges[i]) << i;
}

// Fields are zero-padded to a fixed width: "2000/02/29 00:00:00" keeps every two-digit field even
// when it is zero.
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
        // Value-initialised, so the fields left unset are zero; std::tm counts years from 1900 and
        // months from 0.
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
