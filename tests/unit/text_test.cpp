#include <gtest/gtest.h>

#include "text/encoding.h"
#include "text/cp932.h"
#include "text/fixed_text.h"

namespace lw {
namespace {

TEST(FixedText, CutsAtCapacityWithoutSplittingDoubleByteCharacters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Capacity 6 holds at most 5 bytes.
    const Case cases[] = {
        {"abcde", "abcde"},
        {"abcdef", "abcde"},
        {"あいう", "あい"},      // 6 bytes: the third character does not fit
        {"aあいう", "aあい"},    // 7 bytes: cut to 5
        {"abcdあ", "abcd"},      // a double-byte character across the limit is dropped whole
        {std::string("ab\0cd", 5), "ab"},
        {"", ""},
    };
    for (const auto& c : cases) {
        FixedText<6> field(c.input);
        EXPECT_EQ(field.str(), c.expected) << c.input;
        EXPECT_EQ(field.c_str()[5], '\0');
    }
}

TEST(FixedText, FullCapacityFitsAndBlankMeansOnlySpaces) {
    Text51 name(std::string(50, 'x'));
    EXPECT_EQ(name.size(), 50u);
    Path261 path(std::string(260, 'p'));
    EXPECT_EQ(path.size(), 260u);
    EXPECT_EQ(Path261(std::string(10000, 'q')).size(), 260u);

    EXPECT_TRUE(Path261("").IsBlank());
    EXPECT_TRUE(Path261("   ").IsBlank());
    EXPECT_FALSE(Path261(" a ").IsBlank());
    EXPECT_FALSE(Path261("　").IsBlank());  // a full-width space is a character
}

TEST(Cp932, UpperCasesOnlySingleByteLetters) {
    // "ソ" is 0x83 0x5C and "ab" trail bytes must not change: 0x83 0x61 is "ａ"-like territory.
    EXPECT_EQ(ToUpperSingleByte("pass"), "PASS");
    EXPECT_EQ(ToUpperSingleByte("aソb"), "AソB");
    std::string withLetterTrail = "\x82\x61x";  // double-byte char whose trail byte is 'a'
    EXPECT_EQ(ToUpperSingleByte(withLetterTrail), "\x82\x61X");
    EXPECT_EQ(ToLowerSingleByte("\x82\x41X"), "\x82\x41x");
    EXPECT_EQ(CompareNoCase("SvrIndex", "SVRINDEX"), 0);
    EXPECT_NE(CompareNoCase("SvrIndex_01", "SvrIndex_02"), 0);
}

TEST(Cp932, ConvertsToUtf8AndBack) {
    const std::string sjis = "未承諾広告※ テスト";
    const std::string utf8 = "\xE6\x9C\xAA\xE6\x89\xBF\xE8\xAB\xBE\xE5\xBA\x83\xE5\x91\x8A\xE2\x80\xBB \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
    EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
    EXPECT_EQ(Utf8ToCp932(utf8), sjis);
    // A lone lead byte at the end is not valid CP932 and must not be lost silently.
    EXPECT_NE(Cp932ToUtf8("a\x82"), "a");
}

TEST(Cp932, CharactersWithoutACp932FormBecomeOneQuestionMarkNeverALookAlike) {
    // "ë" would best-fit to "e", "Zoë" to the other folder "Zoe"; an emoji is one character.
    EXPECT_EQ(Utf8ToCp932("Zo\xC3\xAB \xF0\x9F\x98\x80!"), "Zo? ?!");
#ifdef _WIN32
    EXPECT_FALSE(Utf16ToCp932Exact(L"C:\\Zo\u00EB\\a.wav").has_value());
    EXPECT_FALSE(Utf16ToCp932Exact(L"\u301C").has_value());  // the wave dash CP932 stores as U+FF5E
    EXPECT_EQ(Utf16ToCp932Exact(L"C:\\\u8868\u0395\u03BB\\a.wav").value_or(""), "C:\\表Ελ\\a.wav");
#endif
}

}  // namespace
}  // namespace lw
