/*
 * Checks how AccountStore is read from and written to the server and mail files through
 * LoadAccounts and SaveAccounts, using the directory dir_ that SettingsDirTest provides. Loading
 * fills a store that the caller owns and returns a result code, which the fixture compares. Saving
 * writes a count section plus one section per account to the server file, and a count section plus
 * address sections per account to the mail file. The cases cover defaults, limits on counts and
 * field lengths, the exact bytes written, the scrambled password and its quoting, Unicode input,
 * and backups left by an interrupted save.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "settings/account_store.h"
#include "settings/ini_file.h"
#include "settings_test_support.h"

namespace lw {
namespace {

using testing_support::FixtureBytes;
using testing_support::SettingsDirTest;

class AccountFiles : public SettingsDirTest {
protected:
    // The store is returned even if the result code differs from the expected one, so a case can
    // check what was loaded either way. Every case expects 0 unless it passes another value.
    std::unique_ptr<AccountStore> Load(int expectedResult = 0) const {
        auto store = std::make_unique<AccountStore>();
        EXPECT_EQ(LoadAccounts(dir_, *store), expectedResult);
        return store;
    }
    // Re-parses the saved files so that a case can look at single keys instead of whole bytes.
    IniFile Servers() const { return IniFile::Parse(Read(kServerInfoFile)); }
    IniFile Mails() const { return IniFile::Parse(Read(kMailInfoFile)); }
};

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += text;
    return out;
}

// Stops at the first differing account count or address count, since the fields beyond it would be
// compared against unset entries.
void ExpectSameAccounts(const AccountStore& a, const AccountStore& b) {
    ASSERT_EQ(a.SvrCount, b.SvrCount);
    for (int i = 0; i < a.SvrCount; ++i) {
        SCOPED_TRACE("account " + std::to_string(i));
        const ServerAccount& x = a.Accounts[i];
        const ServerAccount& y = b.Accounts[i];
        EXPECT_EQ(x.SvrName, y.SvrName);
        EXPECT_EQ(x.SvrAddr, y.SvrAddr);
        EXPECT_EQ(x.SvrApop, y.SvrApop);
        EXPECT_EQ(x.SvrUser, y.SvrUser);
        // EXPECT_TRUE on == keeps a differing password out of the failure message.
        EXPECT_TRUE(x.SvrPswd == y.SvrPswd);
        EXPECT_EQ(x.SvrWave, y.SvrWave);
        EXPECT_EQ(x.SvrWaveUse, y.SvrWaveUse);
        EXPECT_EQ(x.SvrUse, y.SvrUse);
        EXPECT_EQ(x.SvrPort, y.SvrPort);
        EXPECT_EQ(x.SvrAll, y.SvrAll);
        EXPECT_EQ(x.SvrSecure, y.SvrSecure);
        EXPECT_EQ(x.SvrCertHash, y.SvrCertHash);
        ASSERT_EQ(x.MailCount, y.MailCount);
        for (int j = 0; j < x.MailCount; ++j) {
            EXPECT_EQ(x.Addresses[j].MailName, y.Addresses[j].MailName) << j;
            EXPECT_EQ(x.Addresses[j].MailAddr, y.Addresses[j].MailAddr) << j;
            EXPECT_EQ(x.Addresses[j].MailWave, y.Addresses[j].MailWave) << j;
            EXPECT_EQ(x.Addresses[j].MailUse, y.Addresses[j].MailUse) << j;
        }
    }
}

// The protection keys: absent in older files, kept only when they say something.
TEST_F(AccountFiles, ProtectionKeysLoadSafelyAndRoundTrip) {
    struct Case {
        const char* keys;  // lines added to the account's section
        int secure;
        const char* certHash;
    };
    // SvrSecure survives only as 1 or 2; 3, -1 and a non-number load as 0. A hash is kept only
    // when it is 64 hexadecimal digits.
    const Case cases[] = {
        {"", 0, ""},
        {"SvrSecure=1\r\n", 1, ""},
        {"SvrSecure=2\r\nSvrCertHash=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n", 2,
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"SvrSecure=3\r\n", 0, ""},
        {"SvrSecure=-1\r\n", 0, ""},
        {"SvrSecure=x\r\n", 0, ""},
        // A hash that is not 64 hex digits would trust nothing: it is dropped.
        {"SvrSecure=1\r\nSvrCertHash=AB:CD\r\n", 1, ""},
        {"SvrSecure=1\r\nSvrCertHash=GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG\r\n", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Write(kServerInfoFile, std::string("[SvrIndex]\r\nSvrCount=1\r\n[SvrIndex_00]\r\nSvrName=a\r\nSvrAddr=b\r\n") + c.keys);
        auto store = Load();
        ASSERT_EQ(store->SvrCount, 1);
        EXPECT_EQ(store->Accounts[0].SvrSecure, c.secure);
        EXPECT_EQ(store->Accounts[0].SvrCertHash, c.certHash);
        // Each case is saved and loaded again, so whatever the first load dropped stays dropped
        // after the round trip.
        ASSERT_TRUE(SaveAccounts(dir_, *store));
        const IniFile servers = Servers();
        // A plain account's section keeps exactly the keys it always had.
        EXPECT_EQ(servers.GetString("SvrIndex_00", "SvrSecure"), c.secure != 0 ? std::to_string(c.secure) : "");
        EXPECT_EQ(servers.GetString("SvrIndex_00", "SvrCertHash"), c.certHash);
        auto again = Load();
        ExpectSameAccounts(*store, *again);
    }
}

// The fixtures hold two accounts: the first with two addresses and the default port, the second
// with APOP, port 1110, everything off and no addresses.
TEST_F(AccountFiles, ReadsTheFixtureFiles) {
    CopyFixture("accounts", kServerInfoFile);
    CopyFixture("accounts", kMailInfoFile);
    auto store = Load();
    ASSERT_EQ(store->SvrCount, 2);

    const ServerAccount& main = store->Accounts[0];
    EXPECT_EQ(main.SvrName, "メイン");
    EXPECT_EQ(main.SvrAddr, "pop.example.jp");
    EXPECT_FALSE(main.SvrApop);
    EXPECT_EQ(main.SvrUser, "taro");
    EXPECT_TRUE(main.SvrPswd == "pa55word");
    EXPECT_EQ(main.SvrWave, "C:\\ソフト\\表示ポップ.wav");
    EXPECT_TRUE(main.SvrWaveUse);
    EXPECT_TRUE(main.SvrAll);
    EXPECT_TRUE(main.SvrUse);
    EXPECT_EQ(main.SvrPort, 110);
    ASSERT_EQ(main.MailCount, 2);
    EXPECT_EQ(main.Addresses[0].MailName, "上司");
    EXPECT_EQ(main.Addresses[0].MailAddr, "boss@example.jp");
    EXPECT_EQ(main.Addresses[0].MailWave, "C:\\wav\\boss.wav");
    EXPECT_TRUE(main.Addresses[0].MailUse);
    EXPECT_EQ(main.Addresses[1].MailName, "能登");
    EXPECT_EQ(main.Addresses[1].MailWave, "");
    EXPECT_FALSE(main.Addresses[1].MailUse);

    const ServerAccount& sub = store->Accounts[1];
    EXPECT_EQ(sub.SvrName, "Sub");
    EXPECT_TRUE(sub.SvrApop);
    EXPECT_EQ(sub.SvrUser, "hanako@example.com");
    EXPECT_TRUE(sub.SvrPswd == "Secret!9");
    EXPECT_FALSE(sub.SvrWaveUse);
    EXPECT_FALSE(sub.SvrAll);
    EXPECT_FALSE(sub.SvrUse);
    EXPECT_EQ(sub.SvrPort, 1110);
    EXPECT_EQ(sub.MailCount, 0);
}

// After the source files are removed, a save must write the fixture bytes exactly and leave no
// _bak file behind.
TEST_F(AccountFiles, WritesExactlyTheFixtureBytes) {
    CopyFixture("accounts", kServerInfoFile);
    CopyFixture("accounts", kMailInfoFile);
    auto store = Load();
    RemoveFile(File(kServerInfoFile));
    RemoveFile(File(kMailInfoFile));

    EXPECT_TRUE(SaveAccounts(dir_, *store));
    EXPECT_EQ(Read(kServerInfoFile), FixtureBytes("accounts", kServerInfoFile));
    EXPECT_EQ(Read(kMailInfoFile), FixtureBytes("accounts", kMailInfoFile));
    EXPECT_FALSE(Exists(std::string(kServerInfoFile) + "_bak"));
    EXPECT_FALSE(Exists(std::string(kMailInfoFile) + "_bak"));
}

// Every account up to kMaxAccounts is filled, with flags varied by index so that both values of
// each appear. Account 1 has kMaxAddresses addresses, and the passwords hold ; = [ ] and a double
// quote.
TEST_F(AccountFiles, EveryFieldSurvivesSaveAndLoad) {
    auto store = std::make_unique<AccountStore>();
    store->SvrCount = kMaxAccounts;
    for (int i = 0; i < kMaxAccounts; ++i) {
        ServerAccount& a = store->Accounts[i];
        const std::string n = std::to_string(i);
        // 25 ASCII bytes plus twelve two-byte characters plus one single-byte katakana make 25 +
        // 24 + 1 = 50 bytes, the longest name.
        a.SvrName = i == 0 ? std::string(25, 'N') + "名前名前名前名前名前名前ｱ" : "アカウント" + n;  // 0: 50 bytes
        a.SvrAddr = "pop" + n + ".example.jp";
        a.SvrApop = i % 2 == 0;
        a.SvrUser = "user" + n;
        a.SvrPswd = i == 0 ? std::string(50, 'p') : "pw;=[]\"" + n;
        // 130 two-byte characters make 260 bytes, the longest wave path.
        a.SvrWave = i == 0 ? Repeat("表", 130) : "C:\\ソフト\\" + n + ".wav";  // 0: 260 bytes
        a.SvrWaveUse = i % 3 == 0;
        a.SvrUse = i % 4 != 0;
        a.SvrPort = 100 + i;
        a.SvrAll = i % 5 == 0;
        a.MailCount = i == 1 ? kMaxAddresses : i % 3;
        for (int j = 0; j < a.MailCount; ++j) {
            TargetAddress& t = a.Addresses[j];
            t.MailName = "宛先" + std::to_string(j);
            t.MailAddr = "to" + std::to_string(j) + "@example.jp";
            t.MailWave = j % 2 ? "" : "C:\\ポ|\\" + std::to_string(j) + ".wav";
            t.MailUse = j % 2 == 0;
        }
    }
    ASSERT_EQ(store->Accounts[0].SvrName.size(), 50u);
    ASSERT_EQ(store->Accounts[0].SvrWave.size(), 260u);

    EXPECT_TRUE(SaveAccounts(dir_, *store));
    auto loaded = Load();
    ExpectSameAccounts(*store, *loaded);
}

TEST_F(AccountFiles, PasswordIsStoredXoredWithFF) {
    auto store = std::make_unique<AccountStore>();
    ASSERT_EQ(store->AddAccount(ServerAccount::NewFromList()), 0);
    const std::string plain = "Pa$$ w0rd;=\"'";
    store->Accounts[0].SvrPswd = plain;
    ASSERT_TRUE(SaveAccounts(dir_, *store));

    // Each stored byte is the plain byte XOR 0xFF, and the length is kept. No byte can equal its
    // plain form, since x ^ 0xFF differs from x for every x.
    const std::string stored = Servers().GetString("SvrIndex_00", "SvrPswd");
    ASSERT_EQ(stored.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NE(stored[i], plain[i]) << "byte " << i;
        EXPECT_EQ(static_cast<unsigned char>(stored[i]), static_cast<unsigned char>(plain[i]) ^ 0xFF) << "byte " << i;
    }
    EXPECT_TRUE(Load()->Accounts[0].SvrPswd == plain);

    std::string text = plain;
    // XorBytes touches only the first n bytes. Applying it twice gives back the plain text.
    XorBytes(text.data(), 4, 0xFF);
    EXPECT_TRUE(text.substr(4) == plain.substr(4));
    XorBytes(text.data(), 4, 0xFF);
    EXPECT_TRUE(text == plain);
}

// Passwords whose scrambled form starts or ends with a blank, a tab, 0x1A or a quote, or is
// enclosed in quotes: the writer must keep them, the reader must not trim or unquote them.
const char* const kAwkwardPasswords[] = {
    "pa55word",           // ASCII: scrambled bytes need nothing
    "ﾟｶﾀｶﾅﾟ",             // 0xDF at both ends: a blank once scrambled
    "果因",               // ends in the trail byte 0xF6: a tab
    "因果",               // a tab inside
    "牙亥",               // ends in the trail byte 0xE5: 0x1A
    "ﾝ秘密胃",            // 0xDD ... 0xDD: enclosed in double quotes
    "ﾘsecretﾘ",           // 0xD8 ... 0xD8: enclosed in single quotes
    "ﾝ",                  // a lone double quote
    "ﾟ",                  // only a blank
    " \"plain\" ",      // blanks and quotes of its own (scrambled: high bytes)
};

TEST_F(AccountFiles, AwkwardPasswordsSurviveSaveAndLoad) {
    auto store = std::make_unique<AccountStore>();
    for (const char* password : kAwkwardPasswords) {
        ServerAccount account = ServerAccount::NewFromList();
        account.SvrName = "a" + std::to_string(store->SvrCount);
        account.SvrPswd = password;
        // Every password here must pass AccountPasswordStorable before it is added, or the round
        // trip would prove nothing.
        ASSERT_TRUE(AccountPasswordStorable(password)) << store->SvrCount;
        ASSERT_EQ(store->AddAccount(account), 0);
    }
    ASSERT_TRUE(SaveAccounts(dir_, *store));
    auto loaded = Load();
    for (int i = 0; i < store->SvrCount; ++i)
        EXPECT_TRUE(loaded->Accounts[i].SvrPswd == store->Accounts[i].SvrPswd) << "password " << i;  // never printed
    // Only what had to be protected is quoted: the ASCII one is stored bare, as always.
    EXPECT_EQ(Servers().GetString("SvrIndex_00", "SvrPswd").size(), 8u);
    // 'p' XOR 0xFF is 0x8F and 'a' XOR 0xFF is 0x9E, so the first account's scrambled bytes follow
    // the equals sign directly, with no quote.
    EXPECT_NE(Read(kServerInfoFile).find("SvrPswd=\x8F\x9E"), std::string::npos);
}

TEST_F(AccountFiles, PasswordsThatCannotBeStoredAreKnown) {
    // Trail bytes 0xF2 and 0xF5 scramble to CR and LF; 0xFF to NUL.
    for (const char* password : {"允", "員", "x允x", "\xFF"}) EXPECT_FALSE(AccountPasswordStorable(password));
    // An empty password has no bytes to turn into a line break or NUL, so it can be stored.
    EXPECT_TRUE(AccountPasswordStorable(""));
}

TEST_F(AccountFiles, StoredPasswordsLoadAsBefore) {
    // Written by earlier versions: bare scrambled bytes, one of them ending in a lone lead byte
    // (plain 'z' is 0x85), which is not text and must stay.
    Write(kServerInfoFile,
          "[SvrIndex]\r\nSvrCount=2\r\n[SvrIndex_00]\r\nSvrPswd=\x9E\x9D\x85\r\n"
          "[SvrIndex_01]\r\nSvrName=n\x83\r\nSvrPswd=\x8F\x9E\xCA\xCA\r\n");
    auto store = Load();
    // 'a' and 'b' scrambled are 0x9E and 0x9D, so the first value reads back as "abz" with its
    // final byte intact.
    EXPECT_TRUE(store->Accounts[0].SvrPswd == "abz");
    EXPECT_TRUE(store->Accounts[1].SvrPswd == "pa55");
    // A text value that ends in half a character loses that half.
    EXPECT_EQ(store->Accounts[1].SvrName, "n");
}

TEST_F(AccountFiles, UnicodeFilesLoadLikeTheCp932Ones) {
    CopyFixture("accounts", kServerInfoFile);
    CopyFixture("accounts", kMailInfoFile);
    auto expected = Load();
    // The one value changed in the Unicode fixtures: "pa55word" scrambled is no CP932 text at all.
    expected->Accounts[0].SvrPswd = "abcd";
    for (const char* kind : {"utf16", "utf8bom"}) {
        SCOPED_TRACE(kind);
        CopyFixture(kind, kServerInfoFile);
        CopyFixture(kind, kMailInfoFile);
        auto loaded = Load();
        ExpectSameAccounts(*expected, *loaded);
        // The next save writes CP932 and keeps every account.
        ASSERT_TRUE(SaveAccounts(dir_, *loaded));
        // Only the mail file is compared with the CP932 fixture, since the server file now holds
        // the changed password.
        EXPECT_EQ(Read(kMailInfoFile), FixtureBytes("accounts", kMailInfoFile));
        ExpectSameAccounts(*expected, *Load());
    }
}

TEST_F(AccountFiles, MissingKeysTakeTheirDefaults) {
    // A key with an empty value, here SvrWave, loads like a missing one. The mail file gives a
    // count but no address section.
    Write(kServerInfoFile, "[SvrIndex]\r\nSvrCount=1\r\n[SvrIndex_00]\r\nSvrName=only\r\nSvrWave=\r\n");
    Write(kMailInfoFile, "[MainIndexCount_00]\r\nMailCount=1\r\n");
    auto store = Load();
    const ServerAccount& a = store->Accounts[0];
    EXPECT_EQ(a.SvrName, "only");
    EXPECT_EQ(a.SvrAddr, "");
    EXPECT_FALSE(a.SvrApop);
    EXPECT_FALSE(a.SvrWaveUse);  // read with 0, unlike the constructed store's true
    EXPECT_FALSE(a.SvrAll);
    EXPECT_TRUE(a.SvrUse);
    // Missing keys load as: SvrUse on, port 110, APOP, sound and all-mail off. An address with no
    // section has its use flag off and an empty name.
    EXPECT_EQ(a.SvrPort, 110);
    ASSERT_EQ(a.MailCount, 1);
    EXPECT_FALSE(a.Addresses[0].MailUse);
    EXPECT_EQ(a.Addresses[0].MailName, "");
}

TEST_F(AccountFiles, AccountCountDecidesTheResult) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no ServerInfo.ini
        int result;
        int count;
    };
    // Result 1 means there is no usable count: no file, no count key or a negative count. A count
    // of 0 is valid, and a count above the limit is cut to kMaxAccounts with result 0.
    const Case cases[] = {
        {"no file", nullptr, 1, 0},
        {"no count", "[SvrIndex_00]\r\nSvrName=x\r\n", 1, 0},
        {"negative count", "[SvrIndex]\r\nSvrCount=-5\r\n", 1, 0},
        {"zero", "[SvrIndex]\r\nSvrCount=0\r\n", 0, 0},
        {"above the limit", "[SvrIndex]\r\nSvrCount=999\r\n", 0, kMaxAccounts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveFile(File(kServerInfoFile));
        if (c.file) Write(kServerInfoFile, c.file);
        EXPECT_EQ(Load(c.result)->SvrCount, c.count);
    }
}

TEST_F(AccountFiles, AddressCountsAreClampedAndAMissingOneEndsTheAddresses) {
    std::string servers = "[SvrIndex]\r\nSvrCount=3\r\n";
    std::string mails = "[MainIndexCount_00]\r\nMailCount=999\r\n";
    for (int j = 0; j < 60; ++j)
        mails += "[MailIndex_00_" + std::to_string(j) + "]\r\nMailName=n" + std::to_string(j) + "\r\n";
    // Account 1 has no count section, which ends the reading, so the section for account 2 is
    // never read.
    mails += "[MainIndexCount_02]\r\nMailCount=1\r\n[MailIndex_02_00]\r\nMailName=never\r\n";
    Write(kServerInfoFile, servers);
    Write(kMailInfoFile, mails);
    auto store = Load();
    // The 999 addresses are cut to kMaxAddresses, and every one of them is read from its own
    // section.
    EXPECT_EQ(store->Accounts[0].MailCount, kMaxAddresses);
    EXPECT_EQ(store->Accounts[0].Addresses[49].MailName, "n49");
    EXPECT_EQ(store->Accounts[1].MailCount, 0);
    EXPECT_EQ(store->Accounts[2].MailCount, 0);  // reading stopped at account 1
    EXPECT_EQ(store->Accounts[2].Addresses[0].MailName, "");

    // A negative address count loads as no addresses.
    Write(kMailInfoFile, "[MainIndexCount_00]\r\nMailCount=-5\r\n");
    EXPECT_EQ(Load()->Accounts[0].MailCount, 0);
}

TEST_F(AccountFiles, SavingWritesOnlyTheAccountsInUse) {
    CopyFixture("accounts", kServerInfoFile);
    CopyFixture("accounts", kMailInfoFile);
    auto store = Load();
    // After the first account is deleted, the remaining one is saved under index 00, and the mail
    // file keeps only its count section, with 0.
    ASSERT_EQ(store->DeleteAccount(0), 0);
    ASSERT_TRUE(SaveAccounts(dir_, *store));
    EXPECT_EQ(Servers().SectionNames(), (std::vector<std::string>{"SvrIndex", "SvrIndex_00"}));
    EXPECT_EQ(Servers().GetString("SvrIndex_00", "SvrName"), "Sub");
    EXPECT_EQ(Mails().SectionNames(), std::vector<std::string>{"MainIndexCount_00"});
    EXPECT_EQ(Read(kMailInfoFile), "[MainIndexCount_00]\r\nMailCount=0\r\n");

    // With no accounts left, the server file keeps only the zero count, and the mail file is
    // removed.
    ASSERT_EQ(store->DeleteAccount(0), 0);
    ASSERT_TRUE(SaveAccounts(dir_, *store));
    EXPECT_EQ(Read(kServerInfoFile), "[SvrIndex]\r\nSvrCount=0\r\n");
    EXPECT_FALSE(Exists(kMailInfoFile));
}

TEST_F(AccountFiles, AnInterruptedSaveLosesNothing) {
    // An older version's save moved both files to their backups, and ServerInfo.ini was cut
    // off while being written anew: the backups hold the settings.
    Write(std::string(kServerInfoFile) + "_bak", FixtureBytes("accounts", kServerInfoFile));
    Write(std::string(kMailInfoFile) + "_bak", FixtureBytes("accounts", kMailInfoFile));
    Write(kServerInfoFile, "[SvrIndex]\r\nSvrCount=2\r\n[SvrIndex_00]\r\nSvrNa");
    // The cut-off server file is passed over in favour of the backups: two accounts, with the
    // first account's two addresses.
    auto store = Load();
    ASSERT_EQ(store->SvrCount, 2);
    EXPECT_EQ(store->Accounts[0].MailCount, 2);

    // The next save starts clean and leaves exactly the current content.
    store->Accounts[0].SvrName = "Renamed";
    ASSERT_TRUE(SaveAccounts(dir_, *store));
    // The save leaves no backups behind, and the mail file it writes equals the fixture byte for
    // byte.
    EXPECT_FALSE(Exists(std::string(kServerInfoFile) + "_bak"));
    EXPECT_FALSE(Exists(std::string(kMailInfoFile) + "_bak"));
    EXPECT_EQ(Load()->Accounts[0].SvrName, "Renamed");
    EXPECT_EQ(Read(kMailInfoFile), FixtureBytes("accounts", kMailInfoFile));
}

TEST_F(AccountFiles, BadFilesLoadWithinTheFields) {
    const std::string huge(10000, 'x');
    Write(kServerInfoFile, "[SvrIndex]\r\nSvrCount=1\r\n[SvrIndex_00]\r\nSvrName=" + huge + "\r\nSvrPswd=" + huge +
                               "\r\nSvrWave=" + huge + "\r\nSvrPort=" + std::string(1 << 20, '9') + "\r\n");
    Write(kMailInfoFile, "[MainIndexCount_00]\r\nMailCount=1\r\n[MailIndex_00_00]\r\nMailName=" + huge +
                             "\r\nMailWave=" + huge + "\r\n");
    auto store = Load();
    const ServerAccount& a = store->Accounts[0];
    // Oversized values are cut to the field limits: 50 bytes for name and password, 260 for the
    // wave path.
    EXPECT_EQ(a.SvrName.size(), 50u);
    EXPECT_EQ(a.SvrPswd.size(), 50u);
    EXPECT_EQ(a.SvrWave.size(), 260u);
    // A port of a million nines loads as ParseProfileInt gives for 29 nines.
    EXPECT_EQ(a.SvrPort, ParseProfileInt(std::string(29, '9')));  // as Windows reads it
    EXPECT_EQ(a.Addresses[0].MailName.size(), 50u);
    EXPECT_EQ(a.Addresses[0].MailWave.size(), 260u);

    // The fixed seed of 7 gives the same random bytes on every run. Each round puts 4096 random
    // bytes after a valid count of 30.
    std::mt19937 random(7);
    for (int round = 0; round < 10; ++round) {
        std::string bytes(4096, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        Write(kServerInfoFile, "[SvrIndex]\r\nSvrCount=30\r\n" + bytes);
        Write(kMailInfoFile, bytes);
        auto loaded = Load();
        // Random content never changes the account count of 30, and no address count goes above
        // kMaxAddresses.
        EXPECT_EQ(loaded->SvrCount, 30);
        for (const ServerAccount& acc : loaded->Accounts) EXPECT_LE(acc.MailCount, kMaxAddresses);
    }
}

}  // namespace
}  // namespace lw
