/*
 * Checks LoadOptions and SaveOptions on the INI file named by kConfigFile. The tests cover fixture
 * reading, exact output bytes, a round trip of every CheckOptions field, defaults for missing
 * keys, clamping of values out of range, unicode input, and saves that fail or are cut off.
 * ExpectSameOptions compares two CheckOptions field by field and judges each round trip.
 * InjectReplaceFault stops SaveOptions at a chosen step, to show the previous file stays intact
 * until a save completes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "settings/ini_file.h"
#include "settings/options_store.h"
#include "text/files.h"
#include "settings_test_support.h"

namespace lw {
namespace {

using testing_support::FixtureBytes;
using testing_support::SettingsDirTest;

class OptionFiles : public SettingsDirTest {
protected:
    CheckOptions Load(int expectedResult = 0) const {
        CheckOptions options;
        EXPECT_EQ(LoadOptions(dir_, options), expectedResult);
        return options;
    }
    // Parses the file as written, for checks on single keys.
    IniFile Config() const { return IniFile::Parse(Read(kConfigFile)); }
};

// The application counts are asserted equal first. On a mismatch the ASSERT returns from this
// function, so the loop never indexes past either count, and entries beyond MB.MBCount are not
// compared.
void ExpectSameOptions(const CheckOptions& a, const CheckOptions& b) {
    EXPECT_EQ(a.CfgBeep, b.CfgBeep);
    EXPECT_EQ(a.CfgWave, b.CfgWave);
    EXPECT_EQ(a.CfgMsg, b.CfgMsg);
    EXPECT_EQ(a.CfgErrMsg, b.CfgErrMsg);
    EXPECT_EQ(a.CfgCloseMsg, b.CfgCloseMsg);
    EXPECT_EQ(a.CfgCloseTime, b.CfgCloseTime);
    EXPECT_EQ(a.CfgTimer, b.CfgTimer);
    EXPECT_EQ(a.CfgTiming, b.CfgTiming);
    EXPECT_EQ(a.CfgTimeout, b.CfgTimeout);
    EXPECT_EQ(a.CfgUsePswd, b.CfgUsePswd);
    EXPECT_TRUE(a.CfgPswd == b.CfgPswd);
    EXPECT_EQ(a.CfgVerChk, b.CfgVerChk);
    EXPECT_EQ(a.CfgScrollLock, b.CfgScrollLock);
    EXPECT_EQ(a.CfgProtLog, b.CfgProtLog);
    EXPECT_EQ(a.CfgUnconsent, b.CfgUnconsent);
    EXPECT_EQ(a.CfgSaveCM, b.CfgSaveCM);
    EXPECT_EQ(a.CfgShortcutSU, b.CfgShortcutSU);
    EXPECT_EQ(a.CfgLMouse1, b.CfgLMouse1);
    EXPECT_EQ(a.CfgLMouse2, b.CfgLMouse2);
    EXPECT_EQ(a.CfgRMouse1, b.CfgRMouse1);
    EXPECT_EQ(a.CfgRMouse2, b.CfgRMouse2);
    EXPECT_EQ(a.CfgMMouse1, b.CfgMMouse1);
    EXPECT_EQ(a.CfgMMouse2, b.CfgMMouse2);
    EXPECT_EQ(a.MBAppIndex, b.MBAppIndex);
    ASSERT_EQ(a.MB.MBCount, b.MB.MBCount);
    for (int i = 0; i < a.MB.MBCount; ++i) {
        EXPECT_EQ(a.MB.Apps[i].K_MB_NAME, b.MB.Apps[i].K_MB_NAME) << i;
        EXPECT_EQ(a.MB.Apps[i].K_MB_PATH, b.MB.Apps[i].K_MB_PATH) << i;
        EXPECT_EQ(a.MB.Apps[i].K_MB_SERVER, b.MB.Apps[i].K_MB_SERVER) << i;
        EXPECT_EQ(a.MB.Apps[i].K_MB_AUTO, b.MB.Apps[i].K_MB_AUTO) << i;
    }
    for (int w = 0; w < 3; ++w) EXPECT_EQ(a.K_RE_WIDTH[w], b.K_RE_WIDTH[w]) << w;
}

// Each expected value is the one stored in the options fixture. Several differ from a fresh
// CheckOptions, so a read that silently fell back to defaults would fail.
TEST_F(OptionFiles, ReadsTheFixtureFile) {
    CopyFixture("options", kConfigFile);
    const CheckOptions o = Load();
    EXPECT_TRUE(o.CfgBeep);
    EXPECT_FALSE(o.CfgWave);
    EXPECT_TRUE(o.CfgMsg);
    EXPECT_TRUE(o.CfgErrMsg);
    EXPECT_TRUE(o.CfgCloseMsg);
    EXPECT_EQ(o.CfgCloseTime, 45);
    EXPECT_TRUE(o.CfgTimer);
    EXPECT_EQ(o.CfgTiming, 7);
    EXPECT_TRUE(o.CfgUsePswd);
    EXPECT_TRUE(o.CfgPswd == "ひみつ");
    EXPECT_FALSE(o.CfgVerChk);
    EXPECT_TRUE(o.CfgScrollLock);
    EXPECT_TRUE(o.CfgProtLog);
    EXPECT_TRUE(o.CfgUnconsent);
    EXPECT_FALSE(o.CfgSaveCM);
    EXPECT_TRUE(o.CfgShortcutSU);
    EXPECT_EQ(o.CfgTimeout, 200);
    EXPECT_EQ(o.CfgLMouse1, 1);
    EXPECT_EQ(o.CfgLMouse2, 3);
    EXPECT_EQ(o.CfgRMouse1, 2);
    EXPECT_EQ(o.CfgRMouse2, 5);
    EXPECT_EQ(o.CfgMMouse1, 7);
    EXPECT_EQ(o.CfgMMouse2, 8);
    EXPECT_EQ(o.MBAppIndex, 1);
    ASSERT_EQ(o.MB.MBCount, 2);
    EXPECT_EQ(o.MB.Apps[0].K_MB_NAME, "メーラー");
    EXPECT_EQ(o.MB.Apps[0].K_MB_PATH, "C:\\Program Files\\表計算\\mailer.exe");
    EXPECT_EQ(o.MB.Apps[0].K_MB_SERVER, 0);
    EXPECT_TRUE(o.MB.Apps[0].K_MB_AUTO);
    EXPECT_EQ(o.MB.Apps[1].K_MB_NAME, "Web");
    EXPECT_EQ(o.MB.Apps[1].K_MB_SERVER, -1);
    EXPECT_FALSE(o.MB.Apps[1].K_MB_AUTO);
    EXPECT_EQ(o.K_RE_WIDTH[0], 120);
    EXPECT_EQ(o.K_RE_WIDTH[1], 250);
    EXPECT_EQ(o.K_RE_WIDTH[2], 400);
}

// Loading and then saving into a directory with no kConfigFile must reproduce the fixture byte for
// byte, including key order, spelling and CR LF. The save must also leave no "_bak" file behind.
TEST_F(OptionFiles, WritesExactlyTheFixtureBytes) {
    CopyFixture("options", kConfigFile);
    const CheckOptions loaded = Load();
    RemoveFile(File(kConfigFile));
    EXPECT_TRUE(SaveOptions(dir_, loaded));
    EXPECT_EQ(Read(kConfigFile), FixtureBytes("options", kConfigFile));
    EXPECT_FALSE(Exists(std::string(kConfigFile) + "_bak"));
}

// The expected text fixes the written order: Information, then Congig with every Cfg key followed
// by the three zero-padded K_RE_WIDTH keys, then MailBoot, then Special. It also gives the fresh
// values, among them CfgTimer 1, CfgTiming 15 and CfgTimeout 120.
TEST_F(OptionFiles, FreshOptionsWriteTheSmallestFile) {
    // No applications: "MailBoot" holds only the count and MBAppIndex, -1 written as "-1".
    EXPECT_TRUE(SaveOptions(dir_, CheckOptions{}));
    EXPECT_EQ(Read(kConfigFile),
              "[Information]\r\nVerInfo=Larkwhistler224\r\n"
              "[Congig]\r\nCfgBeep=0\r\nCfgWave=0\r\nCfgMsg=0\r\nCfgErrMsg=0\r\nCfgCloseMsg=0\r\n"
              "CfgCloseTime=60\r\nCfgTimer=1\r\nCfgTiming=15\r\nCfgUsePswd=0\r\nCfgPswd=\r\nCfgVerChk=0\r\n"
              "CfgScrollLock=0\r\nCfgProtLog=0\r\nCfgUnconsent=0\r\nCfgSaveCM=0\r\nCfgShortcutSU=0\r\n"
              "CfgTimeout=120\r\nCfgLMouse1=0\r\nCfgLMouse2=3\r\nCfgRMouse1=2\r\nCfgRMouse2=5\r\nCfgMMouse1=0\r\n"
              "CfgMMouse2=0\r\nK_RE_WIDTH00=100\r\nK_RE_WIDTH01=100\r\nK_RE_WIDTH02=100\r\n"
              "[MailBoot]\r\nMBCount=0\r\nMBAppIndex=-1\r\n"
              "[Special]\r\nLog=0\r\n");
    EXPECT_EQ(Load().MBAppIndex, -1);
}

// Every field moves away from its fresh value, several to the edge of the ranges that
// OutOfRangeValuesAreClampedOnLoad shows. CfgTiming goes to 30, CfgCloseTime to 999, CfgTimeout to
// 30 and MBAppIndex to 9. The password is 44 bytes plus three two-byte characters, 50 in all, and
// K_MB_SERVER runs from -1 to kMaxApps - 2.
TEST_F(OptionFiles, EveryFieldSurvivesSaveAndLoad) {
    CheckOptions o;
    o.CfgBeep = o.CfgWave = o.CfgMsg = o.CfgErrMsg = o.CfgCloseMsg = true;
    o.CfgCloseTime = 999;
    o.CfgTimer = false;
    o.CfgTiming = 30;
    o.CfgTimeout = 30;
    o.CfgUsePswd = true;
    o.CfgPswd = std::string(44, 'k') + "秘密秘";  // 50 bytes
    o.CfgVerChk = o.CfgScrollLock = o.CfgProtLog = o.CfgUnconsent = o.CfgSaveCM = o.CfgShortcutSU = true;
    o.CfgLMouse1 = 8;
    o.CfgLMouse2 = 7;
    o.CfgRMouse1 = 2;
    o.CfgRMouse2 = 6;
    o.CfgMMouse1 = 4;
    o.CfgMMouse2 = 1;
    o.MBAppIndex = 9;
    o.MB.MBCount = kMaxApps;
    for (int i = 0; i < kMaxApps; ++i) {
        o.MB.Apps[i].K_MB_NAME = "ソフト" + std::to_string(i);
        o.MB.Apps[i].K_MB_PATH = i == 0 ? std::string(257, 'p') + "ポ|" : "C:\\表\\" + std::to_string(i) + ".exe";
        o.MB.Apps[i].K_MB_SERVER = i - 1;
        o.MB.Apps[i].K_MB_AUTO = i % 2 == 1;
    }
    o.K_RE_WIDTH[0] = 0;
    o.K_RE_WIDTH[1] = 1;
    o.K_RE_WIDTH[2] = 2048;
    // The first path is 257 bytes plus two for "ポ" and one for '|', giving 260, the full length
    // BadFilesLoadWithinTheFields allows, so it must survive whole.
    ASSERT_EQ(o.MB.Apps[0].K_MB_PATH.size(), 260u);

    EXPECT_TRUE(SaveOptions(dir_, o));
    ExpectSameOptions(o, Load());
}

// A file with only an Information section still loads with result 0. Every key it lacks takes the
// reader's own default, which differs from a fresh CheckOptions for CfgTimer and for the mouse
// codes: a fresh CfgLMouse2 is 3, here 0.
TEST_F(OptionFiles, AFileWithOnlyInformationTakesTheMissingKeyDefaults) {
    CopyFixture("options_info_only", kConfigFile);
    CheckOptions o = Load();
    EXPECT_FALSE(o.CfgTimer);  // fresh options have it on; a file without the key has it off
    EXPECT_EQ(o.CfgTiming, 15);
    EXPECT_EQ(o.CfgCloseTime, 60);
    EXPECT_EQ(o.CfgTimeout, 120);
    for (int code : {o.CfgLMouse1, o.CfgLMouse2, o.CfgRMouse1, o.CfgRMouse2, o.CfgMMouse1, o.CfgMMouse2})
        EXPECT_EQ(code, 0);
    EXPECT_EQ(o.MB.MBCount, 0);
    EXPECT_EQ(o.MBAppIndex, -1);
    EXPECT_TRUE(o.CfgPswd.empty());
    EXPECT_EQ(o.K_RE_WIDTH[2], 100);

    // An application without its server key belongs to account 0, not to none.
    Write(kConfigFile, "[MailBoot]\r\nMBCount=1\r\nK_MB_NAME_00=x\r\n");
    EXPECT_EQ(Load().MB.Apps[0].K_MB_SERVER, 0);
}

// A missing file, an empty file, or a file with keys but no section header all return 1 and leave
// the caller's options untouched. The preset CfgTiming 3 and password therefore survive.
TEST_F(OptionFiles, NoSectionMeansNothingIsChanged) {
    const char* files[] = {nullptr, "", "; comment\r\nCfgBeep=1\r\n"};
    for (const char* file : files) {
        RemoveFile(File(kConfigFile));
        if (file) Write(kConfigFile, file);
        CheckOptions o;
        o.CfgTiming = 3;
        o.CfgPswd = "keep";
        EXPECT_EQ(LoadOptions(dir_, o), 1);
        EXPECT_EQ(o.CfgTiming, 3);
        EXPECT_TRUE(o.CfgPswd == "keep");
    }
}

// When the file has no MBAppIndex key, flags from the older MOUSEOP keys pick MBAppIndex. Saving
// writes MBAppIndex and the Information version, drops every MOUSEOP key, and the index reloads
// unchanged.
TEST_F(OptionFiles, OlderMouseOperationFlagsBecomeMBAppIndexAndVanishAtTheNextSave) {
    CopyFixture("options_mouseop", kConfigFile);
    const CheckOptions o = Load();
    EXPECT_EQ(o.MBAppIndex, 1);  // applications 01 and 02 are flagged: the first one wins
    ASSERT_EQ(o.MB.MBCount, 3);
    EXPECT_EQ(o.MB.Apps[2].K_MB_SERVER, -1);

    ASSERT_TRUE(SaveOptions(dir_, o));
    const std::string written = Read(kConfigFile);
    EXPECT_NE(written.find("\r\nMBAppIndex=1\r\n"), std::string::npos);
    EXPECT_EQ(written.find("MOUSEOP"), std::string::npos);
    EXPECT_EQ(Config().GetString("Information", "VerInfo"), "Larkwhistler224");
    EXPECT_EQ(Load().MBAppIndex, 1);

    // A file that names MBAppIndex itself keeps it, flags or not.
    std::string withIndex = FixtureBytes("options_mouseop", kConfigFile);
    // Inserting just before the MBCount line puts the key inside the MailBoot section, where it
    // overrides the flags.
    withIndex.insert(withIndex.find("MBCount=3\r\n"), "MBAppIndex=2\r\n");
    Write(kConfigFile, withIndex);
    EXPECT_EQ(Load().MBAppIndex, 2);
}

// The rows trace the clamps: CfgTiming to 1..30, CfgCloseTime and CfgTimeout to 30..999, and
// MBCount to 0..kMaxApps. MBAppIndex survives only when it names an application within the clamped
// count, so -7 and 42 become -1 while 9 stays.
TEST_F(OptionFiles, OutOfRangeValuesAreClampedOnLoad) {
    struct Case {
        const char* congig;
        const char* mailBoot;
        int timing, closeTime, timeout, count, appIndex;
    };
    const Case cases[] = {
        {"CfgTiming=0\r\nCfgCloseTime=5\r\nCfgTimeout=-1\r\n", "MBCount=-5\r\nMBAppIndex=-7\r\n", 1, 30, 30, 0, -1},
        {"CfgTiming=99\r\nCfgCloseTime=5000\r\nCfgTimeout=100000\r\n", "MBCount=999\r\nMBAppIndex=42\r\n", 30, 999,
         999, kMaxApps, -1},
        {"CfgTiming=30\r\nCfgCloseTime=30\r\nCfgTimeout=999\r\n", "MBCount=10\r\nMBAppIndex=9\r\n", 30, 30, 999,
         kMaxApps, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.congig);
        std::string file = std::string("[Congig]\r\n") + c.congig + "[MailBoot]\r\n" + c.mailBoot;
        // Writes twelve names, 00 to 11, zero-padded below 10, so every clamped count has names to
        // read.
        for (int i = 0; i < 12; ++i) file += "K_MB_NAME_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=a\r\n";
        Write(kConfigFile, file);
        const CheckOptions o = Load();
        EXPECT_EQ(o.CfgTiming, c.timing);
        EXPECT_EQ(o.CfgCloseTime, c.closeTime);
        EXPECT_EQ(o.CfgTimeout, c.timeout);
        EXPECT_EQ(o.MB.MBCount, c.count);
        EXPECT_EQ(o.MBAppIndex, c.appIndex);
    }
}

// UTF-16 and UTF-8-with-mark copies of the fixture must load like the CP932 file. Saving them must
// write the CP932 fixture's exact bytes.
TEST_F(OptionFiles, UnicodeFilesLoadLikeTheCp932One) {
    CopyFixture("options", kConfigFile);
    const CheckOptions expected = Load();
    for (const char* kind : {"utf16", "utf8bom"}) {
        SCOPED_TRACE(kind);
        CopyFixture(kind, kConfigFile);
        const CheckOptions loaded = Load();
        ExpectSameOptions(expected, loaded);
        ASSERT_TRUE(SaveOptions(dir_, loaded));
        EXPECT_EQ(Read(kConfigFile), FixtureBytes("options", kConfigFile));
    }
}

// Each password starts or ends with a blank or tab, is wrapped in or holds quotes, is a 0x1A byte,
// or uses single-byte katakana. Each must load back exactly after a save with CfgUsePswd on.
TEST_F(OptionFiles, StartupPasswordsWithOuterBlanksOrQuotesSurvive) {
    const char* const passwords[] = {"  both ends  ", "\ttab", "trail\t", "\"quoted\"", "'single'", "\"",
                                     "\x1A", "ﾟｶﾅﾟ", "mid dle", "\"half'"};
    for (const char* password : passwords) {
        CheckOptions options;
        options.CfgUsePswd = true;
        options.CfgPswd = password;
        ASSERT_TRUE(SaveOptions(dir_, options));
        EXPECT_TRUE(Load().CfgPswd == password) << "password " << (&password - passwords);  // never printed
    }
    CheckOptions plain;
    plain.CfgPswd = "mid dle";
    ASSERT_TRUE(SaveOptions(dir_, plain));
    EXPECT_NE(Read(kConfigFile).find("\r\nCfgPswd=mid dle\r\n"), std::string::npos);  // bare, as always
}

// Every save step counted by InjectReplaceFault is cut, first as a reported failure and then as a
// crash, until a step is reached at which the save completes. Until then kConfigFile must keep its
// previous bytes and timeout 200. A ".tmp" leftover may exist only after a crash past step 0.
TEST_F(OptionFiles, ASaveCutOffAtAnyStepLeavesThePreviousSettings) {
    const std::string previous = FixtureBytes("options", kConfigFile);
    // No file exists yet, so Load returns 1 and yields fresh options to change.
    CheckOptions changed = Load(1);
    changed.CfgTimeout = 321;
    for (int i = 0; i < kMaxApps; ++i) changed.MB.Apps[i].K_MB_PATH = std::string(200, 'p');  // several pieces
    changed.MB.MBCount = kMaxApps;
    for (bool crash : {false, true}) {
        for (int step = 0;; ++step) {
            SCOPED_TRACE("step " + std::to_string(step) + (crash ? " crash" : " failure"));
            Write(kConfigFile, previous);
            InjectReplaceFault(step, crash);
            const bool saved = SaveOptions(dir_, changed);
            // A step of -1 turns injection off, so the checks below read and load normally.
            InjectReplaceFault(-1, false);
            if (saved) {
                EXPECT_EQ(Load().CfgTimeout, 321);
                EXPECT_GT(step, 3);  // opening, pieces, flush, close and replacement were all cut once
                break;
            }
            EXPECT_EQ(Read(kConfigFile), previous);
            EXPECT_EQ(Load().CfgTimeout, 200);
            EXPECT_EQ(Exists(std::string(kConfigFile) + ".tmp"), crash && step > 0);
        }
        // The next save after a crash replaces the leftover too.
        ASSERT_TRUE(SaveOptions(dir_, changed));
        EXPECT_FALSE(Exists(std::string(kConfigFile) + ".tmp"));
    }
}

// A directory already standing at the temporary file's path makes the save fail before anything is
// replaced.
TEST_F(OptionFiles, AFailingSaveKeepsTheOldFile) {
    Write(kConfigFile, FixtureBytes("options", kConfigFile));
    std::filesystem::create_directories(File(std::string(kConfigFile) + ".tmp"));  // no temporary file can be made
    EXPECT_FALSE(SaveOptions(dir_, CheckOptions()));
    EXPECT_EQ(Read(kConfigFile), FixtureBytes("options", kConfigFile));
}

// A truncated kConfigFile sits beside a complete "_bak". Load takes the backup, shown by timeout
// 200, and the next save writes the full file and removes the backup.
TEST_F(OptionFiles, AnInterruptedSaveLosesNothing) {
    // An older version moved the file to its backup and was cut off writing it anew.
    Write(std::string(kConfigFile) + "_bak", FixtureBytes("options", kConfigFile));
    Write(kConfigFile, "[Information]\r\nVerInfo=Larkwhistler224\r\n[Congig]\r\nCfgBe");
    const CheckOptions o = Load();
    EXPECT_EQ(o.CfgTimeout, 200);
    ASSERT_TRUE(SaveOptions(dir_, o));
    EXPECT_EQ(Read(kConfigFile), FixtureBytes("options", kConfigFile));
    EXPECT_FALSE(Exists(std::string(kConfigFile) + "_bak"));
}

// Oversized values are cut to the field sizes: CfgPswd and K_MB_NAME to 50 bytes, K_MB_PATH to
// 260. A 1 MiB number is read from its first 29 characters, as ParseProfileInt does.
TEST_F(OptionFiles, BadFilesLoadWithinTheFields) {
    const std::string huge(10000, 'x');
    Write(kConfigFile, "[Congig]\r\nCfgPswd=" + huge + "\r\nCfgLMouse1=" + std::string(1 << 20, '7') +
                           "\r\n[MailBoot]\r\nMBCount=1\r\nK_MB_NAME_00=" + huge + "\r\nK_MB_PATH_00=" + huge + "\r\n");
    const CheckOptions o = Load();
    EXPECT_EQ(o.CfgPswd.size(), 50u);
    EXPECT_EQ(o.CfgLMouse1, ParseProfileInt(std::string(29, '7')));  // as Windows reads it
    EXPECT_EQ(o.MB.Apps[0].K_MB_NAME.size(), 50u);
    EXPECT_EQ(o.MB.Apps[0].K_MB_PATH.size(), 260u);

    // Random bytes after a MailBoot section announcing 10 applications must still give a clamped
    // count, and a CfgTiming within 1..30.
    std::mt19937 random(11);
    for (int round = 0; round < 10; ++round) {
        std::string bytes(4096, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        Write(kConfigFile, "[MailBoot]\r\nMBCount=10\r\n" + bytes);
        const CheckOptions loaded = Load();
        EXPECT_LE(loaded.MB.MBCount, kMaxApps);
        EXPECT_GE(loaded.CfgTiming, 1);
        EXPECT_LE(loaded.CfgTiming, 30);
    }
}

}  // namespace
}  // namespace lw
