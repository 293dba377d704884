// Scripted POP3 sessions through the engine with a fake host. Every session also runs with
// each reply cut at every byte position, and in small pieces: the outcome must not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "text/files.h"
#include "tests/support/fake_host.h"

namespace lw::test {
namespace {

using Script = std::map<std::string, std::string>;

// Copies the UIDs of the seen list at index 0, the first account added to the rig, in stored
// order, so a test can compare the whole list with one EXPECT_EQ; no other account's list is read.
std::vector<std::string> SeenUids(const EngineRig& rig) {
    std::vector<std::string> uids;
    const SeenList& list = rig.engine->SeenLists[0];
    for (std::size_t i = 0; i < list.size(); ++i) uids.emplace_back(list.Uid(i));
    return uids;
}  // command (without CR LF) -> reply

// One scripted dialogue and the outcome it must give. Sessions() fills the fields by position, so
// an entry may stop early and the later fields keep their defaults here: no error, an empty seen
// list after, a new count of 0 and no close.
struct Session {
    const char* name;
    // Selects an APOP account in PrepareSession, which also changes the password, and makes
    // CheckOutcome compare the commands whole, since no plain PASS is sent.
    bool apop = false;
    std::string greeting = "+OK ready\r\n";
    // Replies keyed by the command without its CR LF; PrepareSession answers an unscripted QUIT
    // with +OK bye and any other unscripted command with -ERR unexpected.
    Script script;
    // UIDs put in the seen list before the cycle runs; seenAfter is the whole list expected after
    // it.
    std::vector<std::string> seenBefore;
    std::vector<std::string> commands;  // expected, in order (PASS shown as sent)
    std::vector<std::vector<std::string>> rows;  // Content, Subject, Sender
    // Expected value of the engine's ErrorOccurred flag.
    bool error = false;
    std::vector<std::string> seenAfter;
    // Expected NewCount of the account at index 0.
    int newCount = 0;
    std::string closeAfter;  // the server closes the connection after its reply to this command
};

// Header reply whose Subject is an encoded word; TwoNewMessagesDecoded expects the row to show it
// decoded, with the From value kept whole, display name included.
const std::string kMessage1 = TopReply({"From: Alice <alice@example.com>", "Subject: =?ISO-2022-JP?B?GyRCJEskWyRzGyhC?="});
// Field names in lower and upper case plus an X-Subject decoy: the expected row shows the Subject
// value " plain", so the lookup ignores letter case and does not match a field whose name only
// ends in SUBJECT.
const std::string kMessage2 = TopReply({"from: bob@example.com", "SUBJECT: plain", "X-Subject: wrong"});

// Builds the table afresh on each call. Other tests pick entries by index, 0 in the protocol log
// test and 1 in the send failure test, so new entries belong at the end. Worked outcomes:
// EmptyMailboxEndsQuietly empties {old}, since a STAT of 0 leaves nothing on the server, while
// UidlRefusedEndsWithoutRow keeps {old} because no listing arrived; AllSeen turns {a, b, c} into
// {a, c} because the listing holds only a and c.
std::vector<Session> Sessions() {
    const std::string okUser = "+OK user\r\n", okPass = "+OK logged in\r\n";
    // Traced example, TopRefusedLeavesTheRestNew: the list starts {a, x} and the listing holds a,
    // b, c, d, so only TOP 2 0 and TOP 3 0 are sent; b is added, c fails, d is never asked for,
    // and x, no longer listed, goes, leaving {a, b}, one new message and an error row. In
    // NulBytesInUidAndSubject the explicit lengths keep the NUL bytes inside the std::string
    // values, which a plain C string would end at.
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
        // Without a whole listing nothing is known about what left the server: the list stays.
        {"GreetingRefused", false, "-ERR busy\r\n", {}, {"x"},
         {"QUIT"},
         {{"09:05  home", "サーバーへの接続に失敗しました。", "-ERR busy\r\n"}},
         true,
         {"x"}},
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
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 3 10\r\n"}, {"UIDL", "-ERR not supported\r\n"}}, {"old"},
         {"USER user", "PASS secret", "STAT", "UIDL", "QUIT"},
         {},
         false,
         {"old"}},
        // A message whose header was not handled stays new for the next check, and so do those after it.
        {"TopRefusedLeavesTheRestNew", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 4 10\r\n"}, {"UIDL", UidlReply({"a", "b", "c", "d"})},
          {"TOP 2 0", kMessage2}, {"TOP 3 0", "-ERR gone\r\n"}},
         {"a", "x"},
         {"USER user", "PASS secret", "STAT", "UIDL", "TOP 2 0", "TOP 3 0", "QUIT"},
         {{"09:05  home", " plain", " bob@example.com"}, {"09:05  home", "TOP の取得に失敗しました。", "-ERR gone\r\n"}},
         true,
         {"a", "b"},
         1},
        // An empty message ends its reply right after the status line.
        {"EmptyTopReplyCompletes", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 2 10\r\n"}, {"UIDL", UidlReply({"a", "b"})},
          {"TOP 1 0", "+OK\r\n.\r\n"}, {"TOP 2 0", kMessage2}},
         {},
         {"USER user", "PASS secret", "STAT", "UIDL", "TOP 1 0", "TOP 2 0", "QUIT"},
         {{"09:05  home", " plain", " bob@example.com"}},
         false,
         {"a", "b"},
         1},
        // A NUL is an ordinary byte of a reply: in a UID it is kept, in a header it is not shown.
        {"NulBytesInUidAndSubject", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 1 10\r\n"},
          {"UIDL", std::string("+OK\r\n1 u\0v\r\n.\r\n", 15)},
          {"TOP 1 0", TopReply({"From: a@b", std::string("Subject: x\0y", 13)})}},
         {},
         {"USER user", "PASS secret", "STAT", "UIDL", "TOP 1 0", "QUIT"},
         {{"09:05  home", " xy", " a@b"}},
         false,
         {std::string("u\0v", 3)},
         1},
        // A close is noticed at once, with the row the time-out gives, and nothing more is sent.
        {"ServerClosesDuringListing", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 2 10\r\n"}, {"UIDL", "+OK\r\n1 a\r\n"}},
         {"a", "b"},
         {"USER user", "PASS secret", "STAT", "UIDL"},
         {{"09:05  home", "タイムアウトエラー", "4"}},
         true,
         {"a", "b"},
         0,
         "UIDL"},
        {"TopRefused", false, "+OK ready\r\n",
         {{"USER user", okUser}, {"PASS secret", okPass}, {"STAT", "+OK 1 10\r\n"}, {"UIDL", UidlReply({"n"})},
          {"TOP 1 0", "-ERR gone\r\n"}},
         {},
         {"USER user", "PASS secret", "STAT", "UIDL", "TOP 1 0", "QUIT"},
         {{"09:05  home", "TOP の取得に失敗しました。", "-ERR gone\r\n"}},
         true,
         {}},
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

// Sets up one account and the fake server for a session. The password differs for APOP because the
// scripted APOP command depends on it and on the greeting; every other command is answered from
// the script.
void PrepareSession(EngineRig& rig, const Session& s) {
    ServerAccount& account = rig.AddAccount("home", s.apop);
    account.SvrPswd = s.apop ? "tanstaaf" : "secret";
    rig.transport.greeting = s.greeting;
    // Copied into locals so the lambda holds its own script and close command after the Session
    // reference is gone; the transport is captured by reference, as it belongs to the rig that
    // runs the cycle.
    Script script = s.script;
    const std::string closeAfter = s.closeAfter;
    FakeTransport& transport = rig.transport;
    rig.transport.server = [script, closeAfter, &transport](const std::string& command) {
        // Every command the engine sends ends in CR LF, so dropping the last two bytes gives the
        // script key.
        const std::string bare = command.substr(0, command.size() - 2);
        auto it = script.find(bare);
        // An unscripted command gets -ERR rather than silence, so a wrong command ends the
        // dialogue and shows up in the command list instead of leaving the engine waiting.
        std::string reply = it != script.end() ? it->second
                                               : std::string(bare == "QUIT" ? "+OK bye\r\n" : "-ERR unexpected\r\n");
        // For the closeAfter command the reply is queued before the peer close, so the engine gets
        // the reply bytes first and then the close; returning an empty string adds nothing more.
        if (bare != closeAfter) return reply;
        transport.Queue(reply);
        transport.PeerClose();
        return std::string();
    };
    // Seeds the first account's seen list before the cycle, in the order given.
    for (const auto& uid : s.seenBefore) rig.engine->SeenLists[0].Append(uid, false);
}

// Checks every expectation of a session after one cycle; the trace names the session and the
// delivery, so a failure shows which split broke it.
void CheckOutcome(EngineRig& rig, const Session& s, const std::string& how) {
    SCOPED_TRACE(std::string(s.name) + " " + how);
    if (s.apop) {
        EXPECT_EQ(rig.transport.commands, s.commands);
    } else {
        // Compare without printing the password on failure.
        ASSERT_EQ(rig.transport.commands.size(), s.commands.size());
        // EXPECT_TRUE on == reports only the index, so the PASS command as sent is not printed.
        for (std::size_t i = 0; i < s.commands.size(); ++i) EXPECT_TRUE(rig.transport.commands[i] == s.commands[i]) << "command " << i;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : rig.engine->ResultList) rows.push_back({r.Content, r.Subject, r.Sender});
    EXPECT_EQ(rows, s.rows);
    EXPECT_EQ(rig.engine->ErrorOccurred, s.error);
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < rig.engine->SeenLists[0].size(); ++i) seen.emplace_back(rig.engine->SeenLists[0].Uid(i));
    EXPECT_EQ(seen, s.seenAfter);
    EXPECT_EQ(rig.accounts->NewCount[0], s.newCount);
    // Whatever the outcome, the engine must end idle, with the connection closed exactly once and
    // the reply timer stopped.
    EXPECT_FALSE(rig.engine->Checking);
    EXPECT_EQ(rig.transport.closes, 1);
    EXPECT_FALSE(rig.timers.IsRunning(IDT_REPLY));
}

// Runs each session under every delivery: whole replies, one byte at a time, pieces of 3, and,
// going by the labels, a cut at each offset k from 1 to one less than the longest reply. Every run
// gets a fresh rig, so no state carries over from one delivery to the next.
TEST(EngineDialogue, ScriptedSessionsGiveTheSameOutcomeHoweverRepliesAreSplit) {
    for (const Session& s : Sessions()) {
        // The longest of the greeting and all scripted replies bounds the cut offsets; the
        // built-in QUIT reply is not counted.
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
            // Stops at the first failure, since a broken session would otherwise fail once more
            // for every cut offset.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// With CfgProtLog on, the engine keeps a log of the dialogue; PASS appears as ***** and only the
// one new message, fetched by TOP 2 0, adds a sender line.
TEST(EngineDialogue, ProtocolLogMasksThePasswordAndShowsTheDialogue) {
    EngineRig rig;
    rig.options.CfgProtLog = true;
    // Entry 0 is NewMailFromSecondUid, where a is already seen.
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
    // failFrom is the index of the first send that fails, counting from 0: with entry 1 the sends
    // are USER, PASS, STAT, UIDL and TOP 1 0, so 4 fails the first TOP. The expected PASS detail
    // is masked.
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
        // Entry 1 starts with no seen UIDs, so message 1 gets the first TOP.
        PrepareSession(rig, Sessions()[1]);
        rig.transport.failSendsFrom = c.failFrom;
        rig.RunCycle();
        SCOPED_TRACE(c.detail);
        // ASSERT before front(), which must not be called on an empty list.
        ASSERT_GE(rig.engine->ResultList.size(), 1u);
        const ReceivedMail& row = rig.engine->ResultList.front();
        EXPECT_EQ(row.Subject, c.message);
        // EXPECT_TRUE on == so a failing PASS detail is not printed.
        EXPECT_TRUE(row.Sender == c.detail);
        EXPECT_TRUE(rig.engine->ErrorOccurred);
        EXPECT_FALSE(rig.engine->Checking);
        // Every row, not only the first, is searched for the password.
        for (const auto& r : rig.engine->ResultList) EXPECT_EQ(r.Sender.find("secret"), std::string::npos);
    }
}

// Target addresses: the first active address found in the sender counts, with its letter case.
TEST(EngineDialogue, TargetAddressesCountOnlyMatchingSenders) {
    // One account with three target addresses: an inactive one, an active one with the same
    // address, and one whose address differs from a sender only in letter case. The counts expect
    // the active match to count once, the inactive entry never and the case-differing entry not at
    // all, with NewCount left at 0.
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
        // TOP n 0 answers with the nth From line; message 4 has no From field at all.
        for (int n = 1; n <= 4; ++n)
            if (command == "TOP " + std::to_string(n) + " 0\r\n") return TopReply({froms[static_cast<std::size_t>(n - 1)], "Subject: s"});
        // QUIT and any other command get +OK.
        return "+OK\r\n";
    };
    rig.RunCycle();
    EXPECT_EQ(rig.accounts->AddrNewCount[0][0], 0);
    EXPECT_EQ(rig.accounts->AddrNewCount[0][1], 1);
    EXPECT_EQ(rig.accounts->AddrNewCount[0][2], 0);
    EXPECT_EQ(rig.accounts->NewCount[0], 0);
    // Only the matched message makes a row.
    ASSERT_EQ(rig.engine->ResultList.size(), 1u);
    EXPECT_EQ(rig.engine->ResultList[0].Sender, " Alice <alice@example.com>");
    EXPECT_EQ(rig.engine->TotalsText, "Alice 1通\n");
}

// The key carries a leading line feed and is in upper case. The expected values show that the
// lookup ignores case, skips X-Subject, joins folded lines and decodes encoded words across them,
// and gives an empty string for an absent field.
TEST(EngineDialogue, FoldedAndEncodedHeadersAreJoined) {
    EngineRig rig;
    // The text starts with CR LF, so the first field, too, follows a line feed.
    const std::string text =
        "\r\nX-Subject: wrong\r\nsubject: =?iso-2022-jp?b?GyRCJEskWyRzGyhC?=\r\n\t=?ISO-2022-JP?B?GyRCJEskWyRzGyhC?= end\r\n"
        "From: a@b\r\nComments: a long\r\n =?UTF-8?B?44E=?=\r\n =?UTF-8?B?kw==?= fold\r\n\r\n.\r\n";
    EXPECT_EQ(rig.engine->GetHeaderField(text, "\nSUBJECT:"), " にほんにほん end");
    EXPECT_EQ(rig.engine->GetHeaderField(text, "\nFROM:"), " a@b");
    // Decoded as one value: the fold keeps words apart, a character cut across lines joins.
    EXPECT_EQ(rig.engine->GetHeaderField(text, "\nCOMMENTS:"), " a long こ fold");
    EXPECT_EQ(rig.engine->GetHeaderField(text, "\nREPLY-TO:"), "");
}

// Advertising mail: rows, the order of the deletion phase, and the deleted-mail file.
class DeletionTest : public ::testing::Test {
protected:
    // Each test gets its own directory, named from the run's random seed and the test name, and
    // removed first in case an earlier run left it behind.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("lw-deletion-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Messages 3 and 7 of 8 are advertising; the others are plain.
    void Prepare(EngineRig& rig, bool saveCopies) {
        // CfgUnconsent turns on the handling of advertising mail and CfgSaveCM asks for copies
        // before deletion, going by the tests that set them.
        rig.options.CfgUnconsent = true;
        rig.options.CfgSaveCM = saveCopies;
        rig.AddAccount("home");
        rig.transport.server = [](const std::string& command) -> std::string {
            if (command == "USER user\r\n" || command == "PASS secret\r\n") return "+OK\r\n";
            if (command == "STAT\r\n") return "+OK 8 800\r\n";
            if (command == "UIDL\r\n") return UidlReply({"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8"});
            if (command.rfind("TOP ", 0) == 0) {
                // One digit after "TOP " gives the message number, which is enough for 8 messages.
                int n = command[4] - '0';
                bool ad = n == 3 || n == 7;
                // The advertising subject is an encoded word; the deletion rows expect it decoded,
                // followed by " sale".
                std::string subject = ad ? "Subject: =?ISO-2022-JP?B?GyRCTCQ+NUJ6OS05cCIoGyhC?= sale" : "Subject: hello";
                // A request ending in 999 is the copy request, so it gets a body too, with a
                // dot-stuffed line that the saved copy keeps doubled.
                if (command.find(" 999") != std::string::npos)
                    return "+OK\r\nFrom: ad@example.com\r\n" + subject + "\r\n\r\nbody x\r\n..dotted\r\n.\r\n";
                return TopReply({"From: ad@example.com", subject});
            }
            // Every DELE is accepted.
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
    // The last five commands; the test assumes at least five were sent.
    std::vector<std::string> tail(rig.transport.commands.end() - 5, rig.transport.commands.end());
    // Both copies are fetched before either deletion, and QUIT comes last.
    EXPECT_EQ(tail, (std::vector<std::string>{"TOP 3 999", "TOP 7 999", "DELE 3", "DELE 7", "QUIT"}));
    std::vector<std::vector<std::string>> deleteRows;
    for (const auto& r : rig.engine->ResultList)
        if (r.Content == "09:05  削除") deleteRows.push_back({r.Subject, r.Sender});
    // Deletion rows carry the decoded subject and the message number as the detail.
    EXPECT_EQ(deleteRows, (std::vector<std::vector<std::string>>{{" 未承諾広告※ sale", "3"}, {" 未承諾広告※ sale", "7"}}));
    EXPECT_EQ(rig.accounts->NewCount[0], 8);  // advertising mail is still counted
    // The expected copy leaves out the status line; each remaining line, the terminating dot
    // included, ends with a space and kTextLineEnd, the copy starts with kTextLineEnd, and the
    // blank line between header and body becomes a single space. Both copies follow one another,
    // in message order.
    const std::string eol(kTextLineEnd);
    const std::string copy = eol + "From: ad@example.com " + eol + "Subject: =?ISO-2022-JP?B?GyRCTCQ+NUJ6OS05cCIoGyhC?= sale " + eol +
                             " " + eol + "body x " + eol + "..dotted " + eol + ". " + eol;
    // value_or turns a missing file into an empty string, so that case fails the comparison too.
    EXPECT_EQ(ReadFileBytes(dir_ / "Erased.txt").value_or(""), copy + copy);
}

// Without copies no 999 request is sent: the last header, TOP 8 0, is followed straight by the two
// deletions and QUIT, and no file is made.
TEST_F(DeletionTest, WithoutCopiesDeletesOneByOne) {
    EngineRig rig(dir_);
    Prepare(rig, false);
    rig.RunCycle();
    std::vector<std::string> tail(rig.transport.commands.end() - 4, rig.transport.commands.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"TOP 8 0", "DELE 3", "DELE 7", "QUIT"}));
    EXPECT_FALSE(FileExists(dir_ / "Erased.txt"));
    EXPECT_FALSE(rig.engine->Checking);
}

// Every copy request is refused: no DELE may follow, QUIT still ends the dialogue, and the number
// of copy requests sent must equal kMaxSaveBatches.
TEST_F(DeletionTest, RefusedCopiesEndTheDialogueWithoutDeleting) {
    EngineRig rig(dir_);
    Prepare(rig, true);
    auto inner = rig.transport.server;
    // Wraps the Prepare server, taken by value, so only the copy requests change.
    rig.transport.server = [inner](const std::string& command) {
        return command.find(" 999") != std::string::npos ? std::string("-ERR no\r\n") : inner(command);
    };
    rig.RunCycle();
    int saveRequests = 0;
    for (const auto& c : rig.transport.commands) {
        // rfind at position 0 tests whether the command starts with DELE.
        EXPECT_NE(c.rfind("DELE", 0), 0u) << c;
        saveRequests += c.find(" 999") != std::string::npos;
    }
    EXPECT_EQ(saveRequests, CheckEngine::kMaxSaveBatches);
    EXPECT_EQ(rig.transport.commands.back(), "QUIT");
    EXPECT_FALSE(rig.engine->Checking);
}

// A reply given up (abort, time-out) may still come: the connection is out of step, so no copy is
// saved and nothing is deleted on it; the marked mail stays unseen and is decided again next time.
TEST_F(DeletionTest, AReplyGivenUpDropsThePendingDeletions) {
    // Runs once with an abort and once with a time-out.
    for (bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "time-out");
        // The file is removed on each pass, so the second pass cannot see a file left by the
        // first.
        std::filesystem::remove(dir_ / "Erased.txt");
        EngineRig rig(dir_);
        Prepare(rig, true);
        auto inner = rig.transport.server;
        rig.transport.server = [inner](const std::string& command) {
            // TOP 5 0 gets no reply, so the cycle returns with the engine still waiting after
            // message 4.
            return command == "TOP 5 0\r\n" ? std::string() : inner(command);  // silence after message 4
        };
        rig.RunCycle();
        ASSERT_TRUE(rig.engine->Checking);
        // CheckCommand during a check is the abort; the time-out comes from ticking the reply
        // timer CfgTimeout times.
        if (abort)
            rig.engine->CheckCommand();
        else
            rig.TickReplyTimer(rig.options.CfgTimeout);
        // The late reply to TOP 5 0 arrives.
        rig.transport.Queue(TopReply({"From: late@example.com", "Subject: late"}));
        // Delivers the late reply, which must not count as the answer to any later step.
        rig.transport.Pump();
        EXPECT_EQ(rig.transport.commands.back(), "QUIT");
        for (const auto& c : rig.transport.commands) EXPECT_TRUE(c.rfind("DELE", 0) != 0 && c.find(" 999") == std::string::npos) << c;
        EXPECT_FALSE(FileExists(dir_ / "Erased.txt"));
        // u3 was read and marked but not deleted, so it stays out of the list; u5 and the messages
        // after it were never handled.
        EXPECT_EQ(SeenUids(rig), (std::vector<std::string>{"u1", "u2", "u4"}));
        EXPECT_FALSE(rig.engine->Checking);
        EXPECT_EQ(rig.transport.closes, 1);
    }
}

// A copy that cannot be written keeps its message on the server, unseen, and says so once.
TEST_F(DeletionTest, ACopyNotOnDiskKeepsItsMessage) {
    // A directory where the file should be makes appending fail.
    std::filesystem::create_directories(dir_ / "Erased.txt");  // appending to it fails
    EngineRig rig(dir_);
    Prepare(rig, true);
    rig.RunCycle();
    std::vector<std::string> tail(rig.transport.commands.end() - 3, rig.transport.commands.end());
    // Both copy requests are sent, then QUIT, without any DELE.
    EXPECT_EQ(tail, (std::vector<std::string>{"TOP 3 999", "TOP 7 999", "QUIT"}));
    int failures = 0;
    for (const auto& r : rig.engine->ResultList) failures += r.Subject == "削除メールの保存に失敗しました。";
    // The failure row appears once, though both copies failed.
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(rig.engine->ErrorOccurred);
    // Every message except the two marked ones counts as seen.
    EXPECT_EQ(SeenUids(rig), (std::vector<std::string>{"u1", "u2", "u4", "u5", "u6", "u8"}));
}

// Every DELE reply is read before QUIT, and QUIT's reply before the close; the deleted messages
// count as seen only once the server has accepted QUIT.
TEST_F(DeletionTest, DeletionsWaitForEveryReplyAndForQuit) {
    // DELE 7 and QUIT get no reply at first; each is then answered by hand, showing that QUIT
    // waits for the last DELE reply and the close waits for QUIT's.
    EngineRig rig(dir_);
    Prepare(rig, false);
    auto inner = rig.transport.server;
    rig.transport.server = [inner](const std::string& command) {
        return command == "DELE 7\r\n" || command == "QUIT\r\n" ? std::string() : inner(command);
    };
    rig.RunCycle();
    // The engine is waiting on DELE 7 and has not yet sent QUIT.
    EXPECT_EQ(rig.transport.commands.back(), "DELE 7");
    rig.transport.Queue("+OK deleted\r\n");
    rig.transport.Pump();
    EXPECT_EQ(rig.transport.commands.back(), "QUIT");
    // QUIT is sent, but the connection stays open until its reply.
    EXPECT_EQ(rig.transport.closes, 0);
    EXPECT_TRUE(rig.engine->Checking);
    rig.transport.Queue("+OK bye\r\n");
    rig.transport.Pump();
    EXPECT_EQ(rig.transport.closes, 1);
    EXPECT_FALSE(rig.engine->Checking);
    // Only after QUIT's reply do u3 and u7 join the list.
    EXPECT_EQ(SeenUids(rig), (std::vector<std::string>{"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8"}));
    EXPECT_FALSE(rig.engine->ErrorOccurred);
}

// QUIT refused or never answered: the server may have kept the messages, so they stay unseen.
TEST_F(DeletionTest, DeletionsNotConfirmedByQuitStayUnseen) {
    // Once with QUIT refused and once with QUIT unanswered; the ticks time out the silent one, and
    // the refused one must come out the same, with no error.
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "silent");
        EngineRig rig(dir_);
        Prepare(rig, false);
        auto inner = rig.transport.server;
        rig.transport.server = [inner, refused](const std::string& command) {
            if (command != "QUIT\r\n") return inner(command);
            return refused ? std::string("-ERR some deleted messages not removed\r\n") : std::string();
        };
        rig.RunCycle();
        rig.TickReplyTimer(rig.options.CfgTimeout);
        EXPECT_FALSE(rig.engine->Checking);
        EXPECT_EQ(rig.engine->ErrorOccurred, !refused);  // the silent QUIT is a time-out
        // u3 and u7 stay unseen either way.
        EXPECT_EQ(SeenUids(rig), (std::vector<std::string>{"u1", "u2", "u4", "u5", "u6", "u8"}));
    }
}

// The server closes or resets the connection while deletions are pending: no further command.
TEST_F(DeletionTest, ALostConnectionEndsAtOnceWithoutDeleting) {
    // Once with a close and once with a reset, both raised as TOP 6 0 is sent.
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        EngineRig rig(dir_);
        Prepare(rig, false);
        auto inner = rig.transport.server;
        FakeTransport& transport = rig.transport;
        rig.transport.server = [inner, reset, &transport](const std::string& command) {
            if (command != "TOP 6 0\r\n") return inner(command);
            // The conditional expression picks which of the two calls runs.
            reset ? transport.PeerReset() : transport.PeerClose();
            return std::string();
        };
        rig.RunCycle();
        // No command follows the lost connection, not even QUIT.
        EXPECT_EQ(rig.transport.commands.back(), "TOP 6 0");
        ASSERT_FALSE(rig.engine->ResultList.empty());
        // The lost connection gives the time-out row.
        EXPECT_EQ(rig.engine->ResultList.back().Subject, "タイムアウトエラー");
        EXPECT_EQ(rig.engine->ResultList.back().Sender, "5");
        EXPECT_FALSE(rig.engine->Checking);
        // u1 to u5 were handled before message 6, and u3, marked for deletion, is left out.
        EXPECT_EQ(SeenUids(rig), (std::vector<std::string>{"u1", "u2", "u4", "u5"}));
    }
}

// A reply past its cap fails its step at once, with that step's row; nothing more is read from
// the connection and the step's reply is not taken for the next one.
TEST(EngineDialogue, RepliesPastTheirCapFailTheirStep) {
    // Each case floods one step with a reply longer than its cap and names the row and the
    // commands expected.
    struct Case {
        const char* name;
        std::string floodAt;  // the command whose reply never ends ("" for the greeting)
        std::string flood;    // the endless start of that reply
        // The byte count the flood must go past.
        std::size_t cap;
        std::string message;  // empty: no row
        std::vector<std::string> commands;
    };
    const std::string line(CheckEngine::kMaxLineReply + 1, 'x');
    const Case cases[] = {
        {"greeting", "", "+OK ", CheckEngine::kMaxLineReply, "サーバーへの接続に失敗しました。", {"QUIT"}},
        {"user", "USER user", "+OK ", CheckEngine::kMaxLineReply, "ユーザー名が間違っている恐れがあります。", {"USER user", "QUIT"}},
        {"stat", "STAT", "+OK 2", CheckEngine::kMaxLineReply, "STAT に失敗しました。", {"USER user", "PASS secret", "STAT", "QUIT"}},
        // Two messages: a listing of 2 x 100 bytes and some slack at most.
        {"uidl", "UIDL", "+OK\r\n1 a\r\n", 3 * CheckEngine::kListingBytesPerMessage + CheckEngine::kMaxLineReply,
         "UIDL の取得に失敗しました。", {"USER user", "PASS secret", "STAT", "UIDL", "QUIT"}},
        {"top", "TOP 2 0", "+OK\r\nSubject: ", CheckEngine::kMaxHeaderReply, "TOP の取得に失敗しました。",
         {"USER user", "PASS secret", "STAT", "UIDL", "TOP 2 0", "QUIT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.AddAccount("home");
        // With a already seen, only message 2 needs a header, so the top case floods TOP 2 0.
        rig.engine->SeenLists[0].Append("a", false);
        // The flood, a little past the cap, then what would complete it.
        std::string flood = c.flood + std::string(c.cap + 10 - c.flood.size(), 'y') + "\r\n.\r\n";
        const std::string floodAt = c.floodAt;
        // Replies are handed over kSocketReadSize bytes at a time.
        rig.transport.delivery = {kSocketReadSize, 0};
        if (floodAt.empty()) rig.transport.greeting = flood;
        // Captures flood and floodAt by reference; both outlive RunCycle.
        rig.transport.server = [&](const std::string& command) -> std::string {
            const std::string bare = command.substr(0, command.size() - 2);
            if (bare == floodAt) return flood;
            if (bare == "STAT") return "+OK 2 100\r\n";
            if (bare == "UIDL") return UidlReply({"a", "b"});
            if (bare.rfind("TOP", 0) == 0) return TopReply({"From: a@b"});
            return "+OK\r\n";
        };
        rig.RunCycle();
        // No command follows the flooded step except QUIT.
        EXPECT_EQ(rig.transport.commands, c.commands);
        ASSERT_EQ(rig.engine->ResultList.size(), 1u);
        EXPECT_EQ(rig.engine->ResultList[0].Subject, c.message);
        // The detail shows the start of the reply, not all of it.
        EXPECT_EQ(rig.engine->ResultList[0].Sender, flood.substr(0, 255));
        EXPECT_TRUE(rig.engine->ErrorOccurred);
        EXPECT_FALSE(rig.engine->Checking);
        // Nothing is added to the seen list, whichever step failed.
        EXPECT_EQ(SeenUids(rig), (std::vector<std::string>{"a"}));
    }
}

// A time-out during a connect that never completes ends that dialogue inside the wait; the
// wait's own result then belongs to no dialogue and must not touch the next account's.
TEST(EngineDialogue, ATimeOutInsideTheConnectWaitLeavesTheNextAccountAlone) {
    // Two accounts: the first connect runs duringConnect, which ticks the reply timer to its
    // time-out while the connect is still waiting, and the second account then runs a normal
    // dialogue, deletion included.
    EngineRig rig;
    rig.options.CfgProtLog = true;
    rig.options.CfgUnconsent = true;
    rig.AddAccount("stalled");
    rig.AddAccount("next");
    rig.transport.server = [](const std::string& command) -> std::string {
        if (command == "STAT\r\n") return "+OK 1 10\r\n";
        if (command == "UIDL\r\n") return UidlReply({"m"});
        if (command == "TOP 1 0\r\n") return TopReply({"From: ad@example.com", "Subject: =?ISO-2022-JP?B?GyRCTCQ+NUJ6OS05cCIoGyhC?="});
        return "+OK\r\n";
    };
    rig.transport.duringConnect = [&] {
        rig.transport.duringConnect = nullptr;  // only the first connect stalls
        // CfgTimeout ticks are what the time-out takes, as in the tests that pass it to
        // TickReplyTimer.
        for (int i = 0; i < rig.options.CfgTimeout; ++i) rig.engine->OnTimer(IDT_REPLY);
    };
    rig.RunCycle();
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : rig.engine->ResultList) rows.push_back({r.Content, r.Subject, r.Sender});
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"09:05  stalled", "タイムアウトエラー", "0"},
                                                           {"09:05  削除", " 未承諾広告※", "1"},
                                                           {"09:05  next", " 未承諾広告※", " ad@example.com"}}));
    // The next account's deletion and QUIT were not skipped, and the stalled one got no QUIT.
    EXPECT_EQ(rig.transport.commands,
              (std::vector<std::string>{"USER user", "PASS secret", "STAT", "UIDL", "TOP 1 0", "DELE 1", "QUIT"}));
    EXPECT_FALSE(rig.engine->Checking);
    // Each account's log lines stay in its own block.
    const auto& log = rig.engine->ProtocolLog;
    // Index of the first matching line, or the log size when it is absent, so a missing line sorts
    // after all the others.
    const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    EXPECT_LT(at(" サーバー切断 [stalled]"), at(" サーバー接続開始 [next]"));
    // The stalled account's time-out must not also log a connect failure.
    EXPECT_EQ(std::count(log.begin(), log.end(), " サーバーへの接続に失敗しました。"), 0);
}

}  // namespace
}  // namespace lw::test
