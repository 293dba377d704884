/*
 * Tests the validation rules behind the server, address, timer, password, mouse and application
 * dialogs, calling them as plain functions on form structs. Each Apply function checks its form in
 * a fixed order, reports only the first failing field with its message in a FieldProblem, and
 * writes into the target only when every check passes. Most cases start from FilledServer, change
 * one or two fields through a lambda and compare the field, the message and the target afterwards.
 * Cases that set two faults at once prove which check runs first, because only the earlier one may
 * be reported.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/dialog_rules.h"

namespace lw {
namespace {

// Passes every check, so a case that breaks one field sees only that field reported.
ServerForm FilledServer() {
    ServerForm form;
    form.name = "会社";
    form.server = "pop.example.org";
    form.port = "110";
    form.user = "taro";
    form.password = "pw";
    return form;
}

TEST(ServerInfoRules, RefusesTheFirstProblemInOrder) {
    // Letters, a minus sign, an empty field and a value over 10000 all yield this same range
    // message.
    const std::string portMessage = NumberRangeMessage(0, 10000);
    struct Case {
        const char* what;
        void (*change)(ServerForm&);
        int field;
        std::string message;
    };
    // The second fault in a case belongs to a later check, which fixes the order port, name,
    // server, user, password; the 26-kanji name is 39 single bytes plus six double-byte
    // characters, 12 bytes, so 51 bytes against a limit of 50.
    const Case cases[] = {
        {"port letter before blank name", [](ServerForm& f) { f.port = "1a"; f.name = ""; }, kServerPort, portMessage},
        {"port above range", [](ServerForm& f) { f.port = "10001"; }, kServerPort, portMessage},
        {"port negative", [](ServerForm& f) { f.port = "-1"; }, kServerPort, portMessage},
        {"port empty", [](ServerForm& f) { f.port = ""; }, kServerPort, portMessage},
        {"name of spaces before server", [](ServerForm& f) { f.name = "   "; f.server = ""; }, kServerName,
         "登録名称が入力されていません。必ず入力してください。"},
        {"server blank", [](ServerForm& f) { f.server = ""; f.user = ""; }, kServerAddr,
         "サーバーアドレスが入力されていません。必ず入力してください。"},
        {"user before password", [](ServerForm& f) { f.user = " "; f.password = ""; }, kServerUser,
         "ユーザー名が入力されていません。必ず入力してください。"},
        {"password blank", [](ServerForm& f) { f.password = ""; }, kServerPassword,
         "パスワードが入力されていません。必ず入力してください。"},
        {"password of 51 bytes", [](ServerForm& f) { f.password = std::string(51, 'x'); }, kServerPassword,
         "パスワードが長すぎます。50バイト(全角25文字)までにしてください。"},
        {"name of 26 kanji", [](ServerForm& f) { f.name = std::string(26, 'x') + std::string(13, 'x') + "漢漢漢漢漢漢"; },
         kServerName, "登録名称が長すぎます。50バイト(全角25文字)までにしてください。"},
    };
    for (const Case& c : cases) {
        ServerForm form = FilledServer();
        c.change(form);
        SettingEntry entry;
        // Preset so that any write into the entry would show.
        entry.SvrName = "old";
        const FieldProblem problem = ApplyServerForm(form, entry);
        EXPECT_EQ(problem.field, c.field) << c.what;
        EXPECT_EQ(problem.message, c.message) << c.what;
        EXPECT_EQ(entry.SvrName, "old") << c.what << ": a refused form leaves the entry";
    }
}

TEST(ServerInfoRules, RefusesANameAnotherAccountHasAnUnstorablePasswordAndAPathOutsideCp932) {
    auto store = std::make_unique<AccountStore>();
    // Home and Work take indexes 0 and 1, which the editedIndex values below refer to.
    for (const char* name : {"Home", "Work"}) {
        ServerAccount account = ServerAccount::NewFromList();
        account.SvrName = name;
        ASSERT_EQ(store->AddAccount(account), 0);
    }
    struct Case {
        const char* what;
        void (*change)(ServerForm&);
        int editedIndex;
        int field;  // -1: accepted
        std::string message;
    };
    // editedIndex -1 means a new account; names clash regardless of case, yet the account being
    // edited, index 0 here, may keep its own name while index 1 may not take it.
    const Case cases[] = {
        {"same name other case", [](ServerForm& f) { f.name = "HOME"; }, -1, kServerName, kNameTakenText},
        {"same name editing another", [](ServerForm& f) { f.name = "home"; }, 1, kServerName, kNameTakenText},
        {"own name kept", [](ServerForm& f) { f.name = "home"; }, 0, -1, ""},
        {"other name", [](ServerForm& f) { f.name = "Home2"; }, -1, -1, ""},
        {"password with 允 (CR once scrambled)", [](ServerForm& f) { f.password = "允許"; }, -1, kServerPassword,
         kPasswordNotStorableText},
        {"password with 員 (LF once scrambled)", [](ServerForm& f) { f.password = "会員"; }, -1, kServerPassword,
         kPasswordNotStorableText},
        {"password of awkward katakana", [](ServerForm& f) { f.password = "ﾟｶﾅﾟ"; }, -1, -1, ""},
        {"wave path outside CP932", [](ServerForm& f) { f.wave = "C:\\Zoe\\a.wav"; f.waveOutsideCp932 = true; }, -1,
         kServerWave, PathOutsideCp932Message("音声ファイルパス")},
    };
    for (const Case& c : cases) {
        ServerForm form = FilledServer();
        c.change(form);
        SettingEntry entry;
        const FieldProblem problem = ApplyServerForm(form, entry, store.get(), c.editedIndex);
        EXPECT_EQ(problem.field, c.field) << c.what;
        EXPECT_EQ(problem.message, c.message) << c.what;
        // SvrName is filled from the form only on acceptance, so it is empty exactly when a field
        // was reported.
        EXPECT_EQ(entry.SvrName.empty(), c.field >= 0) << c.what;
    }

    // The fourth member flags the wave path as outside CP932, which alone makes the address check
    // refuse it even though the text is plain ASCII.
    AddressForm address{"名前", "a@example.jp", "C:\\Zoe\\a.wav", true};
    TargetAddress target;
    EXPECT_EQ(ApplyAddressForm(address, target).field, kAddressWave);
    EXPECT_TRUE(target.MailWave.empty());

    // The second argument is the row selected on opening, -1 for none.
    AppRegisterModel apps(CheckOptions::AppBlock{}, -1);
    AppForm app{"mailer", "C:\\Zoe\\m.exe"};
    app.pathOutsideCp932 = true;
    EXPECT_STREQ(apps.Add(app), kAppPathOutsideCp932Text);
    // A count still at 0 shows the refused application was not added.
    EXPECT_EQ(apps.Block().MBCount, 0);
}

TEST(ServerInfoRules, AcceptedFormFillsTheEntryAndKeepsSvrUse) {
    // Blanks around the digits and a leading plus are accepted, and both ends of 0 to 10000 are
    // inside the range.
    for (const char* port : {"0", " 10000 ", "+995"}) {
        ServerForm form = FilledServer();
        form.port = port;
        // Exactly 50 bytes is the longest password accepted.
        form.password = std::string(50, 'p');
        form.apop = true;
        form.onlyAddresses = false;
        form.waveUse = true;
        form.wave = "C:\\音\\a.wav";
        SettingEntry entry;
        // SvrUse has no form field, so it must survive the apply, while SvrAll is overwritten from
        // onlyAddresses and turns false.
        entry.SvrUse = true;
        entry.SvrAll = true;
        ASSERT_TRUE(ApplyServerForm(form, entry).ok()) << port;
        EXPECT_EQ(entry.SvrPort, *ParseWholeNumber(port));
        EXPECT_EQ(entry.SvrName, "会社");
        EXPECT_EQ(entry.SvrPswd.size(), 50u);
        EXPECT_TRUE(entry.SvrApop && entry.SvrWaveUse && entry.SvrUse && !entry.SvrAll);
        EXPECT_EQ(entry.SvrWave, "C:\\音\\a.wav");
        // The form read back from the entry is the form that was applied.
        ServerForm back = ServerFormFrom(entry);
        EXPECT_EQ(back.name, form.name);
        EXPECT_EQ(back.port, std::to_string(entry.SvrPort));
        EXPECT_TRUE(back.apop && back.waveUse && !back.onlyAddresses);
    }
}

TEST(ServerInfoRules, TheProtectionChoiceMovesOnlyTheStandardPorts) {
    EXPECT_STREQ(kSecurityChoices[0], "なし");
    EXPECT_STREQ(kSecurityChoices[1], "SSL/TLS");
    EXPECT_STREQ(kSecurityChoices[2], "STARTTLS");
    struct Case {
        int security;
        const char* port;
        const char* after;
    };
    // Only the standard ports move: SSL/TLS turns 110 into 995, none or STARTTLS turns 995 into
    // 110, and any other text, such as 1110, 10995, an empty field or "11o", is returned as it
    // was; " 110" shows surrounding blanks are ignored when matching.
    const Case cases[] = {
        {1, "110", "995"}, {1, " 110", "995"}, {0, "995", "110"}, {2, "995", "110"},
        {2, "110", "110"}, {0, "110", "110"}, {1, "995", "995"},
        {1, "1110", "1110"}, {0, "10995", "10995"}, {1, "", ""}, {1, "11o", "11o"},
    };
    for (const Case& c : cases) EXPECT_EQ(PortTextForSecurity(c.security, c.port), c.after) << c.security << " " << c.port;
}

TEST(ServerInfoRules, TheProtectionIsStoredAndAPinStaysWithItsServer) {
    const std::string hash(64, 'c');
    SettingEntry stored;
    stored.SvrAddr = "pop.example.org";
    stored.SvrSecure = 1;
    stored.SvrCertHash = hash;
    const ServerForm loaded = ServerFormFrom(stored);
    EXPECT_EQ(loaded.security, 1);
    // The form carries the stored hash together with the server it was pinned for.
    EXPECT_EQ(PinnedHashOf(loaded), hash);
    struct Case {
        const char* what;
        void (*change)(ServerForm&);
        int security;
        std::string pin;
    };
    const std::string other(64, 'd');
    // The pin survives any protection choice and a server change that differs only in case or is
    // undone, and a choice outside 0 to 2 is stored as 0; a different server drops the pin unless
    // the certificate was trusted for that new server after the change.
    const Case cases[] = {
        {"unchanged", [](ServerForm&) {}, 1, hash},
        {"STARTTLS keeps the pin", [](ServerForm& f) { f.security = 2; }, 2, hash},
        {"no protection still remembers it", [](ServerForm& f) { f.security = 0; }, 0, hash},
        {"unknown choice is none", [](ServerForm& f) { f.security = 7; }, 0, hash},
        {"same server in other case", [](ServerForm& f) { f.server = "POP.Example.ORG"; }, 1, hash},
        {"another server drops it", [](ServerForm& f) { f.server = "pop.example.net"; }, 1, ""},
        {"changed and changed back", [](ServerForm& f) { f.server = "x"; f.server = "pop.example.org"; }, 1, hash},
        {"trusted for the new server", [](ServerForm& f) {
             f.server = "pop.example.net";
             TrustCertificate(f, std::string(64, 'd'), "pop.example.net");
         }, 1, other},
        {"trusted, then the server changed", [](ServerForm& f) {
             TrustCertificate(f, std::string(64, 'd'), "pop.example.org");
             f.server = "pop.example.net";
         }, 1, ""},
    };
    for (const Case& c : cases) {
        ServerForm form = FilledServer();
        // Copies the loaded protection and pin state so each case starts from what the stored
        // entry held.
        form.server = loaded.server;
        form.security = loaded.security;
        form.certHash = loaded.certHash;
        form.certHashServer = loaded.certHashServer;
        c.change(form);
        SettingEntry entry = stored;
        ASSERT_TRUE(ApplyServerForm(form, entry).ok()) << c.what;
        EXPECT_EQ(entry.SvrSecure, c.security) << c.what;
        EXPECT_EQ(entry.SvrCertHash, c.pin) << c.what;
        // The connection test uses the same pin.
        SettingEntry probed;
        // The connection test must arrive at the same pin and protection as the saved entry.
        ASSERT_TRUE(ProbeEntryFromForm(form, probed).ok()) << c.what;
        EXPECT_EQ(probed.SvrCertHash, c.pin) << c.what;
        EXPECT_EQ(probed.SvrSecure, c.security) << c.what;
    }
}

TEST(ServerInfoRules, TheConnectionTestNeedsTheConnectionFieldsOnly) {
    ServerForm form = FilledServer();
    // These two lines set faults that ApplyServerForm would report, so the probe succeeding shows
    // it does not check them.
    form.name = "";                // not needed to connect
    form.waveOutsideCp932 = true;  // nor this
    form.port = "995";
    form.security = 1;
    form.apop = true;
    SettingEntry entry;
    ASSERT_TRUE(ProbeEntryFromForm(form, entry).ok());
    EXPECT_EQ(entry.SvrAddr, "pop.example.org");
    EXPECT_EQ(entry.SvrPort, 995);
    EXPECT_EQ(entry.SvrUser, "taro");
    EXPECT_EQ(entry.SvrPswd, "pw");
    EXPECT_TRUE(entry.SvrApop);
    EXPECT_EQ(entry.SvrSecure, 1);
    struct Case {
        void (*change)(ServerForm&);
        int field;
        std::string message;
    };
    // Blank checks run port, server, user, password; a server of one space counts as blank and is
    // reported before the missing user.
    const Case cases[] = {
        {[](ServerForm& f) { f.port = "10001"; f.server = ""; }, kServerPort, NumberRangeMessage(0, 10000)},
        {[](ServerForm& f) { f.server = " "; f.user = ""; }, kServerAddr, "サーバーアドレスが入力されていません。必ず入力してください。"},
        {[](ServerForm& f) { f.user = ""; }, kServerUser, "ユーザー名が入力されていません。必ず入力してください。"},
        {[](ServerForm& f) { f.password = ""; }, kServerPassword, "パスワードが入力されていません。必ず入力してください。"},
        {[](ServerForm& f) { f.server = std::string(51, 's'); }, kServerAddr,
         "サーバーアドレスが長すぎます。50バイト(全角25文字)までにしてください。"},
    };
    for (const Case& c : cases) {
        ServerForm bad = FilledServer();
        c.change(bad);
        // The entry filled by the successful probe above is reused; only the reported problem is
        // compared.
        const FieldProblem problem = ProbeEntryFromForm(bad, entry);
        EXPECT_EQ(problem.field, c.field) << c.message;
        EXPECT_EQ(problem.message, c.message);
    }
}

// Surrounding blanks and one sign are allowed and the full int range parses, down to -2147483648;
// inner blanks, trailing letters, hex, a lone sign and anything beyond int give an empty result.
TEST(ServerInfoRules, WholeNumbersOnly) {
    EXPECT_EQ(ParseWholeNumber("  42 "), 42);
    EXPECT_EQ(ParseWholeNumber("-7"), -7);
    EXPECT_EQ(ParseWholeNumber("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", " ", "+", "4 2", "42x", "0x10", "2147483648", "99999999999999999999"})
        EXPECT_FALSE(ParseWholeNumber(bad)) << bad;
}

TEST(MailAddressRules, NameThenAddressThenLengths) {
    struct Case {
        AddressForm form;
        int field;
        const char* message;
    };
    // The fourth member is left out, so the wave path is not flagged as outside CP932; the address
    // limit is 50 bytes and the wave path limit 260.
    const Case cases[] = {
        {{"  ", "", ""}, kAddressName, "登録名称が入力されていません。必ず入力してください。"},
        {{"上司", " ", ""}, kAddressMail, "メールアドレスが入力されていません。必ず入力してください。"},
        {{"上司", std::string(51, 'a'), ""}, kAddressMail,
         "メールアドレスが長すぎます。50バイト(全角25文字)までにしてください。"},
        {{"上司", "boss@example.org", std::string(261, 'w')}, kAddressWave,
         "音声ファイルパスが長すぎます。260バイト(全角130文字)までにしてください。"},
    };
    for (const Case& c : cases) {
        TargetAddress address;
        const FieldProblem problem = ApplyAddressForm(c.form, address);
        EXPECT_EQ(problem.field, c.field) << c.message;
        EXPECT_EQ(problem.message, c.message);
        // A refused form leaves the address untouched.
        EXPECT_TRUE(address.MailName.empty());
    }
    TargetAddress address;
    // MailUse has no form field and must survive the apply.
    address.MailUse = true;
    ASSERT_TRUE(ApplyAddressForm({"上司", "boss@example.org", "b.wav"}, address).ok());
    EXPECT_EQ(address.MailName, "上司");
    EXPECT_EQ(address.MailAddr, "boss@example.org");
    EXPECT_EQ(address.MailWave, "b.wav");
    EXPECT_TRUE(address.MailUse);
}

TEST(SecondsPromptRules, RangeOnConfirmAndFallbacksAfterwards) {
    // " 120" shows leading blanks are accepted; an empty string means the text is accepted.
    for (const char* ok : {"30", "999", " 120"}) EXPECT_EQ(CheckSecondsText(ok), "") << ok;
    for (const char* bad : {"29", "1000", "", "abc"}) EXPECT_EQ(CheckSecondsText(bad), NumberRangeMessage(30, 999)) << bad;
    EXPECT_EQ(SecondsOrFallback(45, kTimeoutPrompt), 45);
    // A value outside 30 to 999 falls back to a default that depends on the prompt, 120 for the
    // timeout, and the close time falls back to 60 for 0.
    EXPECT_EQ(SecondsOrFallback(29, kTimeoutPrompt), 120);
    EXPECT_EQ(SecondsOrFallback(1000, kTimeoutPrompt), 120);
    EXPECT_EQ(SecondsOrFallback(0, kCloseTimePrompt), 60);
    EXPECT_EQ(SecondsOrFallback(999, kCloseTimePrompt), 999);
}

TEST(CheckInputRules, TimerIntervalOneToThirtyAndTheFlagAlways) {
    struct Case {
        const char* text;
        bool accepted;
        int timing;
    };
    // Leading digits count, so "7分" is 7; a refused text leaves CfgTiming at 15.
    const Case cases[] = {{"30", true, 30}, {"1", true, 1}, {"7分", true, 7}, {"0", false, 15},
                          {"31", false, 15}, {"", false, 15}, {"-3", false, 15}};
    for (const Case& c : cases) {
        CheckOptions options;
        const char* message = ApplyTimerInput(options, false, c.text);
        EXPECT_EQ(message == nullptr, c.accepted) << c.text;
        if (message) {
            EXPECT_STREQ(message, "設定された時間が ３０分を越えています。再設定をしてください。");
        }
        EXPECT_EQ(options.CfgTiming, c.timing) << c.text;
        // The flag follows the checkbox argument, false here, whether or not the text is accepted.
        EXPECT_FALSE(options.CfgTimer) << c.text;
    }
    CheckOptions options;
    options.CfgTiming = 9;
    // The setup shows the interval as text, with the given caption and plain (not password) input.
    const CheckInputSetup setup = TimerCheckInput(options, "自動チェック");
    EXPECT_EQ(setup.text, "9");
    EXPECT_TRUE(setup.checked);
    EXPECT_FALSE(setup.passwordMode);
    EXPECT_EQ(setup.caption, "自動チェック");
}

TEST(CheckInputRules, PasswordUpToFiftyBytes) {
    CheckOptions options;
    options.CfgPswd = "before";
    // Exactly 50 bytes is accepted and turns the password on.
    EXPECT_EQ(ApplyPasswordInput(options, true, std::string(50, 'k')), nullptr);
    EXPECT_TRUE(options.CfgUsePswd);
    EXPECT_EQ(options.CfgPswd.size(), 50u);
    // 26 double-byte characters are 52 bytes.
    std::string kanji;
    for (int i = 0; i < 26; ++i) kanji += "鍵";
    for (const std::string& tooLong : {std::string(51, 'k'), kanji}) {
        CheckOptions refused;
        refused.CfgPswd = "before";
        EXPECT_STREQ(ApplyPasswordInput(refused, true, tooLong), "パスワードは５０文字までです。再設定をしてください。");
        EXPECT_FALSE(refused.CfgUsePswd);
        EXPECT_TRUE(refused.CfgPswd == "before");
    }
    // A CR or LF in the password is refused with its own message and keeps the old password.
    for (const char* unstorable : {"two\r\nlines", "cut\n"}) {
        CheckOptions refused;
        refused.CfgPswd = "before";
        EXPECT_STREQ(ApplyPasswordInput(refused, true, unstorable), kStartupPasswordNotStorableText);
        EXPECT_TRUE(refused.CfgPswd == "before");
    }
    // Outer blanks and double quotes are accepted.
    EXPECT_EQ(ApplyPasswordInput(options, true, "  outer blanks and \"quotes\"  "), nullptr);
    // Unchecking with empty text clears both the flag and the stored password.
    EXPECT_EQ(ApplyPasswordInput(options, false, ""), nullptr);
    EXPECT_FALSE(options.CfgUsePswd);
    EXPECT_TRUE(options.CfgPswd.empty());
    EXPECT_TRUE(PasswordCheckInput(options, "起動パスワード").passwordMode);
}

TEST(MouseOpRules, RightClickOnlyShowsTheMenu) {
    // Only row 2 is limited, to the menu code, and codes outside 0 to 8 are refused on every row;
    // row 2 also disables the application choice.
    for (int row = 0; row < 6; ++row) {
        for (int code = 0; code < 9; ++code)
            EXPECT_EQ(MouseCodeAllowed(row, code), row != 2 || code == kMouseMenu) << row << " " << code;
        EXPECT_FALSE(MouseCodeAllowed(row, 9));
        EXPECT_FALSE(MouseCodeAllowed(row, -1));
        EXPECT_EQ(MouseAppChoiceEnabled(row), row != 2);
    }
    // MouseRowCode maps row 2's quit to the menu and an unknown code like 12 to none.
    EXPECT_EQ(MouseRowCode(2, kMouseQuit), kMouseMenu);
    EXPECT_EQ(MouseRowCode(3, kMouseQuit), kMouseQuit);
    EXPECT_EQ(MouseRowCode(0, 12), kMouseNone);
    // An application index maps to index plus one, position 0 meaning none, so 2 of 3 gives 3
    // while -1 and 3, outside 0 to 2, give 0.
    EXPECT_EQ(AppComboPosition(-1, 3), 0);
    EXPECT_EQ(AppComboPosition(2, 3), 3);
    EXPECT_EQ(AppComboPosition(3, 3), 0);
}

// Three applications A, B and C, bound to accounts -1, 0 and 1.
CheckOptions::AppBlock ThreeApps() {
    CheckOptions::AppBlock block;
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        block.Apps[i].K_MB_NAME = names[i];
        block.Apps[i].K_MB_PATH = std::string("C:\\") + names[i] + ".exe";
        block.Apps[i].K_MB_SERVER = i - 1;
    }
    block.MBCount = 3;
    return block;
}

TEST(AppRegisterRules, AddChecksTheCountFirstThenNameThenPath) {
    CheckOptions::AppBlock full;
    for (int i = 0; i < 10; ++i) full.Apps[i].K_MB_NAME = "x";
    full.MBCount = 10;
    AppRegisterModel fullModel(full, 0);
    // With ten entries the count is refused before the empty form's name or path is looked at.
    EXPECT_STREQ(fullModel.Add({}), "アプリケーションは１０件までしか登録できません。");
    EXPECT_EQ(fullModel.Block().MBCount, 10);

    AppRegisterModel model(ThreeApps(), 0);
    EXPECT_STREQ(model.Add({"", "p.exe"}), kAppNameMissingText);
    EXPECT_STREQ(model.Add({"D", ""}), kAppPathMissingText);
    EXPECT_STREQ(model.Add({"D", std::string(261, 'p')}), kAppPathTooLongText);
    EXPECT_TRUE(model.Block().Apps[3].K_MB_NAME.empty()) << "a refused Add leaves the free slot";
    // The 60-byte name is cut to 50, and account position 2 is stored as account index 1, one
    // less.
    EXPECT_EQ(model.Add({std::string(60, 'n'), "D.exe", true, 2}), nullptr);
    const AppEntry& added = model.Block().Apps[3];
    EXPECT_EQ(model.Block().MBCount, 4);
    EXPECT_EQ(added.K_MB_NAME.size(), 50u);
    EXPECT_TRUE(added.K_MB_AUTO);
    EXPECT_EQ(added.K_MB_SERVER, 1);
}

TEST(AppRegisterRules, UpdateAndDeleteNeedASelectedRow) {
    AppRegisterModel model(ThreeApps(), 1);
    // Position 0 means no account and is stored as -1.
    EXPECT_EQ(model.Update({"B2", "B2.exe", false, 0}), nullptr) << "the opening application is selected";
    EXPECT_EQ(model.Block().Apps[1].K_MB_NAME, "B2");
    EXPECT_EQ(model.Block().Apps[1].K_MB_SERVER, -1);
    EXPECT_EQ(model.Selected(), 1);

    model.Select(0);
    // Deleting row 0 moves the later rows up, clears the freed last slot, lowers the count and
    // drops the selection.
    EXPECT_EQ(model.Delete(), nullptr);
    EXPECT_EQ(model.Block().MBCount, 2);
    EXPECT_EQ(model.Block().Apps[0].K_MB_NAME, "B2");
    EXPECT_EQ(model.Block().Apps[1].K_MB_NAME, "C");
    EXPECT_TRUE(model.Block().Apps[2].K_MB_NAME.empty());
    EXPECT_EQ(model.Selected(), -1);
    EXPECT_STREQ(model.Update({"x", "y"}), kAppNotSelectedText);
    EXPECT_STREQ(model.Delete(), kAppNotSelectedText);

    // A row at or past the count, 5 here, or an opening row of 7 gives no selection, so Update and
    // Delete refuse.
    model.Select(5);
    EXPECT_EQ(model.Selected(), -1) << "a row not in use is no selection";
    AppRegisterModel opened(ThreeApps(), 7);
    EXPECT_STREQ(opened.Update({"x", "y"}), kAppNotSelectedText);
    // Account index 1 of row 2 reads back as position 2.
    const AppForm form = opened.FormOf(2);
    EXPECT_EQ(form.name, "C");
    EXPECT_EQ(form.accountPosition, 2);
}

TEST(AppRegisterRules, AccountColumnOnlyForAccountsInUse) {
    auto accounts = std::make_unique<AccountStore>();
    accounts->Accounts[0].SvrName = "会社";
    accounts->Accounts[1].SvrName = "unused";
    accounts->SvrCount = 1;
    AppEntry app;
    // An index of -1, one past SvrCount though a name is stored there, and 30 all give an empty
    // name; only 0, which is in use, names its account.
    for (int index : {-1, 1, 30}) {
        app.K_MB_SERVER = index;
        EXPECT_EQ(AppAccountName(app, *accounts), "") << index;
    }
    app.K_MB_SERVER = 0;
    EXPECT_EQ(AppAccountName(app, *accounts), "会社");
}

}  // namespace
}  // namespace lw
