/*
 * Checks IniFile, the in-memory INI document. Parse reads bytes into sections and key lines,
 * GetString and GetInt look values up, Set, SetInt and SetText edit the document, and Serialize
 * writes it back with CR LF line ends. Most tests parse text, query it, then serialize and parse
 * again to show that what is written reads back the same. The free helpers IniBytesAsCp932,
 * FitsOnOneIniLine and ParseLeadingInt are checked beside the class. A SettingsDirTest fixture
 * checks WriteIniWithBackup and ReadIniWithBackup against leftover "_bak" files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "settings/ini_file.h"
#include "settings_test_support.h"

namespace lw {
namespace {

using testing_support::SettingsDirTest;

// One document exercising what the reader must tolerate: LF and CR LF line ends,
// blanks around names and values, comments, lines before any section, repeated
// sections and keys, quotes, CP932 bytes.
const std::string kTolerant =
    "orphan=outside\r\n"
    "; a comment line\n"
    "[Main]\r\n"
    "  Name  =  Taro  \r\n"
    "name=second\r\n"
    "\r\n"
    "Quoted=\"  kept  \"\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "LoneQuote=\"\r\n"
    "Path=C:\\ソフト\\表示|ポ\r\n"
    "Empty=\r\n"
    ";Commented=1\r\n"
    "[ Other ]\r\n"
    "Key=other\r\n"
    "[main]\r\n"
    "Name=late\r\n"
    "Extra=late section\r\n"
    "[テ]\r\n"
    "K=te\r\n";

// Each row queries kTolerant once with the fallback "<missing>", so a row expecting that text
// shows the lookup found nothing. Names match regardless of ASCII case and outer blanks, and the
// first matching section and key win: Main/Name gives "Taro", not "second" or "late". One pair of
// matching quotes is stripped, while a lone or mismatched quote stays part of the value.
TEST(IniFile, LooksUpTheFirstMatchIgnoringCaseBlanksAndComments) {
    const IniFile doc = IniFile::Parse(kTolerant);
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"Main", "Name", "Taro"},
        {"MAIN", "nAmE", "Taro"},
        {"Main", "Quoted", "  kept  "},
        {"Main", "Single", "x"},
        {"Main", "Mismatched", "\"x'"},
        {"Main", "LoneQuote", "\""},
        {"Main", "Path", "C:\\ソフト\\表示|ポ"},
        {"Main", "Empty", ""},
        {"Main", "Extra", "<missing>"},       // only the first [Main] is looked in
        {"Main", ";Commented", "<missing>"},
        {"Other", "Key", "other"},
        {"", "orphan", "<missing>"},          // lines outside any section are no keys
        {"テ", "K", "te"},
        {"ウ", "K", "<missing>"},             // trail bytes 'e' and 'E' differ: no case folding inside a character
    };
    // Streaming the section and key names each failing row in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(doc.GetString(c.section, c.key, "<missing>"), c.expected) << c.section << "/" << c.key;

    // SectionNames lists every header in file order, trimmed, with case variants kept as separate
    // entries: "[ Other ]" becomes "Other" and "[main]" follows it.
    EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"Main", "Other", "main", "テ"}));
}

// A '[' line whose only ']' is the second byte of a double-byte character is no header. "K=v"
// after it therefore belongs to no section, and only "Realゾ" is listed.
TEST(IniFile, SectionHeaderNeedsAClosingBracketThatIsNotATrailByte) {
    // "ゾ" is 0x83 0x5D: its trail byte looks like ']'.
    const IniFile doc = IniFile::Parse("[ゾ\r\nK=v\r\n[Realゾ]\r\nK=w\r\n");
    EXPECT_EQ(doc.SectionNames(), std::vector<std::string>{"Realゾ"});
    EXPECT_EQ(doc.GetString("Realゾ", "K"), "w");
}

// The second Serialize must equal the first, so the bytes chosen to keep the closing bracket apart
// from the name are stable after one round trip.
TEST(IniFile, ASectionNameEndingInALoneLeadByteSurvivesARoundTrip) {
    // Trimmed and written back as "[name\xF6]", the ']' would be the trail byte of one character.
    const IniFile doc = IniFile::Parse("[ name\xF6 ]\r\nK=v\r\n");
    const IniFile again = IniFile::Parse(doc.Serialize());
    ASSERT_EQ(again.SectionNames().size(), 1u);
    EXPECT_EQ(again.SectionNames(), doc.SectionNames());
    EXPECT_EQ(again.GetString(doc.SectionNames()[0], "K"), "v");
    EXPECT_EQ(again.Serialize(), doc.Serialize());
}

// GetString acts like a 260-byte buffer by default, with one byte held back for a terminator. At
// most 259 bytes come back, a double-byte character that would not fit whole is dropped, and a NUL
// byte ends the value.
TEST(IniFile, GetStringReadsLikeAFixedBuffer) {
    const std::string longAscii(300, 'a');
    const std::string doubleAcross = std::string(258, 'b') + "表";  // the character would end at byte 260
    const IniFile doc = IniFile::Parse("[S]\r\nA=" + longAscii + "\r\nB=" + doubleAcross + "\r\nC=ab" +
                                       std::string(1, '\0') + "cd\r\n");
    // 300 bytes stored, 259 returned.
    EXPECT_EQ(doc.GetString("S", "A"), std::string(259, 'a'));
    // 258 'b' bytes plus a two-byte character end at byte 260, one past the 259 allowed, so the
    // whole character is dropped.
    EXPECT_EQ(doc.GetString("S", "B"), std::string(258, 'b'));
    // With a size of 261, up to 260 bytes fit, so the full 260-byte value comes back.
    EXPECT_EQ(doc.GetString("S", "B", {}, 261), doubleAcross);
    // A size of 6 leaves room for 5 bytes.
    EXPECT_EQ(doc.GetString("S", "A", {}, 6), "aaaaa");
    EXPECT_EQ(doc.GetString("S", "C"), "ab");
    EXPECT_EQ(doc.GetString("S", "Missing", "fallback"), "fallback");
}

// GetInt skips leading blanks and takes an optional sign, one pair of surrounding double quotes,
// and a lowercase 0x, 0b or 0o prefix. Digits stop at the first character outside the base, and
// wider values wrap modulo 2^32. Worked rows: "0X1f" stops at 'X' and gives 0, "017" is decimal
// 17, and "4294967406" is 2^32 + 110, so it gives 110. An empty value returns the default 77,
// while text with no digits returns 0.
TEST(IniFile, GetIntReadsNumbersAsTheWindowsProfileFunctions) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* value;
        std::int32_t expected;
    };
    // Measured against GetPrivateProfileIntA (tests/win32): prefixes choose the base, and
    // values beyond 32 bits wrap around.
    const Case cases[] = {
        {"12", 12},           {"-1", -1},            {"+5", 5},           {"  -7", -7},
        {"12abc", 12},        {"abc", 0},            {"-", 0},            {"\"42\"", 42},
        {"", 77},             {"0x1F", 31},          {"0X1f", 0},         {"-0x10", -16},
        {"0b101", 5},         {"0o17", 15},          {"017", 17},         {"0x", 0},
        {"2147483647", kMax}, {"2147483648", kMin},  {"4294967295", -1},  {"4294967406", 110},
        {"-2147483648", kMin}, {"-2147483649", kMax}, {"99999999999999999999", 1661992959},
        {"000000000000000000000000000012345", 1},  // only the first 29 characters are read
    };
    for (const auto& c : cases) {
        // Each value is placed alone under [S] so nothing else in the file can affect the read.
        const IniFile doc = IniFile::Parse(std::string("[S]\r\nK=") + c.value + "\r\n");
        EXPECT_EQ(doc.GetInt("S", "K", 77), c.expected) << c.value;
    }
    // A key missing from the document returns the caller's default, here -1.
    EXPECT_EQ(IniFile::Parse("[S]\r\n").GetInt("S", "K", -1), -1);
    // The older files' numbers stay atoi's: decimal, saturated.
    EXPECT_EQ(ParseLeadingInt("0x1F"), 0);
    EXPECT_EQ(ParseLeadingInt("99999999999999999999"), kMax);
}

// Set matches section and key names without regard to case and after trimming. An existing key is
// updated in place and keeps the spelling of both names as first written. A new key goes after the
// last key of its section, and a new section goes at the end of the document.
TEST(IniFile, SetUpdatesInPlaceAppendsToItsSectionOrAddsASection) {
    IniFile doc;
    doc.Set("Information", "VerInfo", "v1");
    doc.Set("Congig", "A", "1");
    doc.Set("MailBoot", "B", "2");
    doc.Set("congig", "a", "updated");    // same key, other case: updated where it stands
    doc.Set("Congig", "Late", "3");       // lands at the end of "Congig", before "MailBoot"
    // The names are trimmed to "New" and "Key". The value loses its leading blanks but keeps its
    // trailing blank, as the expected text shows.
    doc.Set(" New ", " Key ", "  value with trailing blank ");
    // Only the text before the first line break is stored, so a value can never start a line of
    // its own.
    doc.Set("New", "Multi", "first line\r\nsecond line");
    doc.SetInt("New", "Negative", -1);
    EXPECT_EQ(doc.Serialize(),
              "[Information]\r\nVerInfo=v1\r\n"
              "[Congig]\r\nA=updated\r\nLate=3\r\n"
              "[MailBoot]\r\nB=2\r\n"
              "[New]\r\nKey=value with trailing blank \r\nMulti=first line\r\nNegative=-1\r\n");
}

// An unedited parsed document serializes to its input byte for byte, including comments, quotes
// and CP932 values. Adding a key appends just its line after the section's last line, which here
// follows a comment.
TEST(IniFile, RewritingAParsedFileKeepsItsBytesAndComments) {
    const std::string canonical =
        "; comment before any section\r\n"
        "[表示]\r\n"
        "Path=C:\\ソフト\\ポ|\r\n"
        "Scrambled=\x8F\x9E\xCA\xCA\r\n"
        "; kept comment\r\n"
        "Quoted=\"q\"\r\n";
    IniFile doc = IniFile::Parse(canonical);
    EXPECT_EQ(doc.Serialize(), canonical);
    doc.Set("表示", "Added", "1");
    EXPECT_EQ(doc.Serialize(), canonical + "Added=1\r\n");
}

// SetText wraps the value in double quotes whenever a reader would otherwise change it: outer
// blanks or tabs, a 0x1A byte, or text already enclosed in a matching pair of quotes. A lone quote
// or mismatched quotes read back unchanged, so they are written bare.
TEST(IniFile, SetTextQuotesWhatTheReaderWouldTrimOrUnquote) {
    struct Case {
        std::string text;
        std::string written;  // the value as it stands in the file
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"in side", "in side"},
        {" lead", "\" lead\""},
        {"trail\t", "\"trail\t\""},
        {"\x1A", "\"\x1A\""},
        {"\"q\"", "\"\"q\"\""},
        {"'q'", "\"'q'\""},
        {"\"", "\""},
        {"\"mixed'", "\"mixed'"},
        {"\x8F\x9E\xCA\xCA", "\x8F\x9E\xCA\xCA"},
        {"", ""},
    };
    for (const Case& c : cases) {
        IniFile doc;
        doc.SetText("S", "K", c.text);
        EXPECT_EQ(doc.Serialize(), "[S]\r\nK=" + c.written + "\r\n") << c.text;
        // Parsing the written line must give back exactly the text that was set.
        EXPECT_EQ(IniFile::Parse(doc.Serialize()).GetString("S", "K", "<missing>"), c.text) << c.text;
    }
    // FitsOnOneIniLine accepts the characters SetText quotes, but rejects text that holds CR, LF
    // or a NUL byte, since such text could not stay on one line.
    EXPECT_TRUE(FitsOnOneIniLine("\" \t\x1A'"));
    for (std::string_view bad : {std::string_view("a\rb"), std::string_view("a\n"), std::string_view("a\0b", 3)})
        EXPECT_FALSE(FitsOnOneIniLine(bad));
}

// IniBytesAsCp932 decides by a leading byte-order mark. Text without one is returned unchanged,
// while UTF-8 and UTF-16 in either byte order are converted to CP932. A character CP932 lacks, or
// a lone surrogate, becomes '?', and a trailing odd byte is dropped.
TEST(IniFile, UnicodeFilesAreReadAsCp932) {
    struct Case {
        std::string bytes;
        std::string cp932;
    };
    const Case cases[] = {
        {"[表]\r\n", "[表]\r\n"},                                                   // CP932 stays as it is
        {"\xEF\xBB\xBF[\xE8\xA1\xA8]", "[表]"},                                   // UTF-8 with its mark
        {std::string("\xFF\xFE[\0\x68\x88]\0", 8), "[表]"},                        // UTF-16 LE
        {std::string("\xFE\xFF\0[\x88\x68\0]", 8), "[表]"},                        // UTF-16 BE
        {std::string("\xFF\xFE\x3D\xD8\x00\xDEk\0", 8), "?k"},                    // a pair CP932 lacks
        {std::string("\xFF\xFE\x00\xDEk\0z", 7), "?k"},                            // a lone surrogate, an odd byte
    };
    for (const Case& c : cases) EXPECT_EQ(IniBytesAsCp932(c.bytes), c.cp932) << c.cp932;
}

// Fuzzes Parse with random bytes, where even rounds plant '[', ']', '=' or LF every 37 bytes so
// that headers and keys actually form. Whatever is parsed must survive lookups and a Set, then
// serialize to text that reparses and reserializes to the same bytes.
TEST(IniFile, SurvivesRandomBytesNulBytesAndHugeLines) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        // Sizes run from 0 to 19999 bytes, so the empty document is possible too.
        std::string bytes(static_cast<std::size_t>(random() % 20000), '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        if (round % 2 == 0)  // make sections and keys likely
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 37) bytes[i] = "[]=\n"[random() % 4];
        IniFile doc = IniFile::Parse(bytes);
        for (const std::string& name : doc.SectionNames()) {
            (void)doc.GetString(name, "K");
            (void)doc.GetInt(name, "K", 0);
        }
        doc.Set("S", "K", "v");
        // What we write must read back the same way.
        const std::string written = doc.Serialize();
        const IniFile reread = IniFile::Parse(written);
        EXPECT_EQ(reread.GetString("S", "K"), "v");
        EXPECT_EQ(reread.Serialize(), written);
    }

    // One-MiB lines, the last with no line end. GetString still stops at 259 bytes, and GetInt
    // reads only "x" characters, so it returns 0 rather than the default 5. A section name of that
    // length must still match as a whole.
    const std::string huge(1 << 20, 'x');
    const IniFile doc = IniFile::Parse("[S]\r\nK=" + huge + "\r\nN=" + huge + "\r\n" + huge);
    EXPECT_EQ(doc.GetString("S", "K").size(), 259u);
    EXPECT_EQ(doc.GetInt("S", "N", 5), 0);
    EXPECT_EQ(IniFile::Parse("[" + huge + "]\r\nK=v\r\n").GetString(huge, "K"), "v");
}

// Fixture for the backup functions; the tests use the SettingsDirTest helpers Write, Read, Exists,
// File and RemoveFile on X.ini and X.ini_bak.
class IniBackupFile : public SettingsDirTest {};

// WriteIniWithBackup replaces X.ini with the document's bytes and removes any X.ini_bak left from
// before. Saving an empty document removes X.ini altogether and still reports success.
TEST_F(IniBackupFile, SaveReplacesTheFileEvenWhenAStaleBackupIsLeft) {
    Write("X.ini", "[Old]\r\nGone=1\r\n");
    Write("X.ini_bak", "[Older]\r\nStale=1\r\n");
    IniFile doc;
    doc.Set("New", "K", "v");
    EXPECT_TRUE(WriteIniWithBackup(File("X.ini"), doc));
    EXPECT_EQ(Read("X.ini"), "[New]\r\nK=v\r\n");
    EXPECT_FALSE(Exists("X.ini_bak"));

    EXPECT_TRUE(WriteIniWithBackup(File("X.ini"), IniFile()));
    EXPECT_FALSE(Exists("X.ini"));
    EXPECT_FALSE(Exists("X.ini_bak"));
}

// ReadIniWithBackup reads X.ini_bak in place of X.ini when the backup holds at least one section,
// including a UTF-16 backup. A backup without sections is passed over, and with neither file every
// lookup returns the fallback "none".
TEST_F(IniBackupFile, ReadingPrefersTheBackupOfAnInterruptedOlderSave) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        const char* backup;
        const char* expected;
    };
    const Case cases[] = {
        {"backup beside a complete file", "[S]\r\nK=file\r\n", "[S]\r\nK=backup\r\n", "backup"},
        {"backup beside a cut-off file", "[S]\r\nK=fi", "[S]\r\nK=backup\r\n", "backup"},
        {"backup without section", "[S]\r\nK=file\r\n", "", "file"},
        {"unicode backup", nullptr, "\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0b\0", "b"},
        {"file missing", nullptr, "[S]\r\nK=backup\r\n", "backup"},
        {"file empty", "", "[S]\r\nK=backup\r\n", "backup"},
        {"file without section", "K=file\r\n", "[S]\r\nK=backup\r\n", "backup"},
        {"no backup", nullptr, nullptr, "none"},
    };
    for (const auto& c : cases) {
        // Both files are removed first, so each row starts from only what it writes.
        RemoveFile(File("X.ini"));
        RemoveFile(File("X.ini_bak"));
        if (c.file) Write("X.ini", c.file);
        // Backups starting with 0xFF are UTF-16 and contain NUL bytes, so their 18 bytes are
        // written by count instead of by strlen.
        if (c.backup) Write("X.ini_bak", std::string(c.backup, c.backup[0] == '\xFF' ? 18 : std::strlen(c.backup)));
        EXPECT_EQ(ReadIniWithBackup(File("X.ini")).GetString("S", "K", "none"), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace lw
