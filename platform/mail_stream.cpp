#include "platform/mail_stream.h"

#include <algorithm>
#include <utility>

#include "engine/socket_errors.h"

namespace lw {

void ReceiveHold::Fill(const Reader& read) {
    if (taken_ > 0) {
        bytes_.erase(0, taken_);
        taken_ = 0;
    }
    while (!Full()) {
        const std::size_t old = bytes_.size();
        const std::size_t room = std::min<std::size_t>(kLimit - old, kStreamReadSize);
        bytes_.resize(old + room);
        int error = 0;
        const int n = read(bytes_.data() + old, static_cast<int>(room), error);
        bytes_.resize(old + static_cast<std::size_t>(std::max(n, 0)));
        if (n > 0) continue;
        if (n < 0 && error == kWsaEWouldBlock) return;
        ended_ = true;
        error_ = n < 0 ? error : 0;
    }
}

int ReceiveHold::Take(char* buffer, int size, int& error) {
    if (taken_ < bytes_.size()) {
        const std::size_t n = std::min(bytes_.size() - taken_, static_cast<std::size_t>(size));
        bytes_.copy(buffer, n, taken_);
        taken_ += n;
        if (taken_ == bytes_.size()) {
            bytes_.clear();
            taken_ = 0;
        }
        return static_cast<int>(n);
    }
    endTaken_ = true;
    if (error_ == 0) return 0;
    error = error_;
    return -1;
}

MailStream::MailStream(std::unique_ptr<StreamSocket> socket, TlsFactory makeTls)
    : socket_(std::move(socket)), makeTls_(std::move(makeTls)) {
    socket_->SetEvents(this);
}

MailStream::~MailStream() {
    Close();
    socket_->SetEvents(nullptr);
}

int MailStream::OpenConnection(std::string_view host, int port, int stepCode, MailDataSink& sink, std::string& label,
                               std::string& errorText, const TlsRequest* tls) {
    Close();
    stepCode_ = stepCode;
    sink_ = &sink;
    const unsigned mine = connection_;
    OpenStage stage = OpenStage::kConnect;
    int error = socket_->Open(host, port, stage);
    if (connection_ != mine) {
        // A handler run during the wait closed this attempt (and may have opened another one).
        error = kWsaEIntr;
        stage = OpenStage::kConnect;
    } else if (error == 0) {
        open_ = true;
        if (tls == nullptr) return 0;
        std::string failure;
        if (BeginTls(*tls, failure) == 0) return 0;
        if (connection_ != mine) {
            error = kWsaEIntr;
        } else {
            Close();
            errorText = failure;
            return 2;
        }
    }
    // A name that cannot be resolved fails the connect as an invalid argument.
    if (stage == OpenStage::kResolve) error = kWsaEInval;
    GetSocketErrorText(error, errorText);
    label = stage == OpenStage::kCreate ? "Create()" : "Connect()";
    return 1;
}

int MailStream::StartTls(const TlsRequest& tls, int stepCode) {
    stepCode_ = stepCode;
    if (!open_ || ended_ || tls_) return -1;
    std::string failure;
    return BeginTls(tls, failure);
}

int MailStream::BeginTls(const TlsRequest& tls, std::string& failure) {
    const unsigned mine = connection_;
    tls_ = makeTls_ ? makeTls_() : nullptr;
    if (!tls_) {
        failure = "TLS を使えません。";
        return -1;
    }
    pin_ = tls.pinnedSha256;
    secured_ = false;
    plain_.clear();
    std::string out;
    if (!tls_->Begin(tls.serverName, out)) {
        failure = tls_->FailureText();
        tls_.reset();
        return -1;
    }
    if (socket_->SendAll(out) != 0 || connection_ != mine) {
        failure = "TLS の開始に失敗しました。";
        return -1;
    }
    return 0;
}

int MailStream::SendData(std::string_view command, int stepCode) {
    stepCode_ = stepCode;
    if (!open_) return -1;
    if (tls_) {
        // Nothing of the stream goes out before the server's certificate has been accepted.
        std::string sealed;
        if (!secured_ || !tls_->Seal(command, sealed)) return -1;
        if (socket_->SendAll(sealed) != 0) return -1;
    } else if (socket_->SendAll(command) != 0) {
        return -1;
    }
    return static_cast<int>(command.size());
}

void MailStream::Close() {
    ++connection_;
    open_ = false;
    ended_ = false;
    secured_ = false;
    tls_.reset();
    plain_.clear();
    socket_->Close();
}

void MailStream::OnSocketReadable() { ReadAndDeliver(false); }

void MailStream::OnSocketClosed(int error) {
    if (!open_ || ended_) return;
    if (error != 0) {
        if (tls_ && !secured_) {
            TlsOutcome outcome;
            outcome.fault = TlsFault::kHandshake;
            GetSocketErrorText(error, outcome.failure);
            FailTls(std::move(outcome));
            return;
        }
        ended_ = true;
        socket_->StopReading();
        Deliver(nullptr, 0, STEP_END);
        return;
    }
    while (ReadAndDeliver(true)) {
    }
}

bool MailStream::ReadAndDeliver(bool peerClosed) {
    if (!open_ || ended_) return false;
    // Not on the stack: a window procedure runs this. Taken for the call, so that a read nested
    // in a handler (a modal loop) cannot overwrite bytes still being handed on.
    std::unique_ptr<char[]> buffer = buffer_ ? std::move(buffer_) : std::make_unique<char[]>(kStreamReadSize);
    const bool more = ReadAndDeliver(buffer.get(), peerClosed);
    if (!buffer_) buffer_ = std::move(buffer);
    return more;
}

bool MailStream::ReadAndDeliver(char* buffer, bool peerClosed) {
    int error = 0;
    int n = socket_->Receive(buffer, kStreamReadSize, error);
    if (n < 0) {
        std::string ignored;
        if (GetSocketErrorText(error, ignored) == 0) {
            // Nothing there yet: not worth a message, unless the peer has closed, when
            // nothing more will ever come.
            if (!peerClosed) return false;
            n = 0;
        }
    }
    if (n <= 0) {
        if (tls_ && !secured_) {
            // The connection ended in the middle of the handshake.
            TlsOutcome outcome;
            outcome.fault = TlsFault::kHandshake;
            if (n == 0)
                outcome.failure = "サーバーが接続を閉じました。";
            else
                GetSocketErrorText(error, outcome.failure);
            FailTls(std::move(outcome));
            return false;
        }
        ended_ = true;
        socket_->StopReading();
        Deliver(nullptr, 0, n == 0 ? STEP_CLOSED : STEP_END);
        return false;
    }
    if (tls_) return Unprotect(buffer, static_cast<std::size_t>(n));
    return DeliverPieces(buffer, static_cast<std::size_t>(n));
}

bool MailStream::Unprotect(const char* data, std::size_t size) {
    const unsigned mine = connection_;
    std::string out;
    const bool wasDone = tls_->HandshakeDone();
    const bool ok = tls_->Receive(std::string_view(data, size), out, plain_);
    if (!out.empty() && (socket_->SendAll(out) != 0 || connection_ != mine)) {
        if (connection_ != mine) return false;
        if (ok) {
            // The handshake's reply could not be sent: the connection is broken.
            ended_ = true;
            socket_->StopReading();
            Deliver(nullptr, 0, STEP_END);
            return false;
        }
    }
    if (!ok) {
        TlsOutcome outcome;
        outcome.fault = TlsFault::kHandshake;
        outcome.failure = tls_->FailureText();
        if (secured_) {
            // A broken record after the handshake ends the stream like a failed read.
            ended_ = true;
            socket_->StopReading();
            Deliver(nullptr, 0, STEP_END);
            return false;
        }
        FailTls(std::move(outcome));
        return false;
    }
    if (!wasDone && tls_->HandshakeDone()) {
        TlsOutcome outcome;
        outcome.certificate = tls_->Certificate();
        outcome.description = tls_->Description();
        outcome.fault = JudgeCertificate(outcome.certificate, pin_);
        if (outcome.fault != TlsFault::kNone) {
            FailTls(std::move(outcome));
            return false;
        }
        secured_ = true;
        sink_->OnMailSockSecured(outcome);
        if (connection_ != mine) return false;
    }
    return DeliverPlain();
}

void MailStream::FailTls(TlsOutcome outcome) {
    ended_ = true;
    plain_.clear();
    socket_->StopReading();
    sink_->OnMailSockSecured(outcome);
}

bool MailStream::DeliverPlain() {
    // Moved out: the sink may close this connection, which clears plain_.
    std::string plain;
    plain.swap(plain_);
    return DeliverPieces(plain.data(), plain.size());
}

bool MailStream::DeliverPieces(const char* data, std::size_t size) {
    // The engine sees the reads that receives of kSocketReadSize bytes would have given, each
    // with the step code current when it is handed on.
    const unsigned mine = connection_;
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min<std::size_t>(size - done, kSocketReadSize);
        Deliver(data + done, piece, stepCode_);
        if (connection_ != mine) return false;
        done += piece;
    }
    return true;
}

void MailStream::Deliver(const char* data, std::size_t size, int code) { sink_->OnMailSockData(data, size, code); }

}  // namespace lw
