// The check cycle, its timers, and what the user is told at its end.
#include <gtest/gtest.h>

#include "tests/support/fake_host.h"

namespace lw::test {
namespace {

// A server with `count` messages, all new, each From the given sender.
std::function<std::string(const std::string&)> MailboxServer(int count, std::string from = "x@example.com") {
    // Comparisons include the CRLF, so they match the exact command lines the engine sends; the
    // messages get uids uid1 to uidN and identical headers, and every other command, PASS
    // included, gets "+OK".
    return [count, from](const std::string& command) -> std::string {
        if (command == "STAT\r\n") return "+OK " + std::to_string(count) + " 100\r\n";
        if (command == "UIDL\r\n") {
            std::vector<std::string> uids;
            for (int i = 1; i <= count; ++i) uids.push_back("uid" + std::to_string(i));
            return UidlReply(uids);
        }
        if (command.rfind("TOP", 0) == 0) return TopReply({"From: " + from, "Subject: hi"});
        return "+OK\r\n";
    };
}

TEST(EngineCycle, SilentServerTimesOutOnTheConfiguredTickAndTheCycleGoesOn) {
    EngineRig rig;
    rig.AddAccount("slow");
    rig.AddAccount("fine");
    rig.options.CfgTimeout = 120;
    // Only the PASS line with the password "secret" goes unanswered, so both accounts stall at the
    // same step.
    rig.transport.server = [](const std::string& command) -> std::string {
        return command == "PASS secret\r\n" && true ? std::string() : std::string("+OK\r\n");
    };
    rig.RunCycle();
    // The first account waits for its PASS reply.
    ASSERT_TRUE(rig.engine->Checking);
    EXPECT_EQ(rig.engine->CurrentAccount, 0);
    // 119 ticks leave no row; the 120th, matching CfgTimeout, adds the time-out row and moves on
    // to the next account.
    rig.TickReplyTimer(119);
    EXPECT_TRUE(rig.engine->ResultList.empty());
    rig.TickReplyTimer(1);  // the 120th tick
    ASSERT_FALSE(rig.engine->ResultList.empty());
    const ReceivedMail& row = rig.engine->ResultList.front();
    EXPECT_EQ(row.Content, "09:05  slow");
    EXPECT_EQ(row.Subject, "タイムアウトエラー");
    EXPECT_EQ(row.Sender, "2");  // the step position of PASS's reply
    EXPECT_TRUE(rig.engine->ErrorOccurred);
    // The second account was asked next; it also waits for PASS and then times out.
    EXPECT_EQ(rig.transport.opened.size(), 2u);
    // The second account's full 120 ticks end the cycle, and the cycle's end rearms the
    // automatic-check timer.
    rig.TickReplyTimer(120);
    EXPECT_FALSE(rig.engine->Checking);
    EXPECT_TRUE(rig.timers.IsRunning(IDT_AUTOCHECK));
    // Ticks that were already queued when the timer was killed change nothing.
    const std::size_t rows = rig.engine->ResultList.size();
    // 300 stray reply ticks after the cycle ended add no row and open no connection.
    for (int i = 0; i < 300; ++i) rig.engine->OnTimer(IDT_REPLY);
    EXPECT_EQ(rig.engine->ResultList.size(), rows);
    EXPECT_EQ(rig.transport.opened.size(), 2u);
}

TEST(EngineCycle, ConnectionFailureAddsARowOnlyWithTheLogAndEndsByTimeOut) {
    for (bool log : {false, true}) {
        EngineRig rig;
        rig.options.CfgProtLog = log;
        rig.options.CfgTimeout = 30;
        rig.AddAccount("down");
        rig.transport.refuseConnect = true;
        rig.RunCycle();
        EXPECT_TRUE(rig.engine->ErrorOccurred);
        // A refused connect does not end the cycle: the account waits out the full time-out, and
        // only the log option adds a row for the connect failure itself.
        EXPECT_TRUE(rig.engine->Checking);
        ASSERT_EQ(rig.engine->ResultList.size(), log ? 1u : 0u);
        if (log) {
            EXPECT_EQ(rig.engine->ResultList[0].Content, "09:05  その他エラー");
            EXPECT_EQ(rig.engine->ResultList[0].Subject, "Connect()");
        }
        // The 30 ticks match CfgTimeout and end the cycle with a time-out row after any connect
        // row.
        rig.TickReplyTimer(30);
        EXPECT_FALSE(rig.engine->Checking);
        EXPECT_EQ(rig.engine->ResultList.back().Subject, "タイムアウトエラー");
        // No QUIT goes to a connection that was never made.
        EXPECT_TRUE(rig.transport.commands.empty());
    }
}

TEST(EngineCycle, SkippedAccountsAndAnEmptyStoreEndTheCycleAtOnce) {
    EngineRig empty;
    // With no accounts the cycle ends inside StartCheckCycle, rearming the automatic-check timer
    // and setting the tray to idle with the application name as tooltip.
    empty.engine->StartCheckCycle();
    EXPECT_FALSE(empty.engine->Checking);
    EXPECT_TRUE(empty.timers.IsRunning(IDT_AUTOCHECK));
    EXPECT_EQ(empty.notifier.tooltip, "Larkwhistler");
    EXPECT_EQ(empty.notifier.trayState, TRAY_IDLE);

    EngineRig rig;
    rig.options.CfgProtLog = true;
    rig.AddAccount("a").SvrUse = false;
    rig.AddAccount("b").SvrUse = false;
    // Accounts with SvrUse false are logged but never opened, and the cycle still ends at once.
    rig.engine->StartCheckCycle();
    EXPECT_FALSE(rig.engine->Checking);
    EXPECT_TRUE(rig.transport.opened.empty());
    EXPECT_EQ(rig.engine->ProtocolLog.size(), 2u);  // only the check-start lines
}

TEST(EngineCycle, OfflineMachineStartsNothing) {
    EngineRig rig;
    rig.AddAccount("a");
    rig.connectivity.online = false;
    rig.engine->NewMailNotice = true;
    // Offline, StartCheckCycle neither starts a cycle nor calls the notifier.
    rig.engine->StartCheckCycle();
    EXPECT_FALSE(rig.engine->Checking);
    EXPECT_TRUE(rig.notifier.calls.empty());
    rig.options.CfgTimer = true;
    rig.engine->OnTimer(IDT_AUTOCHECK);  // clears the notice, then finds the machine offline
    EXPECT_FALSE(rig.engine->NewMailNotice);
    EXPECT_TRUE(rig.transport.opened.empty());
}

TEST(EngineCycle, AbortWithoutDeletionsStopsTheCycle) {
    EngineRig rig;
    rig.AddAccount("a");
    rig.AddAccount("b");
    // Silence after STAT keeps the cycle running on account a.
    rig.transport.server = [](const std::string& c) { return c == "STAT\r\n" ? std::string() : std::string("+OK\r\n"); };
    rig.RunCycle();
    ASSERT_TRUE(rig.engine->Checking);
    rig.timers.calls.clear();
    // CheckCommand during a cycle aborts it: account a gets QUIT, b is never opened, and the abort
    // row has empty Content and does not count as an error.
    rig.engine->CheckCommand();
    EXPECT_FALSE(rig.engine->Checking);
    EXPECT_EQ(rig.transport.commands.back(), "QUIT");
    EXPECT_EQ(rig.transport.opened.size(), 1u);  // account b is not asked
    EXPECT_TRUE(rig.timers.IsRunning(IDT_AUTOCHECK));
    ASSERT_EQ(rig.engine->ResultList.size(), 1u);
    EXPECT_EQ(rig.engine->ResultList[0].Content, "");
    EXPECT_EQ(rig.engine->ResultList[0].Subject, "ユーザーによって受信が中断されました。");
    EXPECT_FALSE(rig.engine->ErrorOccurred);
    EXPECT_EQ(rig.notifier.tooltip, "Larkwhistler");
    // The next cycle end that adds nothing removes the abort row again.
    rig.transport.server = MailboxServer(0);
    rig.RunCycle();
    EXPECT_TRUE(rig.engine->ResultList.empty());
}

TEST(EngineCycle, TimersFollowTheirRules) {
    EngineRig rig;
    rig.options.CfgTimer = true;
    // With automatic checks on, start-up arms only the first-check timer. Its tick clears the
    // notice, kills itself, and arms the automatic check at 15 * 60000 = 900000 ms and the blink
    // at 300 ms.
    rig.engine->ArmStartupTimers();
    EXPECT_TRUE(rig.timers.IsRunning(IDT_FIRSTCHECK));
    EXPECT_FALSE(rig.timers.IsRunning(IDT_AUTOCHECK));
    rig.engine->NewMailNotice = true;
    rig.engine->OnTimer(IDT_FIRSTCHECK);
    EXPECT_FALSE(rig.engine->NewMailNotice);
    EXPECT_FALSE(rig.timers.IsRunning(IDT_FIRSTCHECK));
    EXPECT_EQ(rig.timers.running[IDT_AUTOCHECK], 15 * 60000);
    EXPECT_EQ(rig.timers.running[IDT_BLINK], 300);

    EngineRig off;
    off.options.CfgTimer = false;
    off.engine->ArmStartupTimers();
    // With automatic checks off the timer is still armed, but its tick opens no connection.
    EXPECT_TRUE(off.timers.IsRunning(IDT_AUTOCHECK));
    off.AddAccount("a");
    off.engine->OnTimer(IDT_AUTOCHECK);  // automatic checks are off
    EXPECT_TRUE(off.transport.opened.empty());

    // A tick while a cycle runs changes nothing.
    EngineRig busy;
    busy.options.CfgTimer = true;
    busy.AddAccount("a");
    busy.transport.server = [](const std::string&) { return std::string(); };
    busy.RunCycle();
    // A tick during the running cycle opens no second connection.
    busy.engine->OnTimer(IDT_AUTOCHECK);
    EXPECT_EQ(busy.transport.opened.size(), 1u);
}

TEST(EngineCycle, RecheckAllForgetsSeenMailAndCountsItAgain) {
    EngineRig rig;
    rig.AddAccount("a");
    rig.transport.server = MailboxServer(2);
    rig.RunCycle();
    EXPECT_EQ(rig.accounts->NewCount[0], 2);
    rig.RunCycle();
    EXPECT_EQ(rig.accounts->NewCount[0], 2);  // nothing new the second time
    // The first cycle counts 2 and adds 2 rows, and the second finds both uids already seen.
    // RecheckAllCommand clears seen lists and counts, so both are counted again: 2 + 0 + 2 = 4
    // rows, while the seen list holds 2 entries, not 4.
    rig.engine->RecheckAllCommand();
    rig.transport.Pump();
    EXPECT_EQ(rig.accounts->NewCount[0], 2);  // cleared, then both counted again
    EXPECT_EQ(rig.engine->ResultList.size(), 4u);
    EXPECT_EQ(rig.engine->SeenLists[0].size(), 2u);
}

// The end of a cycle: totals, sounds, automatic starts, beep and result window.
TEST(EngineCycleEnd, AlertsFireOnlyWhenCountsChanged) {
    EngineRig rig;
    rig.options.CfgBeep = true;
    rig.options.CfgMsg = true;
    ServerAccount& a = rig.AddAccount("home");
    a.SvrWaveUse = true;
    // The upper-case .MID ending makes the account sound play as MIDI.
    a.SvrWave = "C:\\sounds\\ding.MID";
    AppEntry app;
    app.K_MB_PATH = "C:\\mail\\mailer.exe";
    app.K_MB_AUTO = true;
    app.K_MB_SERVER = 0;
    rig.options.AddApp(app);
    // The same auto-start entry with a path the notifier reports as already running, so it must
    // not be launched.
    AppEntry running = app;
    running.K_MB_PATH = "C:\\mail\\open.exe";
    rig.options.AddApp(running);
    rig.notifier.running.insert("C:\\mail\\open.exe");
    rig.transport.server = MailboxServer(1);
    rig.RunCycle();
    // One new message fires, in this order, the account sound, the launch of the app not yet
    // running, the beep and the result window.
    EXPECT_EQ(rig.notifier.Alerts(), (std::vector<std::string>{"midi C:\\sounds\\ding.MID", "launch C:\\mail\\mailer.exe", "beep", "results"}));
    EXPECT_EQ(rig.notifier.tooltip, "home 1通");
    EXPECT_TRUE(rig.engine->NewMailNotice);

    // The same mail a second time: no alerts, but the notice and tooltip stay.
    rig.notifier.calls.clear();
    // The same uid again leaves the counts unchanged, so nothing alerts.
    rig.RunCycle();
    EXPECT_TRUE(rig.notifier.Alerts().empty());
    EXPECT_EQ(rig.notifier.tooltip, "home 1通");
    EXPECT_TRUE(rig.engine->NewMailNotice);
}

TEST(EngineCycleEnd, AddressSoundsAndBalloonOnXp) {
    EngineRig rig;
    // The osKind value these tests use for the balloon and lamp paths.
    rig.notifier.osKind = 22;
    ServerAccount& a = rig.AddAccount("work");
    a.SvrAll = true;
    a.SvrWaveUse = true;
    a.SvrWave = "account.mid";
    TargetAddress own = TargetAddress::NewFromList();
    own.MailName = "Alice";
    own.MailAddr = "alice@";
    own.MailWave = "alice.wav";
    TargetAddress fallback = TargetAddress::NewFromList();
    fallback.MailName = "Bob";
    fallback.MailAddr = "bob@";
    // A MailWave of only spaces counts as no sound, so Bob's match falls back to the account's
    // file.
    fallback.MailWave = "   ";
    a.AddAddress(own);
    a.AddAddress(fallback);
    // Totals preset before the cycle; a cycle that adds nothing still reports them in the balloon.
    rig.accounts->AddrNewCount[0][0] = 1;  // counted earlier
    rig.accounts->AddrNewCount[0][1] = 2;
    rig.transport.server = MailboxServer(0);
    rig.RunCycle();
    // Nothing changed in this cycle: no sounds; the balloon carries the totals.
    EXPECT_EQ(rig.notifier.balloon, "Alice 1通\nBob 2通\n");
    EXPECT_EQ(rig.notifier.tooltip, "Now Mail Checking!!!");  // the balloon leaves the tooltip alone
    EXPECT_EQ(rig.notifier.Alerts(), (std::vector<std::string>{"balloon Alice 1通\nBob 2通\n"}));

    // Counts that grow during a cycle play the address sound, or the account's WAV path
    // (never as MIDI) when the address has none.
    rig.notifier.calls.clear();
    rig.transport.server = [](const std::string& c) -> std::string {
        if (c == "STAT\r\n") return "+OK 2 1\r\n";
        if (c == "UIDL\r\n") return UidlReply({"m1", "m2"});
        // alice@x matches Alice's "alice@" and bob@x matches Bob's "bob@", one new message each.
        if (c == "TOP 1 0\r\n") return TopReply({"From: alice@x"});
        if (c == "TOP 2 0\r\n") return TopReply({"From: bob@x"});
        return "+OK\r\n";
    };
    rig.RunCycle();
    std::vector<std::string> sounds;
    for (const auto& c : rig.notifier.calls)
        if (c.rfind("wave", 0) == 0 || c.rfind("midi", 0) == 0) sounds.push_back(c);
    EXPECT_EQ(sounds, (std::vector<std::string>{"wave alice.wav", "wave account.mid"}));
}

TEST(EngineCycleEnd, ErrorsAndStartupRowsOpenTheResultWindow) {
    EngineRig rig;
    rig.options.CfgErrMsg = true;
    rig.options.CfgVerChk = true;
    rig.engine->StartCheckCycle();  // no accounts
    EXPECT_EQ(rig.notifier.Alerts(), (std::vector<std::string>{"results"}));  // the start-up rule, once
    rig.notifier.calls.clear();
    rig.engine->ErrorOccurred = true;
    rig.engine->StartCheckCycle();
    EXPECT_EQ(rig.notifier.Alerts(), (std::vector<std::string>{"results"}));
    // ErrorOccurred alone opens the result window and puts the tray in its error state.
    EXPECT_EQ(rig.notifier.trayState, TRAY_ERROR);
    rig.notifier.calls.clear();
    // ResetNotification clears the error, so the next cycle's end opens no window.
    rig.engine->ResetNotification();
    rig.engine->StartCheckCycle();
    EXPECT_EQ(rig.notifier.Alerts(), (std::vector<std::string>{"balloon "}));  // the acknowledgement's only; no window
}

TEST(EngineCycleEnd, TotalsNeverOverrunTheirCapacity) {
    EngineRig rig;
    // A 50-character account name plus kMaxAddresses 50-character names, each with a count from
    // 1000 upward.
    ServerAccount& a = rig.AddAccount(std::string(50, 'n'));
    a.SvrAll = true;
    for (int j = 0; j < kMaxAddresses; ++j) {
        TargetAddress t = TargetAddress::NewFromList();
        t.MailName = std::string(50, static_cast<char>('A' + j % 26));
        a.AddAddress(t);
        rig.accounts->AddrNewCount[0][j] = 1000 + j;
    }
    rig.engine->StartCheckCycle();
    rig.transport.Pump();
    rig.TickReplyTimer(200);
    // At most 511 characters, ending on a newline, so a line that would not fit is dropped whole
    // rather than cut.
    EXPECT_LE(rig.engine->TotalsText.size(), 511u);
    EXPECT_EQ(rig.engine->TotalsText.back(), '\n');  // whole lines only
}

TEST(EngineNotice, BlinkAndAcknowledgeDriveTheLampByOsFamily) {
    struct Case {
        int osKind;
        bool device;
        int keyState;
        std::vector<std::string> blink;  // two ticks
        std::vector<std::string> reset;
    };
    // Each blink tick alternates tray 0 and 1. What follows depends on the row: the lamp for
    // osKind 22 with a valid device, nothing for 22 without one, and the toggle key for osKind 1.
    const Case cases[] = {
        {22, true, 0x81, {"tray 0", "lamp on", "tray 1", "lamp off"}, {"lamp on"}},
        {22, false, 1, {"tray 0", "tray 1"}, {}},
        {1, false, 1, {"tray 0", "toggle key", "tray 1", "toggle key"}, {"toggle key"}},
        {1, false, 0x81, {"tray 0", "toggle key", "tray 1", "toggle key"}, {}},  // held down: left alone
    };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.options.CfgScrollLock = true;
        rig.notifier.osKind = c.osKind;
        rig.notifier.deviceValid = c.device;
        rig.notifier.scrollState = c.keyState;
        rig.engine->NewMailNotice = true;
        rig.engine->OnTimer(IDT_BLINK);
        rig.engine->OnTimer(IDT_BLINK);
        EXPECT_EQ(rig.notifier.calls, c.blink) << c.osKind;
        rig.notifier.calls.clear();
        // Entries away from index 0 show the reset clears the whole count tables, along with the
        // error flag.
        rig.accounts->NewCount[3] = 4;
        rig.accounts->AddrNewCount[29][49] = 1;
        rig.engine->ErrorOccurred = true;
        rig.engine->ResetNotification();
        // Every reset shows tray 0, an empty balloon and the application-name tooltip, then
        // restores the lamp or key as each row expects.
        std::vector<std::string> expected = {"tray 0", "balloon ", "tooltip Larkwhistler"};
        expected.insert(expected.end(), c.reset.begin(), c.reset.end());
        EXPECT_EQ(rig.notifier.calls, expected) << c.osKind;
        EXPECT_FALSE(rig.engine->NewMailNotice);
        EXPECT_FALSE(rig.engine->ErrorOccurred);
        EXPECT_EQ(rig.accounts->NewCount[3], 0);
        EXPECT_EQ(rig.accounts->AddrNewCount[29][49], 0);
        rig.notifier.calls.clear();
        rig.engine->OnTimer(IDT_BLINK);  // the notice is off: no blinking
        EXPECT_TRUE(rig.notifier.calls.empty());
    }
    // The lamp option is left at its default here, and neither blinking nor reset may produce a
    // lamp call.
    EngineRig quiet;  // the lamp option off: never touched
    quiet.engine->NewMailNotice = true;
    quiet.engine->OnTimer(IDT_BLINK);
    quiet.engine->ResetNotification();
    for (const auto& call : quiet.notifier.calls) EXPECT_EQ(call.find("lamp"), std::string::npos);
}

TEST(EngineSeenLists, StayWithTheirAccountsWhenOneIsDeleted) {
    EngineRig rig;
    rig.AddAccount("a");
    rig.AddAccount("b");
    rig.AddAccount("c");
    rig.engine->SeenLists[1].Append("b-uid", false);
    rig.engine->SeenLists[2].Append("c-uid", false);
    // Deleting the first account shifts the later seen lists down one slot, leaving the last slot
    // empty.
    rig.accounts->DeleteAccount(0);
    rig.engine->OnAccountDeleted(0);
    ASSERT_EQ(rig.engine->SeenLists[0].size(), 1u);
    EXPECT_EQ(rig.engine->SeenLists[0].Uid(0), "b-uid");
    EXPECT_EQ(rig.engine->SeenLists[1].Uid(0), "c-uid");
    EXPECT_TRUE(rig.engine->SeenLists[2].empty());
}

}  // namespace
}  // namespace lw::test
