#include "tests/support/fake_host.h"

namespace lw::test {

int FakeTransport::OpenConnection(std::string_view host, int port, int code, MailDataSink& s, std::string& label,
                                  std::string& errorText, const TlsRequest* tls) {
    // Recorded before any refusal, so failed attempts also appear in `opened`.
    opened.push_back(std::string(host) + ":" + std::to_string(port));
    stepCode = code;
    if (refuseConnect) {
        label = connectLabel;
        errorText = connectError;
        return 1;
    }
    sink_ = &s;
    if (duringConnect) {
        const int closesBefore = closes;
        duringConnect();
        // A Close() made from inside duringConnect raises `closes`, which turns the attempt into a
        // failure returning 1.
        if (closes != closesBefore) {
            label = "Connect()";
            errorText = "その他エラー";
            return 1;
        }
    }
    open = true;
    // Clears leftovers from an earlier connection so they are not read on this one.
    pending_.clear();
    handshaking_ = secured_ = false;
    if (tls && tlsCannotStart) {
        open = false;
        errorText = "no TLS here";
        return 2;
    }
    if (tls) {
        BeginHandshake(*tls);
        // With a silent or failing handshake no greeting is queued; otherwise the greeting sits
        // behind the secured mark and reaches the sink after OnMailSockSecured.
        if (tlsSilent || tlsOutcome.fault != TlsFault::kNone) return 0;
    }
    Queue(greeting);
    return 0;
}

void FakeTransport::BeginHandshake(const TlsRequest& tls) {
    tlsRequests.push_back(tls.serverName + "|" + tls.pinnedSha256);
    handshaking_ = true;
    if (!tlsSilent) pending_.push_back(kSecuredMark);
}

int FakeTransport::StartTls(const TlsRequest& tls, int code) {
    stepCode = code;
    // Returns -1 on a closed connection or when a handshake has already started or finished.
    if (!open || handshaking_ || secured_) return -1;
    // Whatever the server wrote in the clear is not read through the session.
    pending_.clear();
    BeginHandshake(tls);
    return 0;
}

int FakeTransport::SendData(std::string_view command, int code) {
    stepCode = code;
    // One write may hold several commands: each is recorded and answered in turn.
    std::vector<std::string> lines;
    // Each piece keeps its CR LF: "USER a\r\nPASS b\r\n" gives two lines, and a tail without CR LF
    // becomes a last line as it is.
    for (std::string_view rest = command; !rest.empty();) {
        const std::size_t end = rest.find("\r\n");
        const std::size_t size = end == std::string_view::npos ? rest.size() : end + 2;
        lines.emplace_back(rest.substr(0, size));
        rest.remove_prefix(size);
    }
    // A lone CAPA skips `writes`, `commands` and `server`, so failSendsFrom and failWrite indexes
    // ignore it.
    if (lines.size() == 1 && lines[0] == "CAPA\r\n" && !capaReply.empty()) {
        ++capaAsked;
        if (!open || (handshaking_ && !secured_)) return -1;
        Queue(capaReply);
        return static_cast<int>(command.size());
    }
    writes.push_back(static_cast<int>(lines.size()));
    const int first = static_cast<int>(commands.size());
    for (const std::string& text : lines) commands.push_back(text.size() >= 2 ? text.substr(0, text.size() - 2) : text);
    const int last = static_cast<int>(commands.size()) - 1;
    // Commands are recorded before this check, so a failed write still shows what was attempted.
    if (!open || (failSendsFrom >= 0 && last >= failSendsFrom)) return -1;
    if (failWrite == static_cast<int>(writes.size()) - 1) return -1;
    if (handshaking_ && !secured_) return -1;  // nothing goes out before the certificate is accepted
    // Set once, to the first command of the first write sent after the handshake succeeded.
    if (secured_ && securedFrom < 0) securedFrom = first;
    if (server)
        for (const std::string& text : lines) Queue(server(text));
    return static_cast<int>(command.size());
}

void FakeTransport::Close() {
    ++closes;
    open = false;
    pending_.clear();
}

void FakeTransport::Queue(const std::string& reply) {
    if (reply.empty()) return;
    // splitAt wins over chunk. A 10-byte reply with splitAt 4 gives pieces of 4 and 6; with chunk
    // 4 instead it gives 4, 4 and 2.
    if (delivery.splitAt > 0 && delivery.splitAt < reply.size()) {
        pending_.push_back(reply.substr(0, delivery.splitAt));
        pending_.push_back(reply.substr(delivery.splitAt));
    } else if (delivery.chunk > 0) {
        for (std::size_t i = 0; i < reply.size(); i += delivery.chunk) pending_.push_back(reply.substr(i, delivery.chunk));
    } else {
        pending_.push_back(reply);
    }
}

void FakeTransport::Pump() {
    while (open && !pending_.empty()) {
        std::string piece = pending_.front();
        pending_.erase(pending_.begin());
        if (piece == kSecuredMark) {
            // A faulted handshake drops everything queued behind it; either way the sink receives
            // the outcome.
            if (tlsOutcome.fault != TlsFault::kNone) {
                open = false;
                pending_.clear();
            } else {
                secured_ = true;
            }
            sink_->OnMailSockSecured(tlsOutcome);
            continue;
        }
        if (piece == kCloseMark || piece == kResetMark) {
            open = false;
            pending_.clear();
            // A close reports STEP_CLOSED and a reset reports STEP_END, both with no data, and
            // delivery stops there.
            sink_->OnMailSockData(nullptr, 0, piece == kCloseMark ? STEP_CLOSED : STEP_END);
            return;
        }
        if (delivery.joined) {
            // Several replies in one read, as a stream gives them when they are written together.
            while (!pending_.empty() && pending_.front() != kCloseMark && pending_.front() != kResetMark &&
                   pending_.front() != kSecuredMark) {
                piece += pending_.front();
                pending_.erase(pending_.begin());
            }
        }
        // stepCode is the code given to the most recent transport call.
        sink_->OnMailSockData(piece.data(), piece.size(), stepCode);
    }
}

void FakeNotifier::SetTrayState(int state) {
    trayState = state;
    calls.push_back("tray " + std::to_string(state));
}

void FakeNotifier::SetTooltip(std::string_view text) {
    tooltip = text;
    calls.push_back("tooltip " + std::string(text));
}

void FakeNotifier::SetBalloonText(std::string_view text) {
    balloon = text;
    calls.push_back("balloon " + std::string(text));
}

std::vector<std::string> FakeNotifier::Alerts() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind("tray ", 0) != 0 && c.rfind("tooltip ", 0) != 0) out.push_back(c);
    return out;
}

EngineRig::EngineRig(std::filesystem::path dir) {
    engine = std::make_unique<CheckEngine>(*accounts, options, std::move(dir),
                                           CheckEngine::Host{transport, timers, clock, connectivity, notifier});
}

ServerAccount& EngineRig::AddAccount(const std::string& name, bool apop) {
    ServerAccount account = ServerAccount::NewFromList();
    account.SvrName = name;
    account.SvrAddr = "127.0.0.1";
    account.SvrUser = "user";
    account.SvrPswd = "secret";
    account.SvrApop = apop;
    account.SvrAll = false;
    accounts->AddAccount(account);
    return accounts->Accounts[accounts->SvrCount - 1];
}

void EngineRig::RunCycle() {
    engine->StartCheckCycle();
    transport.Pump();
}

void EngineRig::TickReplyTimer(int ticks) {
    // Stops early once the engine has killed the reply timer.
    for (int i = 0; i < ticks && timers.IsRunning(IDT_REPLY); ++i) {
        engine->OnTimer(IDT_REPLY);
        transport.Pump();
    }
}

std::string UidlReply(const std::vector<std::string>& uids) {
    std::string reply = "+OK\r\n";
    // Numbers messages from 1: {"a","b"} gives "+OK", "1 a", "2 b", ".".
    for (std::size_t i = 0; i < uids.size(); ++i) reply += std::to_string(i + 1) + " " + uids[i] + "\r\n";
    return reply + ".\r\n";
}

std::string TopReply(const std::vector<std::string>& headerLines) {
    std::string reply = "+OK\r\n";
    for (const auto& line : headerLines) reply += line + "\r\n";
    // The empty line ends the headers before the terminating dot.
    return reply + "\r\n.\r\n";
}

}  // namespace lw::test
