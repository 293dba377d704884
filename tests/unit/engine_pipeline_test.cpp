// TOP commands sent ahead on a server that announces PIPELINING: the rows, the counts and the
// seen list must come out as the lock-step dialogue gives them, whatever goes wrong in the
// middle of the window and however the replies are cut into reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_host.h"

namespace lw::test {
namespace {

const std::string kPipelining = "+OK Capability list follows\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n";
const std::string kNoPipelining = "+OK Capability list follows\r\nTOP\r\nUSER\r\nUIDL\r\n.\r\n";

std::string Uid(int n) { return "uid-" + std::to_string(n); }

// A mailbox of `count` messages; message 3 carries the advertising marker in its subject.
std::string TopOf(int n) {
    const std::string subject =
        n == 3 ? "=?ISO-2022-JP?B?GyRCTCQ+NUJ6OS05cCIoGyhC?= sale" : "note " + std::to_string(n);
    return TopReply({"From: sender" + std::to_string(n) + "@example.jp", "Subject: " + subject});
}

struct Failure {
    const char* name;
    int errAt = 0;       // TOP n is refused
    int silentFrom = 0;  // TOP n and later get no reply
    int closeAfter = 0;  // the server closes after its reply to TOP n
    bool abort = false;  // the user aborts once the server has gone silent
};

struct Outcome {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> seen;
    int newCount = 0;
    bool error = false;
    std::vector<std::string> afterTops;  // the commands after the last TOP (DELE, QUIT)
    std::vector<int> writes;             // commands per write, CAPA not counted
    int capaAsked = 0;
};

Outcome RunDialogue(int count, std::vector<int> seenBefore, const Failure& f, const std::string& capa,
                    Delivery delivery, bool unconsent = true) {
    EngineRig rig;
    rig.AddAccount("home");
    rig.options.CfgUnconsent = unconsent;
    rig.options.CfgTimeout = 30;
    rig.transport.delivery = delivery;
    rig.transport.capaReply = capa;
    FakeTransport& transport = rig.transport;
    rig.transport.server = [&, count](const std::string& command) -> std::string {
        const std::string bare = command.substr(0, command.size() - 2);
        if (bare.starts_with("USER") || bare.starts_with("PASS")) return "+OK\r\n";
        if (bare == "STAT") return "+OK " + std::to_string(count) + " 9999\r\n";
        if (bare == "UIDL") {
            std::vector<std::string> uids;
            for (int n = 1; n <= count; ++n) uids.push_back(Uid(n));
            return UidlReply(uids);
        }
        if (bare.starts_with("TOP ")) {
            const int n = std::stoi(bare.substr(4));
            if (n == f.errAt) return "-ERR no such message\r\n";
            if (f.silentFrom > 0 && n >= f.silentFrom) return "";
            if (n == f.closeAfter) {
                transport.Queue(TopOf(n));
                transport.PeerClose();
                return "";
            }
            return TopOf(n);
        }
        if (bare.starts_with("DELE")) return "+OK deleted\r\n";
        if (bare == "QUIT") return "+OK bye\r\n";
        return "-ERR unknown\r\n";
    };
    for (int n : seenBefore) rig.engine->SeenLists[0].Append(Uid(n), false);
    rig.RunCycle();
    if (f.abort) rig.engine->AbortCheck();
    rig.TickReplyTimer(40);
    EXPECT_FALSE(rig.engine->Checking);
    EXPECT_FALSE(rig.timers.IsRunning(IDT_REPLY));

    Outcome out;
    for (const auto& r : rig.engine->ResultList) out.rows.push_back({r.Content, r.Subject, r.Sender});
    const SeenList& seen = rig.engine->SeenLists[0];
    for (std::size_t i = 0; i < seen.size(); ++i) out.seen.emplace_back(seen.Uid(i));
    out.newCount = rig.accounts->NewCount[0];
    out.error = rig.engine->ErrorOccurred;
    const auto& commands = rig.transport.commands;
    std::size_t lastTop = 0;
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (commands[i].starts_with("TOP ")) lastTop = i + 1;
    out.afterTops.assign(commands.begin() + static_cast<std::ptrdiff_t>(lastTop), commands.end());
    out.writes = rig.transport.writes;
    out.capaAsked = rig.transport.capaAsked;
    return out;
}

void ExpectSameOutcome(const Outcome& pipelined, const Outcome& lockStep) {
    EXPECT_EQ(pipelined.rows, lockStep.rows);
    EXPECT_EQ(pipelined.seen, lockStep.seen);
    EXPECT_EQ(pipelined.newCount, lockStep.newCount);
    EXPECT_EQ(pipelined.error, lockStep.error);
    EXPECT_EQ(pipelined.afterTops, lockStep.afterTops);
}

TEST(EnginePipeline, FailuresInTheWindowGiveTheLockStepOutcomeHoweverTheRepliesAreRead) {
    const Failure failures[] = {
        {"every reply"},
        {"TOP 5 refused", 5},
        {"TOP 2 refused before the advertising one", 2},
        {"silent from TOP 6: the time-out", 0, 6},
        {"closed after TOP 4", 0, 0, 4},
        {"aborted with commands in flight", 0, 6, 0, true},
    };
    const std::pair<const char*, Delivery> deliveries[] = {
        {"whole replies", Delivery{}},
        {"a byte a read", Delivery{1, 0, false}},
        {"replies cut once", Delivery{0, 7, false}},
        {"all written so far in one read", Delivery{0, 0, true}},
        {"odd pieces joined", Delivery{5, 0, true}},
    };
    for (const Failure& f : failures) {
        const Outcome lockStep = RunDialogue(9, {1}, f, kNoPipelining, Delivery{});
        ASSERT_EQ(lockStep.capaAsked, 1) << f.name;
        for (int w : lockStep.writes) ASSERT_EQ(w, 1) << f.name << ": lock-step sends one command a write";
        for (const auto& [how, delivery] : deliveries) {
            SCOPED_TRACE(std::string(f.name) + ", " + how);
            const Outcome pipelined = RunDialogue(9, {1}, f, kPipelining, delivery);
            ExpectSameOutcome(pipelined, lockStep);
            // USER, PASS, STAT, UIDL, then every TOP from 2 to 9 in one write.
            ASSERT_GE(pipelined.writes.size(), 5u);
            EXPECT_EQ(pipelined.writes[4], 8);
        }
    }
    // The refusal in the window: its row, the advertising mail deleted, the later ones left unseen.
    const Outcome refused = RunDialogue(9, {1}, failures[1], kPipelining, Delivery{0, 0, true});
    ASSERT_EQ(refused.rows.size(), 5u);  // 2, 3 marked for deletion and shown, 4, the refusal
    EXPECT_EQ(refused.rows[1][0], "09:05  削除");
    EXPECT_EQ(refused.rows[4][1], "TOP の取得に失敗しました。");
    EXPECT_EQ(refused.afterTops, (std::vector<std::string>{"DELE 3", "QUIT"}));
    EXPECT_EQ(refused.seen, (std::vector<std::string>{Uid(1), Uid(2), Uid(3), Uid(4)}));
}

TEST(EnginePipeline, TheWindowIsRefilledOnceARead) {
    struct Case {
        const char* name;
        int count;
        Delivery delivery;
        std::vector<int> writes;  // after USER, PASS, STAT, UIDL
    };
    // Each reply read alone makes room for one command; the room is used once it takes a full
    // refill, and the last commands go as soon as they fit. Never more than the window ahead.
    std::vector<int> refills = {CheckEngine::kPipelineCommands};
    for (int left = 500; left > 0; left -= CheckEngine::kPipelineRefill)
        refills.push_back(std::min(left, CheckEngine::kPipelineRefill));
    const Case cases[] = {
        {"1,500 new, whole replies", 1500, Delivery{}, refills},
        // A read that completes every reply in flight refills the whole window in one write.
        {"1,500 new, joined reads", 1500, Delivery{0, 0, true}, {CheckEngine::kPipelineCommands, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = RunDialogue(c.count, {}, Failure{"none"}, kPipelining, c.delivery, false);
        ASSERT_GE(out.writes.size(), 4u);
        EXPECT_EQ(std::vector<int>(out.writes.begin() + 4, out.writes.end() - 1), c.writes);
        EXPECT_EQ(out.newCount, c.count);
        EXPECT_EQ(out.seen.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(out.afterTops, std::vector<std::string>{"QUIT"});
    }
}

// A top-up write that fails while replies are on their way: its row, then the replies already
// asked for are passed over, so the deletion and QUIT read their own replies.
TEST(EnginePipeline, AFailedTopUpPassesOverTheRepliesAlreadyAskedFor) {
    EngineRig rig;
    rig.AddAccount("home");
    rig.options.CfgUnconsent = true;
    rig.transport.capaReply = kPipelining;
    rig.transport.failWrite = 5;  // USER, PASS, STAT, UIDL, the first window, the first top-up
    const int count = CheckEngine::kPipelineCommands + 70;
    rig.transport.server = [count](const std::string& command) -> std::string {
        const std::string bare = command.substr(0, command.size() - 2);
        if (bare == "STAT") return "+OK " + std::to_string(count) + " 9999\r\n";
        if (bare == "UIDL") {
            std::vector<std::string> uids;
            for (int n = 1; n <= count; ++n) uids.push_back(Uid(n));
            return UidlReply(uids);
        }
        if (bare.starts_with("TOP ")) return TopOf(std::stoi(bare.substr(4)));
        if (bare.starts_with("DELE")) return "+OK deleted\r\n";
        if (bare == "QUIT") return "+OK bye\r\n";
        return "+OK\r\n";
    };
    rig.RunCycle();
    rig.TickReplyTimer(40);
    EXPECT_FALSE(rig.engine->Checking);
    const auto& commands = rig.transport.commands;
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
              (std::vector<std::string>{"DELE 3", "QUIT"}));
    const int handled = CheckEngine::kPipelineRefill;  // the replies that made room for the top-up
    ASSERT_FALSE(rig.engine->ResultList.empty());
    EXPECT_EQ(rig.engine->ResultList.back().Subject, "TOP の取得に失敗しました。");
    EXPECT_EQ(rig.engine->ResultList.back().Sender,
              "TOP " + std::to_string(CheckEngine::kPipelineCommands + 1) + " 0\r\n");
    EXPECT_EQ(rig.accounts->NewCount[0], handled);
    // The deleted message counts as seen: QUIT's own reply was read as such.
    const SeenList& seen = rig.engine->SeenLists[0];
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(handled));
    EXPECT_EQ(seen.Uid(2), Uid(3));
}

TEST(EnginePipeline, CapaOnlyWhenSeveralHeadersAreToBeFetched) {
    struct Case {
        const char* name;
        std::vector<int> seenBefore;
        std::string capa;
        int capaAsked;
        int newCount;
    };
    const Case cases[] = {
        {"one new message: lock-step at once", {1, 2, 3, 4}, kPipelining, 0, 1},
        {"all seen: no header to fetch", {1, 2, 3, 4, 5}, kPipelining, 0, 0},
        {"CAPA refused: lock-step", {}, "-ERR unknown command\r\n", 1, 5},
        {"no PIPELINING among the capabilities: lock-step", {}, kNoPipelining, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = RunDialogue(5, c.seenBefore, Failure{"none"}, c.capa, Delivery{0, 0, true}, false);
        EXPECT_EQ(out.capaAsked, c.capaAsked);
        EXPECT_EQ(out.newCount, c.newCount);
        for (int w : out.writes) EXPECT_EQ(w, 1);
    }
}

}  // namespace
}  // namespace lw::test
