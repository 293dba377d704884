/*
 * Drives ConnectionProbe against a scripted FakeTransport and FakeTimers. The tests check the POP3
 * commands it sends, where TLS starts, and the ProbeOutcome it ends with. They then check how
 * ReportOf turns an outcome into the report the user sees. Each probe test builds a Rig,
 * constructs the probe with an account and a time-out in ticks, calls Start, and lets Pump deliver
 * the server's replies until the probe is Done. Replies are looked up by the command's first word,
 * and mapping a command to an empty reply makes the server go silent after it, which the time-out
 * tests rely on.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/connection_probe.h"
#include "tests/support/fake_host.h"
#include "ui/probe_report.h"

namespace lw {
namespace {

using test::FakeTimers;
using test::FakeTransport;

// The first test searches every outcome's text and detail for this value, so it must stay
// distinctive enough not to occur in any expected message.
constexpr const char* kPassword = "s3cr3t-pw";
// 64 characters, the length of a SHA-256 digest written as hex; the report test swaps in a
// two-character value to show a hash that cannot serve as a pin.
const std::string kSha256 = std::string(32, 'A') + std::string(32, '0');

// Security 1 picks port 995 and anything else picks 110, so STLS accounts (security 2) connect on
// 110 and upgrade there; the opened-address check in the first test relies on this split.
SettingEntry Account(int security = 0, bool apop = false) {
    SettingEntry entry;
    entry.SvrAddr = "pop.example.jp";
    entry.SvrPort = security == 1 ? 995 : 110;
    entry.SvrUser = "taro";
    entry.SvrPswd = kPassword;
    entry.SvrApop = apop;
    entry.SvrSecure = security;
    return entry;
}

// Every TLS outcome in these tests carries this certificate, but the outcome is only expected to
// keep it for faults the user may override.
PeerCertificate Certificate() {
    PeerCertificate c;
    c.sha256 = kSha256;
    c.subject = "CN=pop.example.jp";
    c.issuer = "CN=自前の認証局";
    c.validFrom = "2026-01-01 00:00:00 UTC";
    c.validTo = "2027-01-01 00:00:00 UTC";
    return c;
}

// A server answering each command by its first word; unknown commands get "+OK".
std::function<std::string(const std::string&)> Server(std::map<std::string, std::string> replies) {
    // The verb runs up to the first space or CR: "USER taro\r\n" gives "USER" and "STAT\r\n" gives
    // "STAT", while a command with neither keeps its whole text as the lookup key.
    return [replies](const std::string& command) {
        const std::string verb = command.substr(0, command.find_first_of(" \r"));
        const auto found = replies.find(verb);
        return found == replies.end() ? std::string("+OK\r\n") : found->second;
    };
}

struct Rig {
    FakeTransport transport;
    FakeTimers timers;
};

// Starts the probe and lets the server talk until it has nothing more to say.
void Talk(ConnectionProbe& probe, FakeTransport& transport) {
    // Start opens the connection and Pump runs the exchange, so after Talk a probe whose server
    // never went silent is Done.
    probe.Start();
    transport.Pump();
}

// APOP digests the angle-bracketed timestamp together with the password; the plain greeting has
// none, which the "APOP without a timestamp" row needs.
constexpr const char* kApopGreeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n";
// RFC 1939's example: this timestamp with the password "tanstaaf".
constexpr const char* kApopCommand = "APOP taro c4c9334bac560ecc979e58001b3e22fb";

TEST(ConnectionProbe, WholeDialoguesEndWithTheOutcomeTheRowsWouldShow) {
    struct Case {
        const char* what;
        int security;
        bool apop;
        std::string greeting;
        std::map<std::string, std::string> replies;
        TlsFault tlsFault;
        std::vector<std::string> commands;
        int securedFrom;  // index of the first protected command; -1 none
        bool succeeded;
        int count;
        std::string text, detail;
        bool certificateOffered;
    };
    const std::string plain = "+OK ready\r\n";
    // In each row, a refused reply still leads to QUIT, while a STARTTLS refusal or a TLS fault
    // sends nothing more in the clear. A certificate is kept only for untrusted, name-mismatch and
    // expired faults, not for revoked certificates or failed handshakes. Detail is the server's
    // reply line without its CRLF, the fingerprint for certificate faults, or the transport's
    // failure text for a failed handshake.
    const Case cases[] = {
        {"plain login", 0, false, plain, {{"STAT", "+OK 3 1200\r\n"}}, TlsFault::kNone,
         {"USER taro", std::string("PASS ") + kPassword, "STAT", "QUIT"}, -1, true, 3, "", "", false},
        {"empty mailbox", 0, false, plain, {{"STAT", "+OK 0 0\r\n"}}, TlsFault::kNone,
         {"USER taro", std::string("PASS ") + kPassword, "STAT", "QUIT"}, -1, true, 0, "", "", false},
        {"STLS then login inside", 2, false, plain, {{"STAT", "+OK 2 10\r\n"}}, TlsFault::kNone,
         {"STLS", "USER taro", std::string("PASS ") + kPassword, "STAT", "QUIT"}, 1, true, 2, "", "", false},
        {"TLS from the first byte", 1, false, plain, {{"STAT", "+OK 5 10\r\n"}}, TlsFault::kNone,
         {"USER taro", std::string("PASS ") + kPassword, "STAT", "QUIT"}, 0, true, 5, "", "", false},
        {"APOP", 0, true, kApopGreeting, {{"STAT", "+OK 1 10\r\n"}}, TlsFault::kNone,
         {kApopCommand, "STAT", "QUIT"}, -1, true, 1, "", "", false},
        {"APOP keeps the greeting's timestamp across STLS", 2, true, kApopGreeting, {{"STAT", "+OK 1 10\r\n"}},
         TlsFault::kNone, {"STLS", kApopCommand, "STAT", "QUIT"}, 1, true, 1, "", "", false},
        {"greeting refused", 0, false, "-ERR busy\r\n", {}, TlsFault::kNone, {"QUIT"}, -1, false, 0,
         "サーバーへの接続に失敗しました。", "-ERR busy", false},
        {"USER refused", 0, false, plain, {{"USER", "-ERR who?\r\n"}}, TlsFault::kNone, {"USER taro", "QUIT"}, -1,
         false, 0, "ユーザー名が間違っている恐れがあります。", "-ERR who?", false},
        {"PASS refused", 0, false, plain, {{"PASS", "-ERR [AUTH] Authentication failed.\r\n"}}, TlsFault::kNone,
         {"USER taro", std::string("PASS ") + kPassword, "QUIT"}, -1, false, 0,
         "パスワードが間違っている可能性があります。", "-ERR [AUTH] Authentication failed.", false},
        {"APOP refused", 0, true, kApopGreeting, {{"APOP", "-ERR no\r\n"}}, TlsFault::kNone, {kApopCommand, "QUIT"},
         -1, false, 0, "パスワードが間違っている可能性があります。", "-ERR no", false},
        {"APOP without a timestamp", 0, true, plain, {}, TlsFault::kNone, {"QUIT"}, -1, false, 0, kProbeNoApopText,
         "+OK ready", false},
        {"lower-case +ok is a refusal", 0, false, plain, {{"STAT", "+ok 3 10\r\n"}}, TlsFault::kNone,
         {"USER taro", std::string("PASS ") + kPassword, "STAT", "QUIT"}, -1, false, 0, "STAT に失敗しました。",
         "+ok 3 10", false},
        {"STARTTLS refused: nothing more in the clear", 2, false, plain, {{"STLS", "-ERR not here\r\n"}},
         TlsFault::kNone, {"STLS"}, -1, false, 0, "サーバーが STARTTLS を拒否しました。", "-ERR not here", false},
        {"untrusted issuer from the first byte", 1, false, plain, {}, TlsFault::kUntrusted, {}, -1, false, 0,
         "サーバー証明書の発行者が信頼されていません。", FormatFingerprint(kSha256), true},
        {"name mismatch after STLS", 2, false, plain, {}, TlsFault::kNameMismatch, {"STLS"}, -1, false, 0,
         "サーバー証明書の名前がサーバー名と一致しません。", FormatFingerprint(kSha256), true},
        {"expired", 1, false, plain, {}, TlsFault::kExpired, {}, -1, false, 0,
         "サーバー証明書の有効期限が切れています。", FormatFingerprint(kSha256), true},
        {"revoked: not to be trusted", 1, false, plain, {}, TlsFault::kRevoked, {}, -1, false, 0,
         "サーバー証明書は失効しています。", FormatFingerprint(kSha256), false},
        {"handshake failed", 2, false, plain, {}, TlsFault::kHandshake, {"STLS"}, -1, false, 0,
         "TLS の接続に失敗しました。", "protocol version", false},
    };
    for (const Case& c : cases) {
        // Chunk 1 is traced as byte-by-byte delivery, so every row must end the same way whether
        // replies arrive whole or split across reads.
        for (std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + (chunk ? " byte by byte" : ""));
            Rig run;
            run.transport.delivery.chunk = chunk;
            run.transport.greeting = c.greeting;
            run.transport.server = Server(c.replies);
            run.transport.tlsOutcome.fault = c.tlsFault;
            // Set on every run but used only by rows with a TLS fault; "protocol version" is the
            // text the handshake row expects back as detail.
            run.transport.tlsOutcome.certificate = Certificate();
            run.transport.tlsOutcome.failure = "protocol version";
            SettingEntry account = Account(c.security, c.apop);
            // APOP rows use the password that yields kApopCommand's digest from kApopGreeting's
            // timestamp.
            if (c.apop) account.SvrPswd = "tanstaaf";
            // 30 is the time-out in ticks; none of these dialogues stall, so it never fires here.
            ConnectionProbe probe(run.transport, run.timers, account, 30);
            Talk(probe, run.transport);
            // ASSERT stops this run before Outcome is read if the dialogue stalled.
            ASSERT_TRUE(probe.Done());
            const ProbeOutcome& o = probe.Outcome();
            EXPECT_EQ(run.transport.commands, c.commands);
            // For the STLS rows the value is 1: STLS itself at index 0 goes in the clear and USER
            // or APOP at index 1 is the first protected command.
            EXPECT_EQ(run.transport.securedFrom, c.securedFrom);
            // Exactly one connection per run, STLS included, so the upgrade happens on the
            // connection already open.
            EXPECT_EQ(run.transport.opened, std::vector<std::string>{c.security == 1 ? "pop.example.jp:995" : "pop.example.jp:110"});
            EXPECT_EQ(o.succeeded, c.succeeded);
            EXPECT_EQ(o.messageCount, c.count);
            EXPECT_EQ(o.text, c.text);
            EXPECT_EQ(o.detail, c.detail);
            EXPECT_EQ(o.certificate.has_value(), c.certificateOffered);
            // A refused STARTTLS leaves no handshake request; every other secured row asks exactly
            // once, with the host, a bar, and an empty pin because Account sets none.
            if (c.security != 0 && c.text != TlsFaultText(TlsFault::kStartTlsRefused)) {
                EXPECT_EQ(run.transport.tlsRequests, std::vector<std::string>{"pop.example.jp|"});
            }
            // Success and failure alike close the connection once and leave the reply timer
            // stopped.
            EXPECT_EQ(run.transport.closes, 1);
            EXPECT_FALSE(run.timers.IsRunning(IDT_REPLY));
            // The password must not leak into what the user is shown, whichever row failed.
            EXPECT_EQ(o.text.find(kPassword), std::string::npos);
            EXPECT_EQ(o.detail.find(kPassword), std::string::npos);
        }
    }
}

TEST(ConnectionProbe, ThePinnedHashGoesWithEveryHandshake) {
    Rig run;
    run.transport.server = Server({});
    SettingEntry account = Account(1);
    // With SvrCertHash set, the request below is "pop.example.jp|" followed by the 64 characters
    // of kSha256.
    account.SvrCertHash = kSha256;
    ConnectionProbe probe(run.transport, run.timers, account, 30);
    Talk(probe, run.transport);
    EXPECT_TRUE(probe.Outcome().succeeded);
    EXPECT_EQ(run.transport.tlsRequests, std::vector<std::string>{"pop.example.jp|" + kSha256});
}

TEST(ConnectionProbe, ConnectAndSendFailuresUseTheRowTextsAndHideThePassword) {
    {
        Rig run;
        // A refused connect ends the probe inside Start, with no Pump and no tick.
        run.transport.refuseConnect = true;
        ConnectionProbe probe(run.transport, run.timers, Account(), 30);
        probe.Start();
        ASSERT_TRUE(probe.Done());
        EXPECT_EQ(probe.Outcome().text, "サーバーへの接続に失敗しました。");
        EXPECT_EQ(probe.Outcome().detail, "Connect() その他エラー");
        EXPECT_FALSE(run.timers.IsRunning(IDT_REPLY));
    }
    struct Case {
        int failFrom;
        std::string text, detail;
    };
    // failFrom is the index of the first send that fails: 0 is USER, 1 is PASS, 2 is STAT. These
    // texts differ from the reply-refusal texts of the first test, and the PASS row's detail masks
    // the password as "xxxx".
    const Case cases[] = {
        {0, "ユーザー名が間違っているおそれがあります。", "USER taro"},
        {1, "パスワードが間違っているおそれがあります。", "PASS xxxx"},
        {2, "STAT の実行に失敗しました。", "STAT"},
    };
    for (const Case& c : cases) {
        Rig run;
        run.transport.server = Server({});
        run.transport.failSendsFrom = c.failFrom;
        ConnectionProbe probe(run.transport, run.timers, Account(), 30);
        Talk(probe, run.transport);
        ASSERT_TRUE(probe.Done()) << c.failFrom;
        EXPECT_EQ(probe.Outcome().text, c.text);
        EXPECT_EQ(probe.Outcome().detail, c.detail);
        // The failed command is still recorded, so commands holds failFrom + 1 entries; for
        // failFrom 1 that is USER and PASS, with nothing after them.
        EXPECT_EQ(run.transport.commands.size(), static_cast<std::size_t>(c.failFrom + 1)) << "no QUIT after a failed send";
    }
    {
        // A failed QUIT leaves the outcome as it was.
        Rig run;
        run.transport.server = Server({});
        // Index 3 is QUIT, sent after USER, PASS and STAT have all succeeded.
        run.transport.failSendsFrom = 3;
        ConnectionProbe probe(run.transport, run.timers, Account(), 30);
        Talk(probe, run.transport);
        ASSERT_TRUE(probe.Done());
        EXPECT_TRUE(probe.Outcome().succeeded);
    }
}

TEST(ConnectionProbe, TheTimeOutBoundsTheWholeTest) {
    struct Case {
        const char* what;
        int security;
        std::map<std::string, std::string> replies;
        bool succeeded;
        std::string text, detail;
    };
    // The STLS row reports a STARTTLS refusal with "STLS" as detail instead of the time-out text,
    // and the QUIT row keeps the success already decided by STAT.
    const Case cases[] = {
        // Every reply but the last is prompt: the bound is on the whole test, not on each wait.
        {"silent after PASS", 0, {{"PASS", ""}}, false, kProbeTimeoutText, ""},
        {"silent after STLS", 2, {{"STLS", ""}}, false, "サーバーが STARTTLS を拒否しました。", "STLS"},
        {"silent after QUIT: the outcome stands", 0, {{"STAT", "+OK 4 1\r\n"}, {"QUIT", ""}}, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig run;
        run.transport.server = Server(c.replies);
        // A time-out of 12 ticks: the loop below gives 11, each after a Pump, so only the twelfth
        // tick after the loop may end the test.
        ConnectionProbe probe(run.transport, run.timers, Account(c.security), 12);
        probe.Start();
        for (int tick = 1; tick < 12; ++tick) {
            run.transport.Pump();
            probe.OnTimer(IDT_REPLY);
            // Ticks of other timer ids must neither count toward nor end the time-out.
            probe.OnTimer(IDT_AUTOCHECK);  // another timer is not the test's
        }
        ASSERT_FALSE(probe.Done());
        probe.OnTimer(IDT_REPLY);
        ASSERT_TRUE(probe.Done());
        EXPECT_EQ(probe.Outcome().succeeded, c.succeeded);
        EXPECT_EQ(probe.Outcome().text, c.text);
        EXPECT_EQ(probe.Outcome().detail, c.detail);
        EXPECT_EQ(run.transport.closes, 1);
        EXPECT_FALSE(run.timers.IsRunning(IDT_REPLY));
    }
    {
        // The time-out ends a connect that waits, and the connect's own failure is not reported.
        Rig run;
        // Held through a pointer so the connect hook, built before the probe exists, can reach it
        // by reference; the hook delivers all 30 ticks while Connect is still in progress.
        std::unique_ptr<ConnectionProbe> probe;
        run.transport.duringConnect = [&] {
            for (int tick = 0; tick < 30; ++tick) probe->OnTimer(IDT_REPLY);
        };
        probe = std::make_unique<ConnectionProbe>(run.transport, run.timers, Account(), 30);
        probe->Start();
        ASSERT_TRUE(probe->Done());
        EXPECT_EQ(probe->Outcome().text, kProbeTimeoutText);
        // No command went out, not even QUIT, because the connection never finished opening.
        EXPECT_TRUE(run.transport.commands.empty());
    }
}

TEST(ConnectionProbe, TheTimeOutIsTheOptionsOrThirtySeconds) {
    const std::pair<int, int> cases[] = {{120, 120}, {30, 30}, {1, 1}, {999, 999}, {0, 30}, {-5, 30}, {1000, 30}};
    // 1 and 999 are kept as given, while 0, negative values and 1000 fall back to 30.
    for (const auto& [option, seconds] : cases) EXPECT_EQ(ProbeTimeoutSeconds(option), seconds) << option;
}

TEST(ConnectionProbe, AClosedConnectionOrAnOverlongReplyEndsTheTest) {
    {
        Rig run;
        // USER gets no reply, then the peer closes; the outcome uses the time-out text with the
        // closed-connection text as detail.
        run.transport.server = Server({{"USER", ""}});
        ConnectionProbe probe(run.transport, run.timers, Account(), 30);
        Talk(probe, run.transport);
        run.transport.PeerClose();
        run.transport.Pump();
        ASSERT_TRUE(probe.Done());
        EXPECT_EQ(probe.Outcome().text, kProbeTimeoutText);
        EXPECT_EQ(probe.Outcome().detail, kProbeClosedText);
    }
    {
        Rig run;
        // 4 + 5000 = 5004 characters with no line end; the probe keeps 255 of them as detail,
        // treats the reply as a failed STAT, and still sends QUIT.
        run.transport.server = Server({{"STAT", "+OK " + std::string(5000, '9')}});
        ConnectionProbe probe(run.transport, run.timers, Account(), 30);
        Talk(probe, run.transport);
        ASSERT_TRUE(probe.Done());
        EXPECT_FALSE(probe.Outcome().succeeded) << "a reply past its cap is no STAT count";
        EXPECT_EQ(probe.Outcome().text, "STAT に失敗しました。");
        EXPECT_EQ(probe.Outcome().detail.size(), 255u);
        EXPECT_EQ(run.transport.commands.back(), "QUIT");
    }
}

TEST(ProbeReport, SaysWhatHappenedAndAsksOnlyAboutACertificateThatMayBeTrusted) {
    ProbeOutcome success;
    success.succeeded = true;
    success.messageCount = 3;
    // Success puts the message count on a second line.
    ProbeReport report = ReportOf(success);
    EXPECT_EQ(report.kind, ProbeReport::Kind::kSucceeded);
    EXPECT_EQ(report.text, "接続に成功しました。\nメッセージ数: 3");

    ProbeOutcome refused;
    refused.text = "パスワードが間違っている可能性があります。";
    refused.detail = "-ERR [AUTH] Authentication failed.";
    // A failure joins text and detail with a newline; once detail is cleared, only the text
    // remains.
    report = ReportOf(refused);
    EXPECT_EQ(report.kind, ProbeReport::Kind::kFailed);
    EXPECT_EQ(report.text, "パスワードが間違っている可能性があります。\n-ERR [AUTH] Authentication failed.");
    refused.detail.clear();
    EXPECT_EQ(ReportOf(refused).text, "パスワードが間違っている可能性があります。");

    ProbeOutcome untrusted;
    untrusted.fault = TlsFault::kUntrusted;
    untrusted.text = TlsFaultText(untrusted.fault);
    untrusted.detail = FormatFingerprint(kSha256);
    untrusted.certificate = Certificate();
    // An overridable fault with a certificate becomes a trust question whose pin is the
    // certificate's sha256 and whose text lists subject, issuer, validity and fingerprint after a
    // blank line.
    report = ReportOf(untrusted);
    EXPECT_EQ(report.kind, ProbeReport::Kind::kTrustQuestion);
    EXPECT_EQ(report.pin, kSha256);
    EXPECT_EQ(report.text, "サーバー証明書の発行者が信頼されていません。\n\n"
                           "発行先: CN=pop.example.jp\n発行者: CN=自前の認証局\n"
                           "有効期間: 2026-01-01 00:00:00 UTC から 2027-01-01 00:00:00 UTC\n"
                           "SHA-256: " + FormatFingerprint(kSha256) + "\n\nこの証明書を信頼しますか?");

    // A certificate whose fault may not be overridden, or without a usable hash, is only reported.
    ProbeOutcome revoked = untrusted;
    // Same certificate and hash as the trust question; only the fault differs, and that alone
    // turns it into a plain failure.
    revoked.fault = TlsFault::kRevoked;
    revoked.text = TlsFaultText(revoked.fault);
    report = ReportOf(revoked);
    EXPECT_EQ(report.kind, ProbeReport::Kind::kFailed);
    EXPECT_TRUE(report.pin.empty());
    ProbeOutcome noHash = untrusted;
    // Two characters instead of 64 make the hash unusable as a pin, so there is no question to
    // ask.
    noHash.certificate->sha256 = "12";
    EXPECT_EQ(ReportOf(noHash).kind, ProbeReport::Kind::kFailed);
}

}  // namespace
}  // namespace lw
