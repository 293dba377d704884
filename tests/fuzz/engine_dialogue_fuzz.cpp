// The engine's whole POP3 dialogue against a server whose every answer the input chooses: well
// formed or raw bytes, cut into chosen pieces, delivered late after chosen timer ticks, with
// closes, resets, aborts and time-outs inside the waits of a connect or a send. Two accounts,
// advertising mail deleted, copies kept. Checked after every input:
// - the cycle ends;
// - the password appears in no row, log line, tooltip, balloon or copy;
// - a DELE goes out only for a message whose TOP n 0 reply was delivered whole on that
//   connection, and, with copies on, only after the copy of that message's own reply is on disk;
// - after a time-out, a close, a reset or an abort nothing but QUIT is sent on that connection;
// - TOP commands go out ahead of an awaited TOP reply only where the server announced PIPELINING,
//   and never more than the engine's window;
// - on an account that asks for TLS (from the first byte or by STLS) nothing is sent while the
//   handshake runs or after it failed, and no login command before it succeeded.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/check_engine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_host.h"
#include "text/files.h"

namespace lw::fuzz {
namespace {

constexpr std::string_view kPassword = "Pw-fuzz-5521";
constexpr std::string_view kMarker = "未承諾広告※";
constexpr int kTimeout = 30;

// What one connection has seen, for the checks on the commands sent over it.
struct Connection {
    std::set<int> headersAsked;               // TOP n 0 sent
    std::set<int> headersDelivered;           // TOP n 0 replies delivered whole
    bool raw = false;                         // a raw answer came: replies may not align with commands
    std::map<int, std::string> copyReplies;   // TOP n 999: the well-formed reply sent
    std::map<int, std::size_t> copyFrom;      // the size of Erased.txt when TOP n 999 was sent
    bool outOfStep = false;                   // a reply was given up or the connection is gone
    bool secureAccount = false;               // the account asks for TLS
    bool tlsPending = false;                  // a handshake runs
    bool secured = false;                     // it succeeded
    bool tlsFailed = false;                   // it failed: the transport sends nothing more
    bool pipelining = false;                  // the server's CAPA reply announced PIPELINING
};

class Harness;

// A server that answers from the input, behind a transport that hands its bytes over on demand.
class ScriptedTransport : public MailTransport {
public:
    explicit ScriptedTransport(Harness& h) : h_(h) {}
    int OpenConnection(std::string_view host, int port, int code, MailDataSink& sink, std::string& label,
                       std::string& errorText, const TlsRequest* tls) override;
    int StartTls(const TlsRequest& tls, int code) override;
    int SendData(std::string_view command, int code) override;
    void Close() override;

    struct Piece {
        std::string bytes;
        std::string command;  // the command this is the last piece of the reply to, else empty
        enum Kind { kData, kClose, kReset, kSecured } kind = kData;
        TlsFault fault = TlsFault::kNone;  // of a kSecured piece
    };
    std::deque<Piece> pending;
    MailDataSink* sink = nullptr;
    bool open = false;
    int stepCode = -1;
    int closes = 0;
    std::vector<Connection> connections;

private:
    Harness& h_;
};

class Harness {
public:
    explicit Harness(FuzzedDataProvider& in, const std::filesystem::path& dir)
        : in(in), dir(dir), transport(*this) {
        options.CfgTimeout = kTimeout;
        options.CfgUnconsent = true;
        options.CfgSaveCM = in.ConsumeBool();
        options.CfgProtLog = true;
        for (int a = 0; a < 2; ++a) {
            ServerAccount account = ServerAccount::NewFromList();
            account.SvrName = a == 0 ? "one" : "two";
            account.SvrAddr = "127.0.0.1";
            account.SvrUser = "user";
            account.SvrPswd = kPassword;
            account.SvrApop = in.ConsumeBool();
            account.SvrAll = in.ConsumeBool();
            account.SvrSecure = in.ConsumeIntegralInRange(0, 2);
            TargetAddress address = TargetAddress::NewFromList();
            address.MailName = "x";
            address.MailAddr = "x@example.jp";
            account.AddAddress(address);
            accounts->AddAccount(account);
        }
        engine = std::make_unique<CheckEngine>(*accounts, options, dir,
                                               CheckEngine::Host{transport, timers, clock, connectivity, notifier});
        for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) engine->SeenLists[0].Append(Uid(), false);
    }

    std::string Uid() { return std::string(1, static_cast<char>('a' + in.ConsumeIntegralInRange(0, 4))); }

    std::string Erased() { return ReadFileBytes(dir / "Erased.txt").value_or(""); }

    Connection& Current() { return transport.connections.back(); }

    // The reply of a well-behaved server to `command`, shaped by the input.
    std::string Template(const std::string& command) {
        if (command.starts_with("CAPA")) {
            switch (in.ConsumeIntegralInRange(0, 2)) {
                case 0:
                    return "-ERR unknown command\r\n";
                case 1:
                    return "+OK\r\nTOP\r\nUIDL\r\n.\r\n";
                default:
                    Current().pipelining = true;
                    return "+OK\r\nUIDL\r\npipelining\r\n.\r\n";
            }
        }
        if (command.starts_with("STAT")) return "+OK " + std::to_string(in.ConsumeIntegralInRange(0, 4)) + " 100\r\n";
        if (command.starts_with("UIDL")) {
            std::string reply = "+OK\r\n";
            for (int i = 1, n = in.ConsumeIntegralInRange(0, 4); i <= n; ++i) reply += std::to_string(i) + " " + Uid() + "\r\n";
            return reply + ".\r\n";
        }
        if (command.starts_with("TOP ")) {
            const int number = std::atoi(command.c_str() + 4);
            std::string subject = in.ConsumeBool() ? std::string(kMarker) + " sale" : "hello";
            std::string reply = "+OK\r\nFrom: " + std::string(in.ConsumeBool() ? "x@example.jp" : "y@example.jp") +
                                "\r\nSubject: " + subject + "\r\n\r\n";
            if (command.find(" 999") != std::string::npos) reply += "copy of " + std::to_string(number) + "\r\n..dot\r\n";
            return reply + ".\r\n";
        }
        return "+OK\r\n";
    }

    // Queues the server's answer to `command` ("" for the greeting).
    void Answer(const std::string& command) {
        const int how = in.ConsumeIntegralInRange(0, 9);
        std::string reply;
        bool wellFormed = false;
        if (how == 0) return;  // silence
        if (how <= 6) {
            reply = command.empty() ? std::string("+OK ready <1.2@example.jp>\r\n") : Template(command);
            wellFormed = true;
        } else {
            reply = in.ConsumeRandomLengthString(600);
            if (how == 7 && !command.empty()) reply = Template(command) + reply;  // a good reply and more
            Current().raw = true;
            // The server never learns the password, so it cannot echo it.
            if (reply.find(kPassword) != std::string::npos) reply.clear();
        }
        if (!command.empty() && command.starts_with("TOP ") && command.find(" 999") != std::string::npos && wellFormed)
            Current().copyReplies[std::atoi(command.c_str() + 4)] = reply;
        // Cut into pieces of input-chosen sizes; the last one names the command it completes.
        while (!reply.empty()) {
            const std::size_t size = in.ConsumeIntegralInRange<std::size_t>(1, std::max<std::size_t>(reply.size(), 1));
            transport.pending.push_back({reply.substr(0, size), {}});
            reply.erase(0, size);
        }
        if (!transport.pending.empty() && !command.empty()) transport.pending.back().command = command;
        if (in.ConsumeIntegralInRange(0, 15) == 0)
            transport.pending.push_back({{}, {}, in.ConsumeBool() ? ScriptedTransport::Piece::kClose : ScriptedTransport::Piece::kReset});
    }

    // Ticks of the reply timer; a tick that ends a dialogue puts its connection out of step.
    void Tick(int ticks) {
        for (int i = 0; i < ticks && timers.IsRunning(IDT_REPLY); ++i) {
            const std::size_t rows = engine->ResultList.size();
            const int connection = static_cast<int>(transport.connections.size());
            engine->OnTimer(IDT_REPLY);
            if (engine->ResultList.size() > rows && connection > 0)
                transport.connections[static_cast<std::size_t>(connection - 1)].outOfStep = true;
        }
    }

    // The end of a handshake: silence, a fault or success, as the input says.
    bool QueueHandshake() {
        const int how = in.ConsumeIntegralInRange(0, 7);
        if (how == 0) return false;
        ScriptedTransport::Piece piece{{}, {}, ScriptedTransport::Piece::kSecured};
        if (how == 1) piece.fault = static_cast<TlsFault>(in.ConsumeIntegralInRange(1, 6));
        transport.pending.push_back(piece);
        return true;
    }

    void CheckCommand(const std::string& command) {
        if (transport.connections.empty()) Fail("a command without a connection", command);
        Connection& c = Current();
        if (c.tlsPending) Fail("a command while the handshake runs", command);
        if (c.tlsFailed) Fail("a command after the handshake failed", command);
        const bool login = command.starts_with("USER ") || command.starts_with("PASS ") || command.starts_with("APOP ");
        if (login && c.secureAccount && !c.secured) Fail("a login command in the clear", command);
        if (c.outOfStep && command != "QUIT\r\n") Fail("a command after the connection went out of step", command);
        if (command.starts_with("TOP ") && command.find(" 0\r\n") != std::string::npos && !c.raw && !c.outOfStep) {
            std::size_t ahead = 0;
            for (int asked : c.headersAsked) ahead += c.headersDelivered.count(asked) == 0 ? 1 : 0;
            if (ahead > 0 && !c.pipelining) Fail("a TOP sent ahead without PIPELINING", command);
            if (ahead >= static_cast<std::size_t>(CheckEngine::kPipelineCommands)) Fail("a TOP beyond the window", command);
        }
        if (!command.starts_with("DELE ")) return;
        const int number = std::atoi(command.c_str() + 5);
        if (c.headersAsked.count(number) == 0) Fail("DELE for a message whose header was not asked for", command);
        // Raw answers may hold several replies or a part of one, so replies and commands need
        // not align any more; with well-formed ones they must.
        if (!c.raw && c.headersDelivered.count(number) == 0) Fail("DELE for a message whose header was not handled", command);
        if (!options.CfgSaveCM) return;
        if (c.copyFrom.count(number) == 0) Fail("DELE before a copy was asked for", command);
        const auto reply = c.copyReplies.find(number);
        if (c.raw || reply == c.copyReplies.end()) return;
        std::string copy = reply->second.substr(4);
        std::replace(copy.begin(), copy.end(), '\r', ' ');
        std::string converted;
        for (char ch : copy) converted += ch == '\n' ? std::string(kTextLineEnd) : std::string(1, ch);
        const std::string erased = Erased();
        if (erased.find(converted, c.copyFrom[number]) == std::string::npos)
            Fail("DELE without a copy of the message's own reply on disk", erased.substr(c.copyFrom[number]), converted);
    }

    void Run() {
        engine->StartCheckCycle();
        for (int step = 0; step < 400 && engine->Checking && in.remaining_bytes() > 0; ++step) {
            switch (in.ConsumeIntegralInRange(0, 9)) {
                case 0:
                    Tick(in.ConsumeIntegralInRange(1, kTimeout + 2));
                    break;
                case 1:
                    if (in.ConsumeIntegralInRange(0, 7) == 0) {
                        if (!transport.connections.empty()) Current().outOfStep = true;
                        engine->CheckCommand();  // aborts
                    }
                    break;
                default:
                    Deliver(in.ConsumeIntegralInRange(1, 8));
                    break;
            }
        }
        // The input is used up: the server says what it has written and then nothing more.
        Deliver(1 << 20);
        for (int i = 0; i < 40 && engine->Checking; ++i) {
            Tick(kTimeout);
            Deliver(1 << 20);
        }
        if (engine->Checking) Fail("the cycle did not end");
    }

    void Deliver(int pieces) {
        for (int i = 0; i < pieces && transport.open && !transport.pending.empty(); ++i) {
            ScriptedTransport::Piece piece = std::move(transport.pending.front());
            transport.pending.pop_front();
            if (piece.kind == ScriptedTransport::Piece::kSecured) {
                Connection& c = Current();
                c.tlsPending = false;
                TlsOutcome outcome;
                outcome.fault = piece.fault;
                outcome.certificate.sha256 = std::string(64, 'C');
                if (piece.fault != TlsFault::kNone) {
                    c.tlsFailed = true;
                    transport.pending.clear();  // the transport stops reading
                } else {
                    c.secured = true;
                }
                transport.sink->OnMailSockSecured(outcome);
                return;
            }
            if (piece.kind != ScriptedTransport::Piece::kData) {
                Current().outOfStep = true;
                transport.open = false;
                transport.pending.clear();
                transport.sink->OnMailSockData(nullptr, 0, piece.kind == ScriptedTransport::Piece::kClose ? STEP_CLOSED : STEP_END);
                return;
            }
            auto delivered = [&](const ScriptedTransport::Piece& p) {
                if (p.command.starts_with("TOP ") && p.command.find(" 0\r\n") != std::string::npos)
                    Current().headersDelivered.insert(std::atoi(p.command.c_str() + 4));
            };
            delivered(piece);
            // Sometimes the next pieces come in the same read: the end of one reply and the start of others.
            while (!transport.pending.empty() && transport.pending.front().kind == ScriptedTransport::Piece::kData &&
                   in.ConsumeIntegralInRange(0, 3) == 0) {
                delivered(transport.pending.front());
                piece.bytes += transport.pending.front().bytes;
                transport.pending.pop_front();
            }
            transport.sink->OnMailSockData(piece.bytes.data(), piece.bytes.size(), transport.stepCode);
        }
    }

    void CheckNoPassword() {
        auto clean = [](std::string_view text, const char* where) {
            if (text.find(kPassword) != std::string_view::npos) Fail(where, text);
        };
        for (const ReceivedMail& row : engine->ResultList) {
            clean(row.Content, "the password in a row");
            clean(row.Subject, "the password in a row");
            clean(row.Sender, "the password in a row");
        }
        for (const std::string& line : engine->ProtocolLog) clean(line, "the password in the protocol log");
        for (const std::string& call : notifier.calls) clean(call, "the password in a tooltip or balloon");
        clean(Erased(), "the password in a copy");
    }

    FuzzedDataProvider& in;
    std::filesystem::path dir;
    std::unique_ptr<AccountStore> accounts = std::make_unique<AccountStore>();
    CheckOptions options;
    ScriptedTransport transport;
    test::FakeTimers timers;
    test::FakeClock clock;
    test::FakeConnectivity connectivity;
    test::FakeNotifier notifier;
    std::unique_ptr<CheckEngine> engine;
    int nested = 0;
};

int ScriptedTransport::OpenConnection(std::string_view, int, int code, MailDataSink& s, std::string& label,
                                      std::string& errorText, const TlsRequest* tls) {
    stepCode = code;
    sink = &s;
    pending.clear();
    open = false;
    connections.emplace_back();
    const std::size_t mine = connections.size();
    if (h_.in.ConsumeIntegralInRange(0, 7) == 0) {
        label = "Connect()";
        errorText = "その他エラー";
        return 1;
    }
    // The host's loop runs while a connect waits: the reply timer may end this dialogue.
    if (h_.nested < 2 && h_.in.ConsumeIntegralInRange(0, 11) == 0) {
        const int before = closes;
        ++h_.nested;
        h_.Tick(h_.in.ConsumeIntegralInRange(1, kTimeout));
        --h_.nested;
        if (closes != before) {
            connections[mine - 1].outOfStep = true;
            label = "Connect()";
            errorText = "その他エラー";
            return 1;
        }
    }
    open = true;
    Connection& c = connections[mine - 1];
    c.secureAccount = h_.accounts->Accounts[h_.engine->CurrentAccount].SvrSecure != 0;
    if (tls != nullptr) {
        if (h_.accounts->Accounts[h_.engine->CurrentAccount].SvrSecure != 1) Fail("TLS from the first byte not asked for");
        c.tlsPending = true;
        // The greeting comes through the session, so only after a handshake that ends.
        if (!h_.QueueHandshake()) return 0;
    } else if (h_.accounts->Accounts[h_.engine->CurrentAccount].SvrSecure == 1) {
        Fail("an account that asks for TLS opened in the clear");
    }
    h_.Answer("");
    return 0;
}

int ScriptedTransport::StartTls(const TlsRequest&, int code) {
    stepCode = code;
    if (!open) return -1;
    Connection& c = h_.Current();
    if (h_.accounts->Accounts[h_.engine->CurrentAccount].SvrSecure != 2) Fail("STLS not asked for");
    if (c.tlsPending || c.secured || c.tlsFailed) Fail("a second handshake on one connection");
    if (c.outOfStep) Fail("a handshake on a connection out of step");
    // What the server wrote in the clear is not read through the session.
    pending.clear();
    c.tlsPending = true;
    h_.QueueHandshake();
    return 0;
}

int ScriptedTransport::SendData(std::string_view command, int code) {
    stepCode = code;
    if (!open) return -1;
    // A write may hold several commands; the server reads and answers each in turn.
    std::vector<std::string> texts;
    for (std::string_view rest = command; !rest.empty();) {
        const std::size_t end = rest.find("\r\n");
        texts.emplace_back(rest.substr(0, end == std::string_view::npos ? rest.size() : end + 2));
        rest.remove_prefix(texts.back().size());
    }
    for (const std::string& text : texts) {
        h_.CheckCommand(text);
        Connection& c = h_.Current();
        if (text.starts_with("TOP ") && text.find(" 999") != std::string::npos)
            c.copyFrom[std::atoi(text.c_str() + 4)] = h_.Erased().size();
        else if (text.starts_with("TOP "))
            c.headersAsked.insert(std::atoi(text.c_str() + 4));
    }
    if (h_.in.ConsumeIntegralInRange(0, 31) == 0) return -1;  // the send fails
    for (const std::string& text : texts) h_.Answer(text);
    return static_cast<int>(command.size());
}

void ScriptedTransport::Close() {
    ++closes;
    open = false;
    pending.clear();
}

}  // namespace
}  // namespace lw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static lw::fuzz::ScratchDir scratch("engine-dialogue");
    FuzzedDataProvider in(data, size);
    lw::fuzz::Harness harness(in, scratch.Fresh("settings"));
    harness.Run();
    harness.CheckNoPassword();
    return 0;
}
