// Protected connections through the engine: TLS from the first byte and STLS on the fake host,
// the certificate decision, and the port that goes with a protection.
#include <gtest/gtest.h>

#include "engine/md5.h"
#include "engine/tls_policy.h"
#include "tests/support/fake_host.h"

namespace lw::test {
namespace {

// A 64-character hex digest; kOtherHash differs from it only in the first byte.
const std::string kHash = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
const std::string kOtherHash = "FF112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

// Passes the chain and name checks, and leaves dates and revoked at their defaults, which the
// "trusted" case shows are accepted.
PeerCertificate GoodCertificate(const std::string& hash = kHash) {
    PeerCertificate c;
    c.sha256 = hash;
    c.chainTrusted = true;
    c.nameMatches = true;
    return c;
}

// Without a pin, the first failing check is reported: selfSigned fails three checks and gets
// kUntrusted. A pin equal to the certificate's digest clears untrusted, name and date faults. A
// pin that differs does not fail an otherwise good certificate.
TEST(TlsPolicy, JudgesTheChecksAndTheOneTrustedCertificate) {
    struct Case {
        const char* name;
        PeerCertificate certificate;
        std::string pin;
        TlsFault fault;
    };
    PeerCertificate selfSigned = GoodCertificate();
    selfSigned.chainTrusted = false;
    selfSigned.nameMatches = false;
    selfSigned.dates = CertDates::kExpired;
    PeerCertificate otherName = GoodCertificate();
    otherName.nameMatches = false;
    PeerCertificate expired = GoodCertificate();
    expired.dates = CertDates::kExpired;
    PeerCertificate early = GoodCertificate();
    early.dates = CertDates::kNotYetValid;
    PeerCertificate revoked = GoodCertificate();
    revoked.revoked = true;
    PeerCertificate none;
    std::string lowerPin = kHash;
    // Lower-casing the pin shows that it is compared without regard to case.
    for (char& ch : lowerPin) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const Case cases[] = {
        {"trusted", GoodCertificate(), "", TlsFault::kNone},
        {"trusted, another pinned", GoodCertificate(), kOtherHash, TlsFault::kNone},
        {"self-signed", selfSigned, "", TlsFault::kUntrusted},
        {"self-signed pinned", selfSigned, kHash, TlsFault::kNone},
        {"pinned in lower case", selfSigned, lowerPin, TlsFault::kNone},
        {"changed since pinned", selfSigned, kOtherHash, TlsFault::kUntrusted},
        {"malformed pin", selfSigned, kHash.substr(0, 63), TlsFault::kUntrusted},
        {"pin with colons", selfSigned, FormatFingerprint(kHash), TlsFault::kUntrusted},
        {"name mismatch", otherName, "", TlsFault::kNameMismatch},
        {"name mismatch pinned", otherName, kHash, TlsFault::kNone},
        {"expired", expired, "", TlsFault::kExpired},
        {"not yet valid", early, "", TlsFault::kNotYetValid},
        {"revoked", revoked, "", TlsFault::kRevoked},
        {"no certificate", none, "", TlsFault::kHandshake},
        {"no certificate, empty pin", none, std::string(), TlsFault::kHandshake},
    };
    for (const Case& c : cases) EXPECT_EQ(JudgeCertificate(c.certificate, c.pin), c.fault) << c.name;
    // Only faults that a matching pin could clear, untrusted and name mismatch, allow pinning
    // afterwards.
    EXPECT_TRUE(MayPinAfter(TlsFault::kUntrusted));
    EXPECT_TRUE(MayPinAfter(TlsFault::kNameMismatch));
    EXPECT_FALSE(MayPinAfter(TlsFault::kRevoked));
    EXPECT_FALSE(MayPinAfter(TlsFault::kHandshake));
    // A text other than a 64-digit digest comes back unchanged.
    EXPECT_EQ(FormatFingerprint("0a1B"), "0a1B");
    EXPECT_EQ(FormatFingerprint(kHash).substr(0, 9), "00:11:22:");
    // 32 pairs of two digits plus 31 colons make 95 characters, with letter case kept.
    EXPECT_EQ(FormatFingerprint(kHash).size(), 95u);
}

// Only the default ports switch: 110 becomes 995 for TLS, and 995 goes back to 110 for no
// protection or STLS. Any other port is kept as entered.
TEST(TlsPolicy, PortFollowsTheProtectionOnlyFromTheDefaults) {
    EXPECT_EQ(PortForSecurity(Security::kTls, 110), 995);
    EXPECT_EQ(PortForSecurity(Security::kTls, 1110), 1110);
    EXPECT_EQ(PortForSecurity(Security::kNone, 995), 110);
    EXPECT_EQ(PortForSecurity(Security::kStartTls, 995), 110);
    EXPECT_EQ(PortForSecurity(Security::kStartTls, 110), 110);
    EXPECT_EQ(PortForSecurity(Security::kNone, 8995), 8995);
}

// One account over a protected connection: what the server is sent and what the user is told.
struct TlsSession {
    // Shown by SCOPED_TRACE, so a failure names its session.
    const char* name;
    Security security;
    // The result the fake transport's handshake reports.
    TlsFault fault = TlsFault::kNone;
    // What the first server answers to STLS, sent in one read.
    std::string stlsReply = "+OK begin TLS\r\n";  // empty: no reply
    // The commands the first account is expected to send, without "USER"/"PASS" when nothing may
    // reach the server.
    std::vector<std::string> commands;
    std::vector<std::string> row;  // the first row: Content, Subject, Sender
    // An index into the first account's commands; -1 when none went through TLS.
    int securedFrom = -1;          // the first command sent inside TLS
    // The handshake never completes, so only the reply timer can end the dialogue.
    bool handshakeSilent = false;
};

// The Content column the rig gives account home, then the Subject and Sender columns.
std::vector<std::string> Row(const std::string& subject, const std::string& detail) { return {"09:05  home", subject, detail}; }

TEST(EngineTls, ProtectedDialoguesSendNothingBeforeTheCertificateIsAccepted) {
    const std::vector<std::string> full = {"USER user", "PASS secret", "STAT", "UIDL", "TOP 1 0", "QUIT"};
    const std::vector<std::string> newMail = Row(" hello", " a@example.com");
    const std::string fingerprint = FormatFingerprint(kHash);
    // Faulted TLS sessions send no command at all, and STLS sessions stop after STLS. Either way
    // the row shows the fault text and the fingerprint, or the reply that refused STLS. A silent
    // handshake shows a timeout with "0".
    const TlsSession sessions[] = {
        {"tls", Security::kTls, TlsFault::kNone, "", full, newMail, 0},
        {"tls untrusted", Security::kTls, TlsFault::kUntrusted, "", {}, Row(std::string(TlsFaultText(TlsFault::kUntrusted)), fingerprint)},
        {"tls expired", Security::kTls, TlsFault::kExpired, "", {}, Row(std::string(TlsFaultText(TlsFault::kExpired)), fingerprint)},
        {"tls handshake silent", Security::kTls, TlsFault::kNone, "", {}, Row("タイムアウトエラー", "0"), -1, true},
        {"stls", Security::kStartTls, TlsFault::kNone, "+OK begin TLS\r\n",
         {"STLS", "USER user", "PASS secret", "STAT", "UIDL", "TOP 1 0", "QUIT"}, newMail, 1},
        {"stls refused", Security::kStartTls, TlsFault::kNone, "-ERR no TLS\r\n", {"STLS"},
         Row("サーバーが STARTTLS を拒否しました。", "-ERR no TLS\r\n")},
        {"stls unanswered", Security::kStartTls, TlsFault::kNone, "", {"STLS"}, Row("サーバーが STARTTLS を拒否しました。", "STLS")},
        {"stls name mismatch", Security::kStartTls, TlsFault::kNameMismatch, "+OK\r\n", {"STLS"},
         Row(std::string(TlsFaultText(TlsFault::kNameMismatch)), fingerprint)},
        // Bytes after the reply in the same read were not sent through TLS: nobody vouches for them.
        {"stls with bytes after the reply", Security::kStartTls, TlsFault::kNone, "+OK\r\n+OK logged in\r\n", {"STLS"},
         Row("TLS の接続に失敗しました。", "STLS")},
        {"stls handshake silent", Security::kStartTls, TlsFault::kNone, "+OK\r\n", {"STLS"}, Row("タイムアウトエラー", "0"), -1, true},
    };
    for (const TlsSession& s : sessions) {
        SCOPED_TRACE(s.name);
        EngineRig rig;
        // Turns on the protocol log that is searched for the password, the fault line and the TLS
        // line.
        rig.options.CfgProtLog = true;
        ServerAccount& account = rig.AddAccount("home");
        account.SvrSecure = static_cast<int>(s.security);
        account.SvrAddr = "pop.example.jp";
        // A pin that matches nothing, so the result rests on tlsOutcome.fault alone. It is also
        // sent along with each TLS request.
        account.SvrCertHash = kOtherHash;
        // Its four commands are cut from the end of the transcript below.
        rig.AddAccount("next");  // plain: it must still be checked
        // Gives the seen list one entry, so the test can show it is kept when the listing never
        // completes.
        rig.engine->SeenLists[0].Append("old", false);
        rig.transport.tlsOutcome.fault = s.fault;
        rig.transport.tlsOutcome.certificate = GoodCertificate();
        rig.transport.tlsOutcome.description = "TLSv1.3 TLS_AES_128_GCM_SHA256";
        rig.transport.tlsSilent = s.handshakeSilent;
        int connection = 0;
        bool inFirst = true;
        // Only the first connection answers with one new message; once "next" connects, every
        // server reply reports an empty mailbox.
        rig.transport.server = [&](const std::string& command) -> std::string {
            if (!inFirst) return command == "STAT\r\n" ? "+OK 0 0\r\n" : "+OK\r\n";
            if (command == "STLS\r\n") return s.stlsReply;
            if (command == "STAT\r\n") return "+OK 1 10\r\n";
            if (command == "UIDL\r\n") return UidlReply({"u1"});
            if (command == "TOP 1 0\r\n") return TopReply({"From: a@example.com", "Subject: hello"});
            return "+OK\r\n";
        };
        rig.transport.duringConnect = [&] {
            // Called on each connect; the second one belongs to "next".
            if (++connection == 2) inFirst = false;
        };
        rig.engine->StartCheckCycle();
        rig.transport.Pump();
        // A silent handshake leaves the check waiting, so a full timeout on the reply timer forces
        // it on before the second pump.
        if (rig.engine->Checking) rig.TickReplyTimer(rig.options.CfgTimeout);
        rig.transport.Pump();
        ASSERT_FALSE(rig.engine->Checking);

        // The commands of the first account, then the plain next account's.
        std::vector<std::string> first(rig.transport.commands.begin(),
                                       rig.transport.commands.end() - 4);  // USER PASS STAT QUIT of "next"
        EXPECT_EQ(first, s.commands);
        EXPECT_EQ(std::vector<std::string>(rig.transport.commands.end() - 4, rig.transport.commands.end()),
                  (std::vector<std::string>{"USER user", "PASS secret", "STAT", "QUIT"}));
        ASSERT_FALSE(rig.engine->ResultList.empty());
        const ReceivedMail& row = rig.engine->ResultList[0];
        EXPECT_EQ((std::vector<std::string>{row.Content, row.Subject, row.Sender}), s.row);
        EXPECT_EQ(rig.transport.securedFrom, s.securedFrom);
        // STLS counts as accepted only when "+OK" is the whole read. For "+OK begin TLS\r\n", CRLF
        // is found at 13, 13 + 2 = 15 equals the size, so TLS is requested. For "+OK\r\n+OK logged
        // in\r\n", 3 + 2 = 5 is not 21, so no TLS request is made. An empty reply fails
        // starts_with.
        const bool stlsAccepted = s.stlsReply.starts_with("+OK") && s.stlsReply.find("\r\n") + 2 == s.stlsReply.size();
        EXPECT_EQ(rig.transport.tlsRequests.size(), s.security == Security::kTls || stlsAccepted ? 1u : 0u);
        if (!rig.transport.tlsRequests.empty()) {
            EXPECT_EQ(rig.transport.tlsRequests[0], "pop.example.jp|" + kOtherHash);  // the name as typed, and the pin
        }
        // No password anywhere the user or a log can see.
        for (const auto& line : rig.engine->ProtocolLog) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        const bool faulted = s.fault != TlsFault::kNone;
        const auto& log = rig.engine->ProtocolLog;
        if (faulted) {
            // A fault is logged indented by two blanks, as its text followed by the fingerprint in
            // brackets.
            EXPECT_NE(std::find(log.begin(), log.end(), "  " + s.row[1] + " [ " + fingerprint + " ]"), log.end());
        }
        if (s.securedFrom >= 0) {
            // A session that got through logs the protocol description from the transport.
            EXPECT_NE(std::find(log.begin(), log.end(), "  TLS 接続 [ TLSv1.3 TLS_AES_128_GCM_SHA256 ]"), log.end());
        }
        // Without a whole listing the seen list keeps what it had.
        if (s.securedFrom < 0) {
            ASSERT_EQ(rig.engine->SeenLists[0].size(), 1u);
            EXPECT_EQ(rig.engine->SeenLists[0].Uid(0), "old");
        }
        // Every session either sent commands inside TLS or marked an error.
        EXPECT_TRUE(rig.engine->ErrorOccurred || s.securedFrom >= 0);
    }
}

// APOP after STLS digests the greeting the server sent before the handshake.
TEST(EngineTls, ApopAfterStlsUsesTheFirstGreeting) {
    EngineRig rig;
    // The second argument makes this account log in with APOP, as the expected commands show.
    ServerAccount& account = rig.AddAccount("home", true);
    account.SvrSecure = static_cast<int>(Security::kStartTls);
    // The timestamp in angle brackets is what APOP digests together with the password.
    const std::string greeting = "+OK ready <1896.697170952@dbc.mtview.ca.us>\r\n";
    rig.transport.greeting = greeting;
    rig.transport.tlsOutcome.certificate = GoodCertificate();
    rig.transport.server = [](const std::string& command) -> std::string {
        if (command == "STAT\r\n") return "+OK 0 0\r\n";
        return "+OK\r\n";
    };
    rig.RunCycle();
    // The expected digest comes from the plain-text greeting, since no greeting follows the
    // handshake.
    const auto digest = ApopDigest(greeting, "secret");
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(rig.transport.commands, (std::vector<std::string>{"STLS", "APOP user " + *digest, "STAT", "QUIT"}));
    // APOP is the first command sent inside TLS, right after STLS.
    EXPECT_EQ(rig.transport.securedFrom, 1);
    EXPECT_FALSE(rig.engine->ErrorOccurred);
}

// A session the system cannot make is reported at once, and the cycle goes on.
TEST(EngineTls, ASessionThatCannotStartIsReportedAtOnce) {
    EngineRig rig;
    rig.AddAccount("home").SvrSecure = static_cast<int>(Security::kTls);
    rig.AddAccount("next");
    // The transport refuses to create a TLS session at all.
    rig.transport.tlsCannotStart = true;
    rig.transport.server = [](const std::string& command) -> std::string { return command == "STAT\r\n" ? "+OK 0 0\r\n" : "+OK\r\n"; };
    rig.RunCycle();
    EXPECT_FALSE(rig.engine->Checking);
    // Only the failed account has a row; "next" finds no mail. The Sender column carries the
    // transport's reason.
    ASSERT_EQ(rig.engine->ResultList.size(), 1u);
    EXPECT_EQ(rig.engine->ResultList[0].Subject, "TLS の接続に失敗しました。");
    EXPECT_EQ(rig.engine->ResultList[0].Sender, "no TLS here");
    // Nothing is sent for "home"; these are all from "next".
    EXPECT_EQ(rig.transport.commands, (std::vector<std::string>{"USER user", "PASS secret", "STAT", "QUIT"}));
    // The failed start leaves no reply timer running for the cycle to wait on.
    EXPECT_FALSE(rig.timers.IsRunning(IDT_REPLY));
}

// An abort while the handshake runs ends the dialogue without a QUIT in the clear.
TEST(EngineTls, AnAbortDuringTheHandshakeSendsNothing) {
    for (Security security : {Security::kTls, Security::kStartTls}) {
        EngineRig rig;
        rig.AddAccount("home").SvrSecure = static_cast<int>(security);
        rig.transport.tlsSilent = true;
        rig.transport.server = [](const std::string&) -> std::string { return "+OK\r\n"; };
        rig.RunCycle();
        // With the handshake silent, the check is still waiting when the abort comes.
        ASSERT_TRUE(rig.engine->Checking);
        rig.engine->AbortCheck();
        EXPECT_FALSE(rig.engine->Checking);
        // STLS is the only command sent before the handshake, so it is the only one STLS sessions
        // show. TLS sessions show nothing.
        EXPECT_EQ(rig.transport.commands,
                  security == Security::kTls ? std::vector<std::string>{} : std::vector<std::string>{"STLS"});
    }
}

}  // namespace
}  // namespace lw::test
