/*
 * Runs one POP3 connection test as a state machine driven by transport callbacks and a
 * once-a-second timer. Start opens the connection; OnMailSockSecured and OnMailSockData then move
 * stage_ through the greeting, an optional STLS and handshake, the login, STAT and QUIT, while
 * OnTimer counts ticks against the time-out. Every ending goes through Fail, through Refused and
 * then Quit, or straight to Finish. Finish bumps generation_, so a caller that waited inside a
 * transport call sees that its saved value changed and returns without touching the finished test.
 * The free functions turn the resulting ProbeOutcome into the dialog's text and an optional
 * certificate pin.
 */
#include "engine/connection_probe.h"

#include "engine/login_texts.h"
#include "engine/md5.h"
#include "text/cp932.h"

namespace lw {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kMaxLineReply = 4 * 1024;  // as the check engine's single-line replies
constexpr std::size_t kDetailBytes = 255;         // a result row's detail as the log shows it

// Falls back to the first entry when no entry has the step, so a lookup always yields some texts.
const LoginStepTexts& TextsOf(int step) {
    for (const auto& t : kLoginTexts)
        if (t.step == step) return t;
    return kLoginTexts[0];
}

// A reply as a detail: its line end dropped, cut to what a row shows.
std::string Detail(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
    return std::string(reply.substr(0, PrefixAtCharBoundary(reply, kDetailBytes)));
}

// The leading digits of the second blank-separated piece of a STAT reply (0 when none).
int StatCount(std::string_view reply) {
    // Only the first 255 bytes are scanned; for "+OK 12 3456" the skips pass "+OK" and its blank,
    // and the digits give 12.
    reply = reply.substr(0, 255);
    std::size_t i = 0;
    while (i < reply.size() && reply[i] == ' ') ++i;
    while (i < reply.size() && reply[i] != ' ') ++i;
    while (i < reply.size() && reply[i] == ' ') ++i;
    // A missing or non-digit second piece, as in "+OK" alone, leaves the count at 0.
    long long count = 0;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && count < 1'000'000'000)
        count = count * 10 + (reply[i++] - '0');
    return static_cast<int>(count);
}

}  // namespace

// Zero, negatives and values past the maximum all fall back: 1000 gives 30, while 999 stays 999.
int ProbeTimeoutSeconds(int cfgTimeout) {
    return cfgTimeout >= 1 && cfgTimeout <= kProbeMaxTimeoutSeconds ? cfgTimeout : kProbeDefaultTimeoutSeconds;
}

// Offers a pin only for a failed test that kept a certificate, whose fault MayPinAfter allows and
// whose sha256 passes IsCertHash; an empty result tells DescribeOutcome there is nothing to trust.
std::string TrustablePin(const ProbeOutcome& outcome) {
    if (outcome.succeeded || !outcome.certificate || !MayPinAfter(outcome.fault)) return {};
    return IsCertHash(outcome.certificate->sha256) ? outcome.certificate->sha256 : std::string();
}

// A trustable certificate replaces the failure's detail with the certificate's subject, issuer,
// validity and fingerprint.
std::string DescribeOutcome(const ProbeOutcome& outcome) {
    if (outcome.succeeded) return std::string(kProbeSucceededText) + "\nメッセージ数: " + std::to_string(outcome.messageCount);
    std::string text = outcome.text;
    if (TrustablePin(outcome).empty()) {
        if (!outcome.detail.empty()) text += "\n" + outcome.detail;
        return text;
    }
    const PeerCertificate& c = *outcome.certificate;
    return text + "\n\n発行先: " + c.subject + "\n発行者: " + c.issuer + "\n有効期間: " + c.validFrom + " から " +
           c.validTo + "\nSHA-256: " + FormatFingerprint(c.sha256);
}

ConnectionProbe::ConnectionProbe(MailTransport& transport, TimerHost& timers, const SettingEntry& account,
                                 int timeoutSeconds)
    : transport_(transport), timers_(timers), account_(account), timeoutSeconds_(timeoutSeconds) {}

ConnectionProbe::~ConnectionProbe() {
    // A test still running at destruction is finished, so the timer is killed and the transport
    // closed while the references are still valid.
    if (stage_ != Stage::kIdle && stage_ != Stage::kDone) Finish();
}

TlsRequest ConnectionProbe::Request() const { return TlsRequest{account_.SvrAddr.str(), account_.SvrCertHash.str()}; }

void ConnectionProbe::Start() {
    // Start works once; a second call does nothing, even after the test is done.
    if (stage_ != Stage::kIdle) return;
    const bool tlsFirst = account_.SvrSecure == static_cast<int>(Security::kTls);
    // Implicit TLS begins in kHandshake, so received bytes are ignored until OnMailSockSecured;
    // plain and STLS accounts await the greeting.
    stage_ = tlsFirst ? Stage::kHandshake : Stage::kGreeting;
    collector_.Expect(ReplyCollector::Kind::kLine, kMaxLineReply);
    ticks_ = 0;
    // The timer runs before the connection opens, so the time-out also bounds OpenConnection's
    // wait.
    timers_.SetTimer(IDT_REPLY, kReplyPeriodMs);
    const unsigned mine = generation_;
    const TlsRequest request = Request();
    std::string label, errorText;
    const int opened = transport_.OpenConnection(account_.SvrAddr.view(), account_.SvrPort,
                                                 account_.SvrApop ? STEP_APOP_GREETING : STEP_GREETING, *this, label,
                                                 errorText, tlsFirst ? &request : nullptr);
    if (generation_ != mine) return;  // the time-out ended the test during the wait
    // A return of 2 is reported as a failed handshake; any other nonzero value is reported as a
    // refused connection, with the label and error text as detail.
    if (opened == 2)
        Fail(TlsFaultText(TlsFault::kHandshake), errorText);
    else if (opened != 0)
        Fail(TextsOf(STEP_GREETING).refusal, label + " " + errorText);
}

void ConnectionProbe::OnTimer(int id) {
    if (id != IDT_REPLY || stage_ == Stage::kIdle || stage_ == Stage::kDone) return;
    // ticks_ is reset only in Start, so with a 30 s time-out the 30th tick ends the test, whatever
    // stage it has reached.
    if (++ticks_ < timeoutSeconds_) return;
    if (stage_ == Stage::kQuit) {
        Finish();  // the outcome is known; QUIT's reply only ends the session politely
        return;
    }
    // A silent server after STLS is reported as a refused STLS rather than a plain time-out.
    if (stage_ == Stage::kStls)
        Fail(TlsFaultText(TlsFault::kStartTlsRefused), "STLS");
    else
        Fail(kProbeTimeoutText, "");
}

void ConnectionProbe::Abort() {
    if (stage_ == Stage::kIdle || stage_ == Stage::kDone) return;
    // Clearing first leaves an unsucceeded outcome with empty text, which marks an aborted test.
    outcome_ = ProbeOutcome{};
    Finish();
}

void ConnectionProbe::OnMailSockSecured(const TlsOutcome& outcome) {
    // A report that arrives outside an awaited handshake, such as one after the test ended, is
    // ignored.
    if (stage_ != Stage::kHandshake) return;
    if (outcome.fault != TlsFault::kNone) {
        // The transport sends nothing more on this connection; neither does the test.
        outcome_.fault = outcome.fault;
        // The certificate is kept only when pinning is allowed, which is what TrustablePin later
        // checks.
        if (MayPinAfter(outcome.fault)) outcome_.certificate = outcome.certificate;
        Fail(TlsFaultText(outcome.fault), outcome.fault == TlsFault::kHandshake
                                              ? outcome.failure
                                              : FormatFingerprint(outcome.certificate.sha256));
        return;
    }
    // secured_ stops HandleGreeting from sending STLS again once the greeting arrives over TLS.
    secured_ = true;
    if (greeting_.empty()) {
        stage_ = Stage::kGreeting;  // protected from the first byte: the greeting follows
        return;
    }
    SendLogin();  // after STLS the server waits for the login the greeting was answered with
}

void ConnectionProbe::OnMailSockData(const char* data, std::size_t size, int code) {
    if (stage_ == Stage::kIdle || stage_ == Stage::kDone) return;
    if (code == STEP_END || code == STEP_CLOSED) {
        // A close during QUIT is the expected end; during STLS it counts as a refusal.
        if (stage_ == Stage::kQuit)
            Finish();
        else if (stage_ == Stage::kStls)
            Fail(TlsFaultText(TlsFault::kStartTlsRefused), "STLS");
        else
            Fail(kProbeTimeoutText, kProbeClosedText);
        return;
    }
    // Stream bytes before the handshake's outcome could be anyone's.
    if (stage_ == Stage::kHandshake || data == nullptr || size == 0) return;
    collector_.Add(std::string_view(data, size));
    const unsigned mine = generation_;
    // Drains every complete reply in this chunk. It stops once a reply ends the test or starts a
    // handshake, so bytes after STLS's reply are never read as clear text.
    while (generation_ == mine && stage_ != Stage::kHandshake) {
        const ReplyCollector::Status status = collector_.Check();
        if (status == ReplyCollector::Status::kPartial) return;
        if (status == ReplyCollector::Status::kTooLong) {
            // A reply past its cap is refused, whatever it began with.
            const std::string pending(collector_.Pending());
            collector_.Reset();
            collector_.Expect(ReplyCollector::Kind::kLine, kMaxLineReply);
            // tooLong_ makes Positive false for this one reply, so the truncated text takes the
            // stage's refusal path.
            tooLong_ = true;
            HandleReply(pending);
            tooLong_ = false;
            return;
        }
        HandleReply(collector_.Take());
        collector_.Expect(ReplyCollector::Kind::kLine, kMaxLineReply);
    }
}

bool ConnectionProbe::Positive(std::string_view reply) const { return !tooLong_ && reply.substr(0, 3) == "+OK"; }

void ConnectionProbe::HandleReply(const std::string& reply) {
    switch (stage_) {
        case Stage::kGreeting:
            HandleGreeting(reply);
            return;
        case Stage::kStls:
            HandleStls(reply);
            return;
        case Stage::kUser:
            // The detail shows "PASS xxxx", so the password never reaches the result row.
            if (!Positive(reply)) return Refused(TextsOf(STEP_USER_OK).refusal, reply);
            Send("PASS " + account_.SvrPswd.str() + std::string(kCrLf), Stage::kPass, STEP_LOGIN_OK,
                 TextsOf(STEP_USER_OK).sendFailure, "PASS xxxx");
            return;
        case Stage::kPass:
            if (!Positive(reply)) return Refused(TextsOf(STEP_LOGIN_OK).refusal, reply);
            Send("STAT" + std::string(kCrLf), Stage::kStat, STEP_STAT_REPLY, TextsOf(STEP_LOGIN_OK).sendFailure);
            return;
        case Stage::kStat:
            if (!Positive(reply)) return Refused(TextsOf(STEP_STAT_REPLY).refusal, reply);
            outcome_.succeeded = true;
            outcome_.messageCount = StatCount(reply);
            // Marks the outcome as settled, so a QUIT that cannot be sent still finishes with
            // success.
            outcomeKnown_ = true;
            Quit();
            return;
        case Stage::kQuit:
            // Any reply to QUIT ends the test, positive or not.
            Finish();
            return;
        default:
            return;
    }
}

void ConnectionProbe::HandleGreeting(const std::string& reply) {
    const int step = account_.SvrApop ? STEP_APOP_GREETING : STEP_GREETING;
    if (!Positive(reply)) return Refused(TextsOf(step).refusal, reply);
    // Kept for SendLogin, which reads the APOP timestamp from it even after STLS.
    greeting_ = reply;
    if (account_.SvrSecure == static_cast<int>(Security::kStartTls) && !secured_) {
        Send("STLS" + std::string(kCrLf), Stage::kStls, STEP_STLS_REPLY, TextsOf(step).refusal);
        return;
    }
    SendLogin();
}

void ConnectionProbe::HandleStls(const std::string& reply) {
    // Nothing more goes out in the clear once protection was asked for and not had.
    if (!Positive(reply)) return Fail(TlsFaultText(TlsFault::kStartTlsRefused), Detail(reply));
    // Bytes already pending after the STLS reply came in the clear before any handshake, so the
    // test fails rather than start TLS with them queued.
    if (!collector_.Pending().empty()) return Fail(TlsFaultText(TlsFault::kHandshake), "STLS");
    // The stage is set before StartTls, so data arriving during its wait is dropped and the
    // secured callback is accepted.
    stage_ = Stage::kHandshake;
    const unsigned mine = generation_;
    const int started = transport_.StartTls(Request(), STEP_TLS_HANDSHAKE);
    if (generation_ != mine) return;
    if (started != 0) Fail(TlsFaultText(TlsFault::kHandshake), "STLS");
}

void ConnectionProbe::SendLogin() {
    if (!account_.SvrApop) {
        Send("USER " + account_.SvrUser.str() + std::string(kCrLf), Stage::kUser, STEP_USER_OK,
             TextsOf(STEP_GREETING).sendFailure);
        return;
    }
    const std::optional<std::string> digest = ApopDigest(greeting_, account_.SvrPswd.view());
    // A greeting that yields no digest is treated as a refusal, with the greeting as detail,
    // followed by QUIT.
    if (!digest) return Refused(kProbeNoApopText, greeting_);
    Send("APOP " + account_.SvrUser.str() + " " + *digest + std::string(kCrLf), Stage::kPass, STEP_LOGIN_OK,
         TextsOf(STEP_APOP_GREETING).sendFailure);
}

void ConnectionProbe::Send(const std::string& command, Stage next, int stepCode, std::string_view failure,
                           std::string_view shown) {
    // The stage is set before sending, because a reply may arrive during SendData's wait and must
    // be handled as the next stage's.
    stage_ = next;
    const unsigned mine = generation_;
    const int sent = transport_.SendData(command, stepCode);
    if (generation_ != mine) return;  // the time-out ended the test during the send's wait
    if (sent >= 0) return;
    // outcomeKnown_ is set only by Refused or a successful STAT, so here the failed send is
    // QUIT's.
    if (outcomeKnown_) {
        Finish();  // QUIT could not go out: the outcome stands
        return;
    }
    // With no shown text the command is the detail; a failed STAT send, for example, shows "STAT".
    Fail(failure, shown.empty() ? Detail(command) : shown);
}

void ConnectionProbe::Refused(std::string_view text, const std::string& reply) {
    outcome_.text = text;
    outcome_.detail = Detail(reply);
    outcomeKnown_ = true;
    Quit();
}

void ConnectionProbe::Quit() { Send("QUIT" + std::string(kCrLf), Stage::kQuit, STEP_QUIT_REPLY, {}); }

void ConnectionProbe::Fail(std::string_view text, std::string_view detail) {
    outcome_.succeeded = false;
    outcome_.text = text;
    // Cut to the same byte cap as Detail, but line ends are kept.
    outcome_.detail = detail.substr(0, PrefixAtCharBoundary(detail, kDetailBytes));
    Finish();
}

void ConnectionProbe::Finish() {
    // Bumped first, so every wait in progress sees the test as ended before the transport closes.
    ++generation_;
    stage_ = Stage::kDone;
    timers_.KillTimer(IDT_REPLY);
    collector_.Reset();
    transport_.Close();
    // The copied password is no longer needed, since Start refuses to run again.
    account_.SvrPswd.Clear();
}

}  // namespace lw
