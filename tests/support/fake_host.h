// A fake host for driving CheckEngine in tests: virtual timers, a scripted POP3 server
// behind a transport that records every command and hands the server's bytes to the
// engine in chosen pieces, and a notifier that records its calls.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/check_engine.h"

namespace lw::test {

// How the server's replies are cut into reads.
struct Delivery {
    std::size_t chunk = 0;     // pieces of this many bytes (0: each reply whole)
    std::size_t splitAt = 0;   // or: each reply cut once at this position (0: not used)
    bool joined = false;       // everything written so far arrives in one read (after the cuts above)
};

class FakeTransport : public MailTransport {
public:
    // Answers one command (with its CR LF); an empty reply means silence.
    std::function<std::string(const std::string&)> server;
    std::string greeting = "+OK ready\r\n";
    bool refuseConnect = false;
    std::string connectLabel = "Connect()";
    std::string connectError = "その他エラー";
    int failSendsFrom = -1;  // the n-th command (0-based) and all after it fail to send
    int failWrite = -1;      // the n-th write (0-based, CAPA not counted) alone fails to send
    Delivery delivery;
    // Runs inside OpenConnection, as the host's loop does while a connect waits; when the
    // connection was closed meanwhile the attempt fails as an interrupted one.
    std::function<void()> duringConnect;

    // A handshake (from the first byte, or after STLS) ends with this outcome; an empty
    // optional-like flag `tlsSilent` leaves it unfinished.
    TlsOutcome tlsOutcome;
    bool tlsSilent = false;
    bool tlsCannotStart = false;  // OpenConnection gives 2: no session could be made
    std::vector<std::string> tlsRequests;  // "server|pin" of every handshake started
    int securedFrom = -1;                  // the index of the first command sent protected

    std::vector<std::string> commands;  // every command sent, CR LF removed
    std::vector<int> writes;            // the number of commands in each SendData call
    // CAPA is answered with this here, and neither recorded nor passed to `server`: most tests
    // script a server without PIPELINING. Empty: CAPA is a command like any other.
    std::string capaReply = "-ERR unknown command\r\n";
    int capaAsked = 0;
    std::vector<std::string> opened;    // "host:port" of every connection
    int closes = 0;
    int stepCode = -1;
    bool open = false;

    int OpenConnection(std::string_view host, int port, int code, MailDataSink& s, std::string& label,
                       std::string& errorText, const TlsRequest* tls) override;
    int StartTls(const TlsRequest& tls, int code) override;
    int SendData(std::string_view command, int code) override;
    void Close() override;

    // Delivers everything the server has written so far, in the chosen pieces; a command
    // sent in between queues its reply behind the rest, as on a real stream.
    void Pump();
    // Queues bytes the server writes, in the chosen pieces.
    void Queue(const std::string& reply);
    // The server closes the connection once what it has written so far has been read.
    void PeerClose() { pending_.push_back(kCloseMark); }
    // The connection breaks (a read error) once what was written so far has been read.
    void PeerReset() { pending_.push_back(kResetMark); }

private:
    static inline const std::string kCloseMark = std::string("\0close", 6);
    static inline const std::string kResetMark = std::string("\0reset", 6);
    static inline const std::string kSecuredMark = std::string("\0secured", 8);
    void BeginHandshake(const TlsRequest& tls);
    bool handshaking_ = false;
    bool secured_ = false;
    MailDataSink* sink_ = nullptr;
    std::vector<std::string> pending_;  // pieces not yet read
};

class FakeTimers : public TimerHost {
public:
    std::map<int, int> running;  // id -> period
    std::vector<std::string> calls;
    void SetTimer(int id, int periodMs) override {
        running[id] = periodMs;
        calls.push_back("set " + std::to_string(id));
    }
    void KillTimer(int id) override {
        running.erase(id);
        calls.push_back("kill " + std::to_string(id));
    }
    bool IsRunning(int id) const { return running.count(id) != 0; }
};

class FakeClock : public SystemClock {
public:
    LocalTime now{2026, 12, 12, 9, 5, 7};
    LocalTime Now() override { return now; }
};

class FakeConnectivity : public Connectivity {
public:
    bool online = true;
    bool IsOnline() override { return online; }
};

class FakeNotifier : public Notifier {
public:
    std::vector<std::string> calls;
    int trayState = 0;
    std::string tooltip, balloon;
    int osKind = 0;
    bool deviceValid = true;
    int scrollState = 0;
    std::set<std::string> running;

    void SetTrayState(int state) override;
    void SetTooltip(std::string_view text) override;
    void SetBalloonText(std::string_view text) override;
    void ShowResultWindow() override { calls.push_back("results"); }
    void PlayWave(std::string_view path) override { calls.push_back("wave " + std::string(path)); }
    void PlayMidi(std::string_view path) override { calls.push_back("midi " + std::string(path)); }
    void Beep() override { calls.push_back("beep"); }
    int OsKind() override { return osKind; }
    bool KeyboardDeviceValid() override { return deviceValid; }
    void SetScrollLockLamp(bool on) override { calls.push_back(on ? "lamp on" : "lamp off"); }
    void ToggleScrollLockKey() override { calls.push_back("toggle key"); }
    int ScrollLockKeyState() override { return scrollState; }
    bool IsAppRunning(std::string_view path) override { return running.count(std::string(path)) != 0; }
    void LaunchApp(std::string_view path) override { calls.push_back("launch " + std::string(path)); }

    // The calls other than tray state and tooltip, which change on every cycle.
    std::vector<std::string> Alerts() const;
};

// Everything a test needs around one engine.
struct EngineRig {
    explicit EngineRig(std::filesystem::path dir = {});

    std::unique_ptr<AccountStore> accounts = std::make_unique<AccountStore>();
    CheckOptions options;
    FakeTransport transport;
    FakeTimers timers;
    FakeClock clock;
    FakeConnectivity connectivity;
    FakeNotifier notifier;
    std::unique_ptr<CheckEngine> engine;

    // Adds an enabled USER/PASS account on 127.0.0.1:110 counting all mail.
    ServerAccount& AddAccount(const std::string& name, bool apop = false);
    // Runs a whole cycle: start, then deliver until the server has nothing more to say.
    void RunCycle();
    // Ticks the reply timer until the dialogue moves on (at most `ticks` times).
    void TickReplyTimer(int ticks);
};

// A listing reply ("+OK", one "n uid" line per UID, ".").
std::string UidlReply(const std::vector<std::string>& uids);
// A TOP n 0 reply with the given header lines (each without its CR LF).
std::string TopReply(const std::vector<std::string>& headerLines);

}  // namespace lw::test
