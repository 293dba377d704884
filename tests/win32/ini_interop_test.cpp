// Our INI files against those of the Windows private-profile functions: each side reads
// what the other wrote, and for the same writes both produce the same bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "settings/account_store.h"
#include "settings/ini_file.h"
#include "settings/options_store.h"
#include "text/encoding.h"
#include "text/files.h"

namespace lw {
namespace {

// Every test starts from an emptied temporary folder. TearDown flushes the system's profile writes
// before removing the folder, so no pending write outlives it.
class IniInterop : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / "lw-ini-interop";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);  // flush the profile cache
        std::filesystem::remove_all(dir_);
    }
    // Narrow path for the A-variant profile functions.
    std::string PathA(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

// One profile write: a section, a key and the value stored there.
struct Write {
    const char* section;
    const char* key;
    std::string value;
};

// The writes of a settings save: a late key into an earlier section, negative numbers,
// CP932 text whose trail bytes are '\' and '|', and a value of 259 bytes.
const Write kWrites[] = {
    {"Information", "VerInfo", "Larkwhistler224"},
    {"Congig", "CfgBeep", "1"},
    {"Congig", "CfgPswd", "ソ能表"},
    {"MailBoot", "MBCount", "1"},
    {"MailBoot", "K_MB_PATH_00", "C:\\Program Files\\メール\\mailer.exe"},
    {"MailBoot", "MBAppIndex", "-1"},
    {"Special", "Log", "0"},
    {"Congig", "K_RE_WIDTH00", "100"},
    {"SvrIndex_00", "SvrName", std::string(259, 'n')},
};

TEST_F(IniInterop, SameWritesGiveTheSameFileAndEachReadsTheOther) {
    IniFile ours;
    for (const Write& w : kWrites) {
        // Both sides get the same writes in the same order, so the section order and the key
        // placement must come out byte for byte alike.
        ours.Set(w.section, w.key, w.value);
        ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value.c_str(), PathA("windows.ini").c_str()));
    }
    // Flush so the Windows file is complete on disk before its bytes are read.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
    auto windowsBytes = ReadFileBytes(dir_ / "windows.ini");
    ASSERT_TRUE(windowsBytes.has_value());
    EXPECT_EQ(ours.Serialize(), *windowsBytes);

    // Windows reads our file.
    ASSERT_TRUE(WriteFileBytes(dir_ / "ours.ini", ours.Serialize()));
    for (const Write& w : kWrites) {
        char buffer[kProfileBufferSize];
        // The count returned excludes the terminator, so the string is built from n bytes; the
        // 259-byte value must fit in kProfileBufferSize.
        DWORD n = GetPrivateProfileStringA(w.section, w.key, "", buffer, sizeof buffer, PathA("ours.ini").c_str());
        EXPECT_EQ(std::string(buffer, n), w.value) << w.key;
    }
    // GetPrivateProfileIntA returns an unsigned value; casting it back to int lets "-1" compare as
    // -1.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("MailBoot", "MBAppIndex", 5, PathA("ours.ini").c_str())), -1);
    char names[512];
    DWORD n = GetPrivateProfileSectionNamesA(names, sizeof names, PathA("ours.ini").c_str());
    // Section names come back in first-write order, each followed by a NUL: 43 name bytes plus 5
    // NULs gives 48.
    EXPECT_EQ(std::string(names, n), std::string("Information\0Congig\0MailBoot\0Special\0SvrIndex_00\0", 48));

    // We read the file Windows wrote.
    IniFile theirs = IniFile::Parse(*windowsBytes);
    for (const Write& w : kWrites) EXPECT_EQ(theirs.GetString(w.section, w.key), w.value) << w.key;
}

// Expected values are not written out; each key read through the profile functions is the
// reference, with "dflt" for a missing key.
TEST_F(IniInterop, HandWrittenQuirksReadAlike) {
    // Case-insensitive names, blanks around names and values, quotes, comments, duplicates.
    const std::string text =
        "; comment\r\n[congig]\r\n  CfgTiming =  20  \r\ncfgtiming=99\r\nQuoted=\"a b\"\r\nSingle='x'\r\nEmpty=\r\n"
        "[CONGIG]\r\nCfgBeep=1\r\n[Other]\r\nText=あいう\r\n";
    ASSERT_TRUE(WriteFileBytes(dir_ / "quirks.ini", text));
    IniFile ours = IniFile::Parse(text);
    const struct {
        const char* section;
        const char* key;
    } keys[] = {{"Congig", "CfgTiming"}, {"Congig", "Quoted"}, {"Congig", "Single"}, {"Congig", "Empty"},
                {"Congig", "CfgBeep"},   {"other", "text"},    {"Congig", "Missing"}};
    for (const auto& k : keys) {
        char buffer[kProfileBufferSize];
        DWORD n = GetPrivateProfileStringA(k.section, k.key, "dflt", buffer, sizeof buffer, PathA("quirks.ini").c_str());
        EXPECT_EQ(ours.GetString(k.section, k.key, "dflt"), std::string(buffer, n)) << k.key;
    }
    EXPECT_EQ(ours.GetInt("Congig", "CfgTiming", 0),
              static_cast<std::int32_t>(GetPrivateProfileIntA("Congig", "CfgTiming", 0, PathA("quirks.ini").c_str())));
}

TEST_F(IniInterop, AwkwardPasswordsWeWriteReadBackThroughTheProfileFunctions) {
    // Scrambled, these start or end with a blank, a tab or 0x1A, or are enclosed in quotes.
    const char* const accountPasswords[] = {"pa55word", "ﾟｶﾀｶﾅﾟ", "果因", "牙亥", "ﾝ秘密胃", "ﾘsecretﾘ", "ﾝ", "ﾟ"};
    auto store = std::make_unique<AccountStore>();
    for (const char* password : accountPasswords) {
        ServerAccount account = ServerAccount::NewFromList();
        // Names "a0", "a1", … keep the accounts distinct; the store's index then maps to the
        // SvrIndex_0i section read below.
        account.SvrName = "a" + std::to_string(store->SvrCount);
        account.SvrPswd = password;
        ASSERT_EQ(store->AddAccount(account), 0);
    }
    ASSERT_TRUE(SaveAccounts(dir_, *store));
    for (int i = 0; i < store->SvrCount; ++i) {
        char buffer[kProfileBufferSize] = {};
        const std::string section = "SvrIndex_0" + std::to_string(i);
        DWORD n = GetPrivateProfileStringA(section.c_str(), "SvrPswd", "", buffer, sizeof buffer, PathA(kServerInfoFile).c_str());
        // The stored password is scrambled with kPasswordXor; XOR with the same key restores it
        // before the comparison.
        XorBytes(buffer, n, kPasswordXor);
        EXPECT_TRUE(std::string(buffer, n) == accountPasswords[i]) << "password " << i;  // never printed
    }

    const char* const startupPasswords[] = {"  both ends  ", "\ttab", "\"quoted\"", "'single'", "\"", "mid dle"};
    for (const char* password : startupPasswords) {
        CheckOptions options;
        options.CfgPswd = password;
        ASSERT_TRUE(SaveOptions(dir_, options));
        // Flush so the read sees the file SaveOptions just wrote. CfgPswd is compared without XOR,
        // so it is stored as given, and blanks and quotes must survive.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
        char buffer[kProfileBufferSize] = {};
        DWORD n = GetPrivateProfileStringA("Congig", "CfgPswd", "", buffer, sizeof buffer, PathA(kConfigFile).c_str());
        EXPECT_TRUE(std::string(buffer, n) == password) << "password " << (&password - startupPasswords);
    }
}

TEST_F(IniInterop, UnicodeFilesReadAlike) {
    // A file as Notepad saves it as "Unicode", and as UTF-8 with its mark.
    const std::string cp932 = "[Congig]\r\nCfgPswd=ｶﾅ表示\r\nCfgTiming=20\r\n[MailBoot]\r\nK_MB_PATH_00=C:\\ソフト\\a.exe\r\n";
    const std::wstring wide = Cp932ToUtf16(cp932);
    // Builds UTF-16LE with its byte-order mark by hand: the low byte and then the high byte of
    // each unit.
    std::string utf16 = "\xFF\xFE";
    for (wchar_t c : wide) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    std::string utf8 = "\xEF\xBB\xBF" + Cp932ToUtf8(cp932);
    for (const std::string* bytes : {&utf16, &utf8}) {
        ASSERT_TRUE(WriteFileBytes(dir_ / "unicode.ini", *bytes));
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
        // Our side parses after IniBytesAsCp932 converts the Unicode file; Windows reads the same
        // file through the W functions.
        const IniFile ours = IniFile::Parse(IniBytesAsCp932(*bytes));
        for (const auto& [section, key] : {std::pair{"Congig", "CfgPswd"}, {"Congig", "CfgTiming"}, {"MailBoot", "K_MB_PATH_00"}}) {
            wchar_t buffer[kProfileBufferSize] = {};
            // The count is in UTF-16 units, and the value is converted to CP932 before comparing.
            DWORD n = GetPrivateProfileStringW(Cp932ToUtf16(section).c_str(), Cp932ToUtf16(key).c_str(), L"", buffer,
                                               kProfileBufferSize, (dir_ / "unicode.ini").c_str());
            EXPECT_EQ(ours.GetString(section, key), Utf16ToCp932(std::wstring_view(buffer, n))) << key;
        }
        EXPECT_EQ(ours.GetString("Congig", "CfgPswd"), "ｶﾅ表示");
    }
}

TEST_F(IniInterop, IntegersReadAlike) {
    // Covers signs, hex prefixes, trailing junk, 32-bit wrap-around and over-long digit runs;
    // whatever GetPrivateProfileIntA returns with default 77 is the expected value.
    const char* const values[] = {"12", "-1", "+5", "  7", "12abc", "abc", "-", "0x1F", "0X1f", "-0x10", "0x", "0b101",
                                  "0o17", "017", "2147483647", "2147483648", "4294967295", "4294967406",
                                  "-2147483648", "-2147483649", "99999999999999999999", "\"42\""};
    const std::string longer[] = {std::string(40, '9'), std::string(28, '0') + "12345", std::string(300, '7')};
    std::vector<std::string> all(std::begin(values), std::end(values));
    all.insert(all.end(), std::begin(longer), std::end(longer));
    for (const std::string& value : all) {
        const std::string text = std::string("[S]\r\nK=") + value + "\r\n";
        ASSERT_TRUE(WriteFileBytes(dir_ / "int.ini", text));
        // A new file is written for each value, so the profile functions must drop any cached copy
        // first.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
        const int windows = static_cast<int>(GetPrivateProfileIntA("S", "K", 77, PathA("int.ini").c_str()));
        EXPECT_EQ(IniFile::Parse(text).GetInt("S", "K", 77), windows) << value;
    }
}

}  // namespace
}  // namespace lw
