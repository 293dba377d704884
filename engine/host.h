// The engine's view of the world: the small interfaces a host (Win32, POSIX, or a test's
// fake host) implements, plus the codes they share with the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/tls_policy.h"

namespace lw {

// Step codes: the reply awaited, sent with every command and reported with every read.
enum StepCode : std::int32_t {
    STEP_GREETING = 0,
    STEP_USER_OK = 1,
    STEP_LOGIN_OK = 2,
    STEP_STAT_REPLY = 3,
    STEP_UIDL_LIST = 4,
    STEP_TOP_HEADER = 5,
    STEP_DELE_REPLY = 10,
    STEP_SAVE_COPY = 11,
    STEP_QUIT_REPLY = 12,
    STEP_STLS_REPLY = 13,
    STEP_TLS_HANDSHAKE = 14,  // a handshake after STLS: its outcome is awaited
    STEP_CAPA_REPLY = 15,     // whether the server takes TOP commands pipelined
    STEP_APOP_GREETING = 20,
    STEP_END = -1,     // also what a transport reports for a failed read
    STEP_CLOSED = -2,  // a transport's report that the server closed the connection
    STEP_ABORT = -99,
};

// Window timers of the main frame.
enum TimerId : int {
    IDT_AUTOCHECK = 1044,
    IDT_BLINK = 1045,
    IDT_REPLY = 1046,
    IDT_FIRSTCHECK = 1047,
};
constexpr int kBlinkPeriodMs = 300;
constexpr int kReplyPeriodMs = 1000;
constexpr int kFirstCheckDelayMs = 800;

// Most bytes one read hands to the engine.
constexpr int kSocketReadSize = 254;

// What a protected connection must be: the name its certificate must carry, and the one
// certificate (SHA-256, 64 hex digits) the user chose to trust, if any.
struct TlsRequest {
    std::string serverName;
    std::string pinnedSha256;
};

// How a handshake ended.
struct TlsOutcome {
    TlsFault fault = TlsFault::kNone;
    PeerCertificate certificate;
    std::string description;  // protocol and cipher suite, when secured
    std::string failure;      // what went wrong, for kHandshake
};

// Where a transport delivers what it reads: the engine's WM_MAILSOCK_DATA handling.
class MailDataSink {
public:
    // The handshake of a protected connection has ended. On a fault the transport has stopped
    // reading and sends nothing more; the connection only waits to be closed.
    virtual void OnMailSockSecured(const TlsOutcome& outcome) = 0;
    // `size` bytes at `data` (a NUL is an ordinary byte of a reply); `code` is the step code of
    // the last command sent, STEP_END when the read failed, or STEP_CLOSED (with no bytes) when
    // the server closed the connection.
    virtual void OnMailSockData(const char* data, std::size_t size, int code) = 0;

protected:
    ~MailDataSink() = default;
};

// One stream connection at a time to a POP3 server.
class MailTransport {
public:
    virtual ~MailTransport() = default;
    // Connects; the caller waits until the connection is made or has failed. 0 connected;
    // 1 failed, with `label` "Create()" or "Connect()" and `errorText` from GetSocketErrorText;
    // 2 connected, but the handshake asked for could not start (`errorText` says why): the
    // connection is closed again and nothing was sent.
    // Every later read is reported to `sink` with the step code then current. With `tls` the
    // handshake starts at once; its outcome comes to the sink before any byte of the stream.
    virtual int OpenConnection(std::string_view host, int port, int stepCode, MailDataSink& sink,
                               std::string& label, std::string& errorText, const TlsRequest* tls) = 0;
    // Starts a handshake on the open plain connection (after STLS was accepted); its outcome
    // comes to the sink as with OpenConnection. 0 started; -1 when it could not start.
    virtual int StartTls(const TlsRequest& tls, int stepCode) = 0;
    // Sends all bytes and remembers `stepCode` for the reply; the count sent, or -1.
    virtual int SendData(std::string_view command, int stepCode) = 0;
    // No more sends (shutdown), then close. Safe to call when nothing is open.
    virtual void Close() = 0;
};

class TimerHost {
public:
    virtual ~TimerHost() = default;
    // Starts or restarts a repeating timer; ticks come back as CheckEngine::OnTimer(id).
    virtual void SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
};

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class SystemClock {
public:
    virtual ~SystemClock() = default;
    virtual LocalTime Now() = 0;
};

class Connectivity {
public:
    virtual ~Connectivity() = default;
    virtual bool IsOnline() = 0;
};

// Tray icon states.
enum TrayState : int { TRAY_IDLE = 0, TRAY_NEWMAIL = 1, TRAY_CHECKING = 2, TRAY_ERROR = 3 };

// What the indications and alerts call outward; the decisions stay in the engine.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void SetTrayState(int state) = 0;
    virtual void SetTooltip(std::string_view text) = 0;
    virtual void SetBalloonText(std::string_view text) = 0;
    virtual void ShowResultWindow() = 0;
    virtual void PlayWave(std::string_view path) = 0;
    virtual void PlayMidi(std::string_view path) = 0;
    virtual void Beep() = 0;
    // 0 other, 1 Windows 95/98/Me, 20 NT 4, 21 Windows 2000, 22 XP.
    virtual int OsKind() = 0;
    virtual bool KeyboardDeviceValid() = 0;
    virtual void SetScrollLockLamp(bool on) = 0;
    // One synthesised press and release of the Scroll Lock key.
    virtual void ToggleScrollLockKey() = 0;
    // The Scroll Lock byte of the keyboard state (1 = toggled on).
    virtual int ScrollLockKeyState() = 0;
    virtual bool IsAppRunning(std::string_view path) = 0;
    virtual void LaunchApp(std::string_view path) = 0;
};

}  // namespace lw
