// The account dialog's connection test: one short POP3 dialogue with the values being edited
// (greeting, STLS when asked, USER/PASS or APOP, STAT, QUIT) over any MailTransport, bounded by
// a time-out, ending with an outcome in the words the result rows use.
#pragma once

#include <optional>
#include <string>

#include "engine/host.h"
#include "engine/reply_collector.h"
#include "settings/records.h"

namespace lw {

inline constexpr int kProbeDefaultTimeoutSeconds = 30;
inline constexpr int kProbeMaxTimeoutSeconds = 999;
// The options' reply time-out when it is a usable number of seconds, else 30 s.
int ProbeTimeoutSeconds(int cfgTimeout);

inline constexpr const char* kProbeTimeoutText = "タイムアウトエラー";
inline constexpr const char* kProbeNoApopText = "サーバーが APOP に対応していません。";
inline constexpr const char* kProbeClosedText = "サーバーが接続を閉じました。";

struct ProbeOutcome {
    bool succeeded = false;
    int messageCount = 0;  // from STAT, on success
    // On failure: the result row's text, and its detail (the server's reply, the command with
    // any password hidden, the socket error, or the certificate's fingerprint).
    std::string text;
    std::string detail;
    TlsFault fault = TlsFault::kNone;
    // The server's certificate when the user may choose to trust it as it is (MayPinAfter).
    std::optional<PeerCertificate> certificate;
};

inline constexpr const char* kProbeSucceededText = "接続に成功しました。";

// The outcome in words (CP932, lines separated by "\n"): on success the message count; on
// failure the row's text and its detail; for a certificate that may be trusted, what it is.
std::string DescribeOutcome(const ProbeOutcome& outcome);
// The certificate's fingerprint for SvrCertHash when the outcome offers one to trust, else empty.
std::string TrustablePin(const ProbeOutcome& outcome);

class ConnectionProbe final : public MailDataSink {
public:
    // `account` is copied: the dialog may change while the test runs.
    ConnectionProbe(MailTransport& transport, TimerHost& timers, const SettingEntry& account, int timeoutSeconds);
    ~ConnectionProbe();
    ConnectionProbe(const ConnectionProbe&) = delete;
    ConnectionProbe& operator=(const ConnectionProbe&) = delete;

    // Connects (the transport may wait, running the host's loop) and starts the dialogue; the
    // probe may be done when it returns.
    void Start();
    // The host's timer ticks: IDT_REPLY once a second bounds the whole test.
    void OnTimer(int id);
    // Ends a running test without an outcome of its own (the program is closing).
    void Abort();

    bool Done() const { return stage_ == Stage::kDone; }
    const ProbeOutcome& Outcome() const { return outcome_; }

    void OnMailSockSecured(const TlsOutcome& outcome) override;
    void OnMailSockData(const char* data, std::size_t size, int code) override;

private:
    enum class Stage { kIdle, kHandshake, kGreeting, kStls, kUser, kPass, kStat, kQuit, kDone };

    void HandleReply(const std::string& reply);
    // A "+OK" reply that was not cut at its cap.
    bool Positive(std::string_view reply) const;
    void HandleGreeting(const std::string& reply);
    void HandleStls(const std::string& reply);
    // USER, or APOP with the greeting's timestamp.
    void SendLogin();
    // Sends `command` and awaits `next`; a failed send ends the test with `failure` and, as
    // detail, `shown` (the command itself when empty).
    void Send(const std::string& command, Stage next, int stepCode, std::string_view failure, std::string_view shown = {});
    void Fail(std::string_view text, std::string_view detail);
    // A refusal: the outcome is known; QUIT ends the session politely.
    void Refused(std::string_view text, const std::string& reply);
    void Quit();
    void Finish();
    TlsRequest Request() const;

    MailTransport& transport_;
    TimerHost& timers_;
    SettingEntry account_;
    int timeoutSeconds_;
    int ticks_ = 0;
    Stage stage_ = Stage::kIdle;
    unsigned generation_ = 0;  // changes when the test ends, so waits inside a call can tell
    bool secured_ = false;
    bool outcomeKnown_ = false;
    bool tooLong_ = false;
    std::string greeting_;  // kept across STLS for the APOP timestamp
    ReplyCollector collector_;
    ProbeOutcome outcome_;
};

}  // namespace lw
