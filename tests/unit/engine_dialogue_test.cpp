// Scripted POP3 sessions through the engine with a fake host. Every session also runs with
// each reply cut at every byte position, and in small pieces: the outcome must not change.
#include <gtest/gtest.h>

#include <map>

#include "text/files.h"
#include "tests/support/fake_host.h"

namespace lw::test {
namespace {

using Script = std::map<std::string, std::string>;  // command (without CR LF) -> reply

struct Session {
    const char* name;
    bool apop = false;
    std::string greeting = "+OK ready\r\n";
    Script script;
    std::vector<std::string> seenBefore;
    std::vector<std::string> commands;  // expected, in order (PASS shown as sent)
    std::vector<std::vector<std::string>> rows;  // Content, Subject, Sender
    bool error = false;
    std::vector<std::string> seenAfter;
    int newCount = 0;
};

const std::string kMessage1 = TopReply({"From: Alice <alice@example.com>", "Subject: =?ISO-2022-JP?B?GyRCJEskWyRzGyhC?="});
const std::string kMessage2 = TopReply({"from: bob@example.com", "SUBJECT: plain", "X-Subject: wrong"});

std::vector<Session> Sessions() {
    const std::string okUser = "+OK user\r\n", okPass = "+OK logged in\r\n";
    return {
        {"NewMailFromSecondUid", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 2 480\r\n"}, {"UIDL", UidlReply({"a", "b"})},
          {"TOP 2 0", kMessage2}},
         {"a"},
         {"USER user", "PASS secret", "STAT", "UIDL", "TOP 2 0", "QUIT"},
         {{"09:05  home", " plain", " bob@example.com"}},
         false,
         {"a", "b"},
         1},
        {"TwoNewMessagesDecoded", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 2 480\r\n"}, {"UIDL", UidlReply({"a", "b"})},
          {"TOP 1 0", kMessage1}, {"TOP 2 0", kMessage2}},
         {},
         {"USER user", "PASS secret", "STAT", "UIDL", "TOP 1 0", "TOP 2 0", "QUIT"},
         {{"09:05  home", " にほん", " Alice <alice@example.com>"}, {"09:05  home", " plain", " bob@example.com"}},
         false,
         {"a", "b"},
         2},
        {"AllSeen", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 2 480\r\n"}, {"UIDL", UidlReply({"a", "c"})}},
         {"a", "b", "c"},
         {"USER user", "PASS secret", "STAT", "UIDL", "QUIT"},
         {},
         false,
         {"a", "c"}},
        {"GreetingRefused", false, "-ERR busy\r\n", {}, {"x"},
         {"QUIT"},
         {{"09:05  home", "サーバーへの接続に失敗しました。", "-ERR busy\r\n"}},
         true,
         {}},
        {"UserRefused", false, "+OK ready\r\n", {{"USER user", "-ERR who?\r\n"}}, {},
         {"USER user", "QUIT"},
         {{"09:05  home", "ユーザー名が間違っている恐れがあります。", "-ERR who?\r\n"}},
         true},
        {"PassRefusedLowerCaseOk", false, "+OK ready\r\n", {{"USER user", okUser}, {"PASS secret", "+ok fine\r\n"}}, {},
         {"USER user", "PASS secret", "QUIT"},
         {{"09:05  home", "パスワードが間違っている可能性があります。", "+ok fine\r\n"}},
         true},
        {"StatRefused", false, "+OK ready\r\n", {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "-ERR no\r\n"}}, {},
         {"USER user", "PASS secret", "STAT", "QUIT"},
         {{"09:05  home", "STAT に失敗しました。", "-ERR no\r\n"}},
         true},
        {"EmptyMailboxEndsQuietly", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 0 0\r\n"}}, {"old"},
         {"USER user", "PASS secret", "STAT", "QUIT"},
         {},
         false,
         {}},
        {"UidlRefusedEndsWithoutRow", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 3 10\r\n"}, {"UIDL", "-ERR not supported\r\n"}}, {},
         {"USER user", "PASS secret", "STAT", "UIDL", "QUIT"},
         {},
         false},
        {"TopRefused", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 1 10\r\n"}, {"UIDL", UidlReply({"n"})},
          {"TOP 1 0", "-ERR gone\r\n"}},
         {},
         {"USER user", "PASS secret", "STAT", "UIDL", "TOP 1 0", "QUIT"},
         {{"09:05  home", "TOP の取得に失敗しました。", "-ERR gone\r\n"}},
         true,
         {"n"}},
        {"ApopLogin", true, "+OK ready <1896.697170952@dbc.mtview.ca.us>\r\n",
         {{"APOP user c4c9334bac560ecc979e58001b3e22fb", okPass}, {"STAT", "+OK 0 0\r\n"}}, {},
         {"APOP user c4c9334bac560ecc979e58001b3e22fb", "STAT", "QUIT"},
         {},
         false},
        {"ApopWithoutTimestampEndsQuietly", true, "+OK ready\r\n", {}, {},
         {"QUIT"},
         {},
         false},
    };
}

void PrepareSession(EngineRig& rig, const Session& s) {
    ServerAccount& account = rig.AddAccount("home", s.apop);
    account.SvrPswd = s.apop ? "tanstaaf" : "secret";
    rig.transport.greeting = s.greeting;
    Script script = s.script;
    rig.transport.server = [script](const std::string& command) {
        auto it = script.find(command.substr(0, command.size() - 2));
        if (it != script.end()) return it->second;
        return std::string(command.rfind("QUIT", 0) == 0 ? "+OK bye\r\n" : "-ERR unexpected\r\n");
    };
    for (const auto& uid : s.seenBefore) rig.engine->SeenLists[0].Append(uid, false);
}

void CheckOutcome(EngineRig& rig, const Session& s, const std::string& how) {
    SCOPED_TRACE(std::string(s.name) + " " + how);
    if (s.apop) {
        EXPECT_EQ(rig.transport.commands, s.commands);
    } else {
        // Compare without printing the password on failure.
        ASSERT_EQ(rig.transport.commands.size(), s.commands.size());
        for (std::size_t i = 0; i < s.commands.size(); ++i) EXPECT_TRUE(rig.transport.commands[i] == s.commands[i]) << "command " << i;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : rig.engine->ResultList) rows.push_back({r.Content, r.Subject, r.Sender});
    EXPECT_EQ(rows, s.rows);
    EXPECT_EQ(rig.engine->ErrorOccurred, s.error);
    std::vector<std::string> seen;
    for (const auto& e : rig.engine->SeenLists[0].Entries()) seen.push_back(e.Uid);
    EXPECT_EQ(seen, s.seenAfter);
    EXPECT_EQ(rig.accounts->NewCount[0], s.newCount);
    EXPECT_FALSE(rig.engine->Checking);
    EXPECT_EQ(rig.transport.closes, 1);
    EXPECT_FALSE(rig.timers.IsRunning(IDT_REPLY));
}

TEST(EngineDialogue, ScriptedSessionsGiveTheSameOutcomeHoweverRepliesAreSplit) {
    for (const Session& s : Sessions()) {
        std::size_t longest = s.greeting.size();
        for (const auto& [command, reply] : s.script) longest = std::max(longest, reply.size());
        std::vector<std::pair<std::string, Delivery>> deliveries = {{"whole", {}}, {"bytes", {1, 0}}, {"pieces of 3", {3, 0}}};
        for (std::size_t k = 1; k < longest; ++k) deliveries.push_back({"split at " + std::to_string(k), {0, k}});
        for (const auto& [how, delivery] : deliveries) {
            EngineRig rig;
            PrepareSession(rig, s);
            rig.transport.delivery = delivery;
            rig.RunCycle();
            CheckOutcome(rig, s, how);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(EngineDialogue, ProtocolLogMasksThePasswordAndShowsTheDialogue) {
    EngineRig rig;
    rig.options.CfgProtLog = true;
    PrepareSession(rig, Sessions()[0]);
    rig.RunCycle();
    const std::vector<std::string> expected = {
        "",
        "チェック開始 ---[09:05]---  ",
        " サーバー接続開始 [home]",
        "  送信文字列 [ USER user ]",
        "  送信文字列 [ PASS ***** ]",
        "  送信文字列 [ STAT ]",
        "  送信文字列 [ UIDL ]",
        "  送信文字列 [ TOP 2 0 ]",
        "    メール送信者： bob@example.com",
        "  送信文字列 [ QUIT ]",
        " サーバー切断 [home]",
        "",
    };
    EXPECT_EQ(rig.engine->ProtocolLog, expected);
}

// Each send failure ends the dialogue with its row; the PASS detail never holds the password.
TEST(EngineDialogue, SendFailuresReportTheStepAndHideThePassword) {
    struct Case {
        int failFrom;
        std::string message, detail;
    };
    const Case cases[] = {
        {0, "ユーザー名が間違っているおそれがあります。", "USER user\r\n"},
        {1, "パスワードが間違っているおそれがあります。", "PASS xxxx\r\n"},
        {2, "STAT の実行に失敗しました。", "STAT\r\n"},
        {3, "UIDL の取得に失敗しました。", "UIDL\r\n"},
        {4, "TOP の取得に失敗しました。", "TOP 1 0\r\n"},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        PrepareSession(rig, Sessions()[1]);
        rig.transport.failSendsFrom = c.failFrom;
        rig.RunCycle();
        SCOPED_TRACE(c.detail);
        ASSERT_GE(rig.engine->ResultList.size(), 1u);
        const ReceivedMail& row = rig.engine->ResultList.front();
        EXPECT_EQ(row.Subject, c.message);
        EXPECT_TRUE(row.Sender == c.detail);
        EXPECT_TRUE(rig.engine->ErrorOccurred);
        EXPECT_FALSE(rig.engine->Checking);
        for (const auto& r : rig.engine->ResultList) EXPECT_EQ(r.Sender.find("secret"), std::string::npos);
    }
}

// Target addresses: the first active address found in the sender counts, with its letter case.
TEST(EngineDialogue, TargetAddressesCountOnlyMatchingSenders) {
    EngineRig rig;
    ServerAccount& account = rig.AddAccount("work");
    account.SvrAll = true;
    TargetAddress inactive = TargetAddress::NewFromList();
    inactive.MailName = "off";
    inactive.MailAddr = "alice@example.com";
    inactive.MailUse = false;
    TargetAddress alice = TargetAddress::NewFromList();
    alice.MailName = "Alice";
    alice.MailAddr = "alice@example.com";
    TargetAddress carol = TargetAddress::NewFromList();
    carol.MailName = "Carol";
    carol.MailAddr = "Carol@Example.com";
    account.AddAddress(inactive);
    account.AddAddress(alice);
    account.AddAddress(carol);
    const std::vector<std::string> froms = {"From: Alice <alice@example.com>", "From: carol@example.com",
                                            "From: someone@else.org", "Subject: no sender"};
    rig.transport.server = [&](const std::string& command) -> std::string {
        if (command == "USER user\r\n" || command == "PASS secret\r\n") return "+OK\r\n";
        if (command == "STAT\r\n") return "+OK 4 100\r\n";
        if (command == "UIDL\r\n") return UidlReply({"1", "2", "3", "4"});
        for (int n = 1; n <= 4; ++n)
            if (command == "TOP " + std::to_string(n) + " 0\r\n") return TopReply({froms[static_cast<std::size_t>(n - 1)], "Subject: s"});
        return "+OK\r\n";
    };
    rig.RunCycle();
    EXPECT_EQ(rig.accounts->AddrNewCount[0][0], 0);
    EXPECT_EQ(rig.accounts->AddrNewCount[0][1], 1);
    EXPECT_EQ(rig.accounts->AddrNewCount[0][2], 0);
    EXPECT_EQ(rig.accounts->NewCount[0], 0);
    ASSERT_EQ(rig.engine->ResultList.size(), 1u);
    EXPECT_EQ(rig.engine->ResultList[0].Sender, " Alice <alice@example.com>");
    EXPECT_EQ(rig.engine->TotalsText, "Alice 1通\n");
}

TEST(EngineDialogue, FoldedAndEncodedHeadersAreJoined) {
    EngineRig rig;
    const std::string text =
        "\r\nX-Subject: wrong\r\nsubject: =?iso-2022-jp?b?GyRCJEskWyRzGyhC?=\r\n\t=?ISO-2022-JP?B?GyRCJEskWyRzGyhC?= end\r\n"
        "From: a@b\r\n\r\n.\r\n";
    EXPECT_EQ(rig.engine->GetHeaderField(text, "\nSUBJECT:"), " にほんにほん end");
    EXPECT_EQ(rig.engine->GetHeaderField(text, "\nFROM:"), " a@b");
    EXPECT_EQ(rig.engine->GetHeaderField(text, "\nREPLY-TO:"), "");
}

// Advertising mail: rows, the order of the deletion phase, and the deleted-mail file.
class DeletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("lw-deletion-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Messages 3 and 7 of 8 are advertising; the others are plain.
    void Prepare(EngineRig& rig, bool saveCopies) {
        rig.options.CfgUnconsent = true;
        rig.options.CfgSaveCM = saveCopies;
        rig.AddAccount("home");
        rig.transport.server = [](const std::string& command) -> std::string {
            if (command == "USER user\r\n" || command == "PASS secret\r\n") return "+OK\r\n";
            if (command == "STAT\r\n") return "+OK 8 800\r\n";
            if (command == "UIDL\r\n") return UidlReply({"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8"});
            if (command.rfind("TOP ", 0) == 0) {
                int n = command[4] - '0';
                bool ad = n == 3 || n == 7;
                std::string subject = ad ? "Subject: =?ISO-2022-JP?B?GyRCTCQ+NUJ6OS05cCIoGyhC?= sale" : "Subject: hello";
                if (command.find(" 999") != std::string::npos)
                    return "+OK\r\nFrom: ad@example.com\r\n" + subject + "\r\n\r\nbody x\r\n..dotted\r\n.\r\n";
                return TopReply({"From: ad@example.com", subject});
            }
            if (command.rfind("DELE", 0) == 0) return "+OK deleted\r\n";
            return "+OK\r\n";
        };
    }
    std::filesystem::path dir_;
};

TEST_F(DeletionTest, SavesCopiesThenDeletesAndQuits) {
    EngineRig rig(dir_);
    Prepare(rig, true);
    rig.RunCycle();
    std::vector<std::string> tail(rig.transport.commands.end() - 5, rig.transport.commands.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"TOP 3 999", "TOP 7 999", "DELE 3", "DELE 7", "QUIT"}));
    std::vector<std::vector<std::string>> deleteRows;
    for (const auto& r : rig.engine->ResultList)
        if (r.Content == "09:05  削除") deleteRows.push_back({r.Subject, r.Sender});
    EXPECT_EQ(deleteRows, (std::vector<std::vector<std::string>>{{" 未承諾広告※ sale", "3"}, {" 未承諾広告※ sale", "7"}}));
    EXPECT_EQ(rig.accounts->NewCount[0], 8);  // advertising mail is still counted
    const std::string eol(kTextLineEnd);
    const std::string copy = eol + "From: ad@example.com " + eol + "Subject: =?ISO-2022-JP?B?GyRCTCQ+NUJ6OS05cCIoGyhC?= sale " + eol +
                             " " + eol + "body x " + eol + "..dotted " + eol + ". " + eol;
    EXPECT_EQ(ReadFileBytes(dir_ / "Erased.txt").value_or(""), copy + copy);
}

TEST_F(DeletionTest, WithoutCopiesDeletesOneByOne) {
    EngineRig rig(dir_);
    Prepare(rig, false);
    rig.RunCycle();
    std::vector<std::string> tail(rig.transport.commands.end() - 4, rig.transport.commands.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"TOP 8 0", "DELE 3", "DELE 7", "QUIT"}));
    EXPECT_FALSE(FileExists(dir_ / "Erased.txt"));
    EXPECT_FALSE(rig.engine->Checking);
}

TEST_F(DeletionTest, RefusedCopiesEndTheDialogueWithoutDeleting) {
    EngineRig rig(dir_);
    Prepare(rig, true);
    auto inner = rig.transport.server;
    rig.transport.server = [inner](const std::string& command) {
        return command.find(" 999") != std::string::npos ? std::string("-ERR no\r\n") : inner(command);
    };
    rig.RunCycle();
    int saveRequests = 0;
    for (const auto& c : rig.transport.commands) {
        EXPECT_NE(c.rfind("DELE", 0), 0u) << c;
        saveRequests += c.find(" 999") != std::string::npos;
    }
    EXPECT_EQ(saveRequests, CheckEngine::kMaxSaveBatches);
    EXPECT_EQ(rig.transport.commands.back(), "QUIT");
    EXPECT_FALSE(rig.engine->Checking);
}

TEST_F(DeletionTest, AbortDuringHeadersStillDeletesMarkedMail) {
    EngineRig rig(dir_);
    Prepare(rig, false);
    rig.transport.delivery = {};
    auto inner = rig.transport.server;
    rig.transport.server = [inner](const std::string& command) {
        return command == "TOP 5 0\r\n" ? std::string() : inner(command);  // silence after message 4
    };
    rig.RunCycle();
    ASSERT_TRUE(rig.engine->Checking);
    rig.engine->CheckCommand();  // aborts
    rig.transport.Pump();
    std::vector<std::string> tail(rig.transport.commands.end() - 3, rig.transport.commands.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"TOP 5 0", "DELE 3", "QUIT"}));
    // The deletions ran, then the cycle went on to its end: the abort row was removed there.
    EXPECT_FALSE(rig.engine->Checking);
}

}  // namespace
}  // namespace lw::test
