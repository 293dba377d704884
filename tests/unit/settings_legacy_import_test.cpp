/*
 * Checks the import of accounts and options from the two older file formats, kLegacyConfFile and
 * kLegacyZevFile, through LoadAccountsWithImport and LoadOptionsWithImport. Each test writes or
 * copies files into the fixture's directory, loads a fresh AccountStore or CheckOptions, and
 * compares fields. The INI files named by kServerInfoFile and kConfigFile take precedence when
 * present, so saving after an import makes later loads ignore the old files. Truncated, random and
 * oversized inputs must keep counts within kMaxAccounts, kMaxAddresses and kMaxApps, and leave
 * fields not read as constructed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "settings/account_store.h"
#include "settings/legacy_import.h"
#include "settings/options_store.h"
#include "settings_test_support.h"

namespace lw {
namespace {

using testing_support::FixtureBytes;
using testing_support::SettingsDirTest;

// Appends end after every line, the last included, so the result reads like a file whose final
// line is terminated.
std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string out;
    for (const auto& line : lines) out += line + end;
    return out;
}

class LegacyImport : public SettingsDirTest {
protected:
    // Loads into a freshly constructed store and checks the return value. In these tests it is 0
    // when a source was read and 1 when no source file exists.
    std::unique_ptr<AccountStore> LoadAccounts(int expectedResult = 0) const {
        auto store = std::make_unique<AccountStore>();
        EXPECT_EQ(LoadAccountsWithImport(dir_, *store), expectedResult);
        return store;
    }
    // Same as LoadAccounts for options, starting from a default CheckOptions so fields the source
    // lacks keep their fresh values.
    CheckOptions LoadOptions(int expectedResult = 0) const {
        CheckOptions options;
        EXPECT_EQ(LoadOptionsWithImport(dir_, options), expectedResult);
        return options;
    }
};

// In the conf format, each account's flag line holds two digits, where a digit above 1 sets SvrAll
// or SvrWaveUse respectively. The account's fields follow the flag line, then an address count
// with three lines per address.
TEST_F(LegacyImport, ReadsTheAccountsOfTheConfFixture) {
    CopyFixture("legacy_conf", kLegacyConfFile);
    auto store = LoadAccounts();
    ASSERT_EQ(store->SvrCount, 2);

    const ServerAccount& main = store->Accounts[0];
    EXPECT_TRUE(main.SvrAll);        // flag digit 2
    EXPECT_FALSE(main.SvrWaveUse);   // flag digit 1 is not above 1
    EXPECT_EQ(main.SvrName, "メイン");
    EXPECT_EQ(main.SvrAddr, "pop.example.jp");
    EXPECT_EQ(main.SvrUser, "taro");
    // The password is compared with == inside EXPECT_TRUE, so a failure does not print the loaded
    // value.
    EXPECT_TRUE(main.SvrPswd == "pa55word");
    EXPECT_EQ(main.SvrWave, "C:\\ソフト\\着信.wav");
    EXPECT_TRUE(main.SvrUse);
    EXPECT_FALSE(main.SvrApop);
    EXPECT_EQ(main.SvrPort, 110);
    ASSERT_EQ(main.MailCount, 2);
    EXPECT_EQ(main.Addresses[0].MailName, "上司");
    EXPECT_EQ(main.Addresses[0].MailAddr, "boss@example.jp");
    EXPECT_EQ(main.Addresses[0].MailWave, "C:\\wav\\boss.wav");
    EXPECT_TRUE(main.Addresses[0].MailUse);
    EXPECT_EQ(main.Addresses[1].MailName, "能登");
    EXPECT_EQ(main.Addresses[1].MailWave, "");
    EXPECT_TRUE(main.Addresses[1].MailUse);

    const ServerAccount& sub = store->Accounts[1];
    EXPECT_FALSE(sub.SvrAll);
    EXPECT_TRUE(sub.SvrWaveUse);
    EXPECT_EQ(sub.SvrName, "Sub");
    EXPECT_TRUE(sub.SvrPswd == "Secret!9");
    EXPECT_EQ(sub.SvrWave, "");
    EXPECT_EQ(sub.MailCount, 0);
    EXPECT_EQ(sub.SvrPort, 110);
}

// The option line is read by position. Digits 7 and 8 give CfgTiming, here "1" and "5" for 15, and
// digits 9 to 14 give the six mouse codes in order, here 0, 3, 2, 5, 0 and 0.
TEST_F(LegacyImport, ReadsTheOptionsOfTheConfFixture) {
    CopyFixture("legacy_conf", kLegacyConfFile);
    const CheckOptions o = LoadOptions();
    // The option line 1,1,0,0,1,0,0,1,5,0,3,2,5,0,0.
    EXPECT_TRUE(o.CfgBeep);
    EXPECT_TRUE(o.CfgWave);
    EXPECT_FALSE(o.CfgMsg);
    EXPECT_TRUE(o.CfgTimer);
    EXPECT_FALSE(o.CfgUsePswd);
    EXPECT_EQ(o.CfgTiming, 15);
    EXPECT_EQ(o.CfgLMouse1, 0);
    EXPECT_EQ(o.CfgLMouse2, 3);
    EXPECT_EQ(o.CfgRMouse1, 2);
    EXPECT_EQ(o.CfgRMouse2, 5);
    EXPECT_EQ(o.CfgMMouse1, 0);
    EXPECT_EQ(o.CfgMMouse2, 0);
    EXPECT_TRUE(o.CfgPswd == "ひみつ");
    EXPECT_FALSE(o.CfgErrMsg);
    EXPECT_FALSE(o.CfgVerChk);
    ASSERT_EQ(o.MB.MBCount, 2);
    EXPECT_TRUE(o.MB.Apps[0].K_MB_AUTO);
    EXPECT_EQ(o.MB.Apps[0].K_MB_SERVER, 0);
    EXPECT_EQ(o.MB.Apps[0].K_MB_NAME, "メーラー");
    EXPECT_EQ(o.MB.Apps[0].K_MB_PATH, "C:\\mailer.exe");
    EXPECT_FALSE(o.MB.Apps[1].K_MB_AUTO);
    EXPECT_EQ(o.MB.Apps[1].K_MB_SERVER, -1);
    EXPECT_EQ(o.MB.Apps[1].K_MB_NAME, "Web");
    EXPECT_EQ(o.MBAppIndex, 1);
    // What the file does not carry keeps its fresh value.
    EXPECT_EQ(o.CfgCloseTime, 60);
    EXPECT_EQ(o.CfgTimeout, 120);
    EXPECT_EQ(o.K_RE_WIDTH[1], 100);
}

// Each application takes four lines: a two-digit line whose first digit sets K_MB_AUTO and whose
// second gives K_MB_SERVER, a flag line, the name and the path. When several applications are
// flagged, the last flagged one becomes MBAppIndex. Timing "00" or an option line too short to
// hold it gives 15, and "99" is clamped to 30. The sixth option digit sets CfgUsePswd.
TEST_F(LegacyImport, ConfOptionLineAndApplicationVariants) {
    struct Case {
        const char* name;
        std::vector<std::string> tail;  // the lines after an empty account part
        int timing;
        bool usePswd;
        int count;
        int appIndex;
    };
    const Case cases[] = {
        {"timing 00", {"110010000032500", "", "0"}, 15, false, 0, -1},
        {"timing 05", {"000001005000000", "pw", "0"}, 5, true, 0, -1},
        {"timing 99", {"000000099000000", "pw", "0"}, 30, false, 0, -1},
        {"short line", {"1", "", "-3"}, 15, false, 0, -1},
        {"later flag wins",
         {"000000010000000", "", "3", "11", "1", "a", "a.exe", "02", "0", "b", "b.exe", "13", "1", "c", "c.exe"},
         10, false, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every variant starts with a header line and an account count of 0, so its tail begins
        // directly at the option line.
        std::vector<std::string> lines = {"head", "0"};
        lines.insert(lines.end(), c.tail.begin(), c.tail.end());
        Write(kLegacyConfFile, Lines(lines));
        const CheckOptions o = LoadOptions();
        EXPECT_EQ(o.CfgTiming, c.timing);
        EXPECT_EQ(o.CfgUsePswd, c.usePswd);
        EXPECT_EQ(o.MB.MBCount, c.count);
        EXPECT_EQ(o.MBAppIndex, c.appIndex);
    }

    // Eleven applications are announced, but only kMaxApps are kept. The one at index 9 comes from
    // the line "19", giving auto on and server 9.
    std::vector<std::string> eleven = {"head", "0", "000000010000000", "", "11"};
    for (int k = 0; k < 11; ++k) eleven.insert(eleven.end(), {"1" + std::to_string(k), "0", "app" + std::to_string(k), "p"});
    Write(kLegacyConfFile, Lines(eleven));
    const CheckOptions o = LoadOptions();
    EXPECT_EQ(o.MB.MBCount, kMaxApps);
    EXPECT_EQ(o.MB.Apps[9].K_MB_NAME, "app9");
    EXPECT_EQ(o.MB.Apps[9].K_MB_SERVER, 9);
    EXPECT_TRUE(o.MB.Apps[9].K_MB_AUTO);
}

// The kLegacyZevFile format gives each account a single flag line, where 0 sets SvrAll and 1
// clears it. Fields the format does not carry, such as SvrWaveUse or CfgLMouse2, keep the values a
// fresh store or CheckOptions has. The file has no applications, so MBAppIndex stays -1.
TEST_F(LegacyImport, ReadsTheZevFixture) {
    CopyFixture("legacy_zev", kLegacyZevFile);
    auto store = LoadAccounts();
    ASSERT_EQ(store->SvrCount, 2);
    const ServerAccount& main = store->Accounts[0];
    EXPECT_TRUE(main.SvrAll);  // flag line 0
    EXPECT_EQ(main.SvrName, "メイン");
    EXPECT_EQ(main.SvrAddr, "pop.example.jp");
    EXPECT_EQ(main.SvrUser, "taro");
    EXPECT_TRUE(main.SvrPswd == "pa55word");
    EXPECT_TRUE(main.SvrWaveUse);  // as the store was constructed
    EXPECT_TRUE(main.SvrUse);
    EXPECT_EQ(main.SvrPort, 110);
    ASSERT_EQ(main.MailCount, 1);
    EXPECT_EQ(main.Addresses[0].MailName, "上司");
    EXPECT_EQ(main.Addresses[0].MailAddr, "boss@example.jp");
    EXPECT_TRUE(main.Addresses[0].MailUse);
    const ServerAccount& sub = store->Accounts[1];
    EXPECT_FALSE(sub.SvrAll);  // flag line 1
    EXPECT_TRUE(sub.SvrPswd == "Secret!9");
    EXPECT_EQ(sub.MailCount, 0);

    const CheckOptions o = LoadOptions();
    EXPECT_TRUE(o.CfgTimer);
    EXPECT_EQ(o.CfgTiming, 20);
    EXPECT_TRUE(o.CfgMsg);
    EXPECT_FALSE(o.CfgUsePswd);
    EXPECT_TRUE(o.CfgPswd == "ひみつ");
    EXPECT_EQ(o.CfgLMouse2, 3);  // fresh value
    EXPECT_EQ(o.MBAppIndex, -1);

    // The same file with bare LF line ends reads the same.
    std::string lf = FixtureBytes("legacy_zev", kLegacyZevFile);
    // Erases the CR of each CR LF pair, one pair per pass, to make a bare-LF copy of the fixture.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    Write(kLegacyZevFile, lf);
    EXPECT_TRUE(LoadAccounts()->Accounts[1].SvrPswd == "Secret!9");
    EXPECT_TRUE(LoadOptions().CfgPswd == "ひみつ");
}

// Accounts and options pick their sources separately. Accounts come from kServerInfoFile if
// present, otherwise from the conf file and then from kLegacyZevFile. Options come from
// kConfigFile, then the conf file, then kLegacyZevFile. With no source at all, both loads return 1
// and leave everything as constructed.
TEST_F(LegacyImport, ChoosesItsSourcesIndependently) {
    CopyFixture("legacy_conf", kLegacyConfFile);
    CopyFixture("legacy_zev", kLegacyZevFile);
    Write(kServerInfoFile, "[SvrIndex]\r\nSvrCount=1\r\n[SvrIndex_00]\r\nSvrName=from ini\r\n");
    EXPECT_EQ(LoadAccounts()->Accounts[0].SvrName, "from ini");
    EXPECT_EQ(LoadOptions().MB.MBCount, 2);  // from the newer file, not zev.dll

    Write(kServerInfoFile, "[SvrIndex]\r\nSvrCount=0\r\n");
    // An INI account file declaring no accounts still counts as a source, so the old files are not
    // consulted.
    EXPECT_EQ(LoadAccounts()->SvrCount, 0);  // a count of 0 still answers

    RemoveFile(File(kServerInfoFile));
    RemoveFile(File(kLegacyConfFile));
    Write(kConfigFile, "[Information]\r\nVerInfo=Larkwhistler224\r\n");
    EXPECT_EQ(LoadAccounts()->Accounts[0].SvrName, "メイン");  // from zev.dll
    // kConfigFile here holds only an Information section, yet it is still chosen, and its missing
    // CfgTimer key reads as off.
    EXPECT_FALSE(LoadOptions().CfgTimer);                   // from Config.ini

    RemoveFile(File(kLegacyZevFile));
    RemoveFile(File(kConfigFile));
    auto store = LoadAccounts(1);
    EXPECT_EQ(store->SvrCount, 0);
    EXPECT_TRUE(store->Accounts[0].SvrWaveUse);
    const CheckOptions o = LoadOptions(1);
    EXPECT_TRUE(o.CfgTimer);
    EXPECT_EQ(o.CfgLMouse2, 3);
}

// Saving the imported data writes the three INI files and leaves the conf file byte for byte.
// Overwriting the conf file afterwards changes nothing that loads, because the INI files now
// answer first.
TEST_F(LegacyImport, ImportThenSaveGivesTheIniFilesAndLeavesTheOldFile) {
    CopyFixture("legacy_conf", kLegacyConfFile);
    auto imported = LoadAccounts();
    const CheckOptions importedOptions = LoadOptions();
    ASSERT_TRUE(SaveAccounts(dir_, *imported));
    ASSERT_TRUE(SaveOptions(dir_, importedOptions));
    EXPECT_TRUE(Exists(kServerInfoFile));
    EXPECT_TRUE(Exists(kMailInfoFile));
    EXPECT_TRUE(Exists(kConfigFile));
    EXPECT_EQ(Read(kLegacyConfFile), FixtureBytes("legacy_conf", kLegacyConfFile));

    // From now on the INI files answer; the old file is not read again.
    Write(kLegacyConfFile, Lines({"head", "1", "2,2", "Changed", "x", "x", "xxx", "", "", "", "0", "000000000000000"}));
    auto reloaded = LoadAccounts();
    ASSERT_EQ(reloaded->SvrCount, 2);
    EXPECT_EQ(reloaded->Accounts[0].SvrName, "メイン");
    EXPECT_TRUE(reloaded->Accounts[0].SvrPswd == "pa55word");
    EXPECT_EQ(reloaded->Accounts[0].Addresses[1].MailName, "能登");
    const CheckOptions o = LoadOptions();
    EXPECT_TRUE(o.CfgTimer);
    EXPECT_EQ(o.CfgLMouse2, 3);
    EXPECT_EQ(o.MBAppIndex, 1);
    EXPECT_EQ(o.MB.Apps[0].K_MB_NAME, "メーラー");
}

TEST_F(LegacyImport, CountsOutsideTheLimitsTakeOnlyWhatFits) {
    // Account 0 announces 55 addresses: 50 are kept, the lines of the others passed over.
    std::vector<std::string> lines = {"head", "2", "0,0", "many", "s", "u", "abc", "", "g", "h", "55"};
    // All 55 announced addresses take three lines each. The five beyond kMaxAddresses must still
    // be consumed, so the second account starts at its own flag line.
    for (int j = 0; j < 55; ++j) lines.insert(lines.end(), {"n" + std::to_string(j), "a", "w"});
    // A negative address count reads as no addresses.
    lines.insert(lines.end(), {"0,0", "next", "s", "u", "abc", "", "g", "h", "-5"});
    lines.insert(lines.end(), {"000000012000000", "pw", "0"});
    Write(kLegacyConfFile, Lines(lines));
    auto store = LoadAccounts();
    ASSERT_EQ(store->SvrCount, 2);
    EXPECT_EQ(store->Accounts[0].MailCount, kMaxAddresses);
    EXPECT_EQ(store->Accounts[0].Addresses[49].MailName, "n49");
    EXPECT_EQ(store->Accounts[1].SvrName, "next");
    EXPECT_EQ(store->Accounts[1].MailCount, 0);
    EXPECT_EQ(LoadOptions().CfgTiming, 12);

    // A negative account count gives no accounts, and the option line follows directly.
    Write(kLegacyConfFile, Lines({"head", "-5", "000000007000000", "pw", "0"}));
    EXPECT_EQ(LoadAccounts()->SvrCount, 0);
    EXPECT_EQ(LoadOptions().CfgTiming, 7);

    // 999 announced, one present: only the account that is there.
    RemoveFile(File(kLegacyConfFile));
    // The file announces 999 accounts but holds one. Reading stops at the end of the file with
    // SvrCount 1, before any options are reached.
    Write(kLegacyZevFile, Lines({"999", "0", "only", "s", "u", "p", "0"}));
    auto zev = LoadAccounts();
    EXPECT_EQ(zev->SvrCount, 1);
    EXPECT_EQ(zev->Accounts[0].SvrName, "only");
    EXPECT_TRUE(LoadOptions().CfgTimer);  // the file ends before the options: fresh values
}

TEST_F(LegacyImport, LongLinesArriveInPiecesAsFromAFixedBuffer) {
    // zev.dll lines are read 255 bytes at a time: the rest of a long line is the next line.
    const std::string longName = std::string(255, 'n') + "REST";
    // The 259-byte name arrives as 255 bytes, which the 50-byte SvrName field cuts to 50, followed
    // by "REST" as the next line. "REST" therefore becomes SvrAddr, and every later field shifts
    // up one line.
    Write(kLegacyZevFile, Lines({"1", "0", longName, "user", "pw", "0"}));
    auto store = LoadAccounts();
    EXPECT_EQ(store->Accounts[0].SvrName, std::string(50, 'n'));
    EXPECT_EQ(store->Accounts[0].SvrAddr, "REST");
    EXPECT_EQ(store->Accounts[0].SvrUser, "user");

    // A line of exactly 255 bytes leaves its line end as an empty line of its own.
    Write(kLegacyZevFile, Lines({"1", "0", std::string(255, 'm'), "server", "pw", "0"}));
    EXPECT_EQ(LoadAccounts()->Accounts[0].SvrAddr, "");
}

// Every prefix of both fixtures, from empty to complete, must load within the fixture's own
// counts. Accounts past SvrCount must keep empty names, and CfgTiming must stay at least 1.
TEST_F(LegacyImport, DamagedFilesLeaveTheRestAsConstructed) {
    for (const char* name : {kLegacyConfFile, kLegacyZevFile}) {
        const std::string kind = std::string(name) == kLegacyConfFile ? "legacy_conf" : "legacy_zev";
        const std::string full = FixtureBytes(kind, name);
        for (std::size_t cut = 0; cut <= full.size(); ++cut) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            // Only the file being cut exists during each round, so the other format cannot fill in
            // what the cut removed.
            RemoveFile(File(kLegacyConfFile));
            RemoveFile(File(kLegacyZevFile));
            Write(name, full.substr(0, cut));
            auto store = LoadAccounts();
            ASSERT_LE(store->SvrCount, 2);
            for (int i = 0; i < kMaxAccounts; ++i) {
                ASSERT_LE(store->Accounts[i].MailCount, 2);
                if (i >= store->SvrCount) {
                    ASSERT_TRUE(store->Accounts[i].SvrName.empty());
                }
            }
            const CheckOptions o = LoadOptions();
            ASSERT_LE(o.MB.MBCount, 2);
            ASSERT_GE(o.CfgTiming, 1);
        }
    }

    // Cut after the name of the second account: it exists with what was read.
    const std::string conf = FixtureBytes("legacy_conf", kLegacyConfFile);
    // Cutting just after "Sub" and its CR LF, 5 bytes past the find, keeps the second account's
    // name line and nothing after it.
    Write(kLegacyConfFile, conf.substr(0, conf.find("Sub\r\n") + 5));
    auto store = LoadAccounts();
    ASSERT_EQ(store->SvrCount, 2);
    EXPECT_EQ(store->Accounts[1].SvrName, "Sub");
    EXPECT_EQ(store->Accounts[1].SvrAddr, "");
    EXPECT_EQ(store->Accounts[1].SvrPort, 110);
    const CheckOptions o = LoadOptions();
    EXPECT_TRUE(o.CfgTimer);  // the options were never reached
    EXPECT_EQ(o.CfgLMouse2, 3);

    // Random 8 KiB conf files must load within kMaxAccounts and kMaxApps. Odd rounds put "99" on
    // the count line after a one-line header, and round 0 puts a 1 MiB line of digits there.
    std::mt19937 random(3);
    for (int round = 0; round < 10; ++round) {
        std::string bytes(8192, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        if (round == 0) bytes = "30\n" + std::string(1 << 20, '7') + "\n" + bytes;
        Write(kLegacyConfFile, round % 2 ? "1\n99\n" + bytes : bytes);
        auto randomStore = LoadAccounts();
        EXPECT_LE(randomStore->SvrCount, kMaxAccounts);
        EXPECT_LE(LoadOptions().MB.MBCount, kMaxApps);
    }
}

}  // namespace
}  // namespace lw
