#include "platform/mail_stream.h"

#include <utility>

#include "engine/socket_errors.h"

namespace lw {

MailStream::MailStream(std::unique_ptr<StreamSocket> socket) : socket_(std::move(socket)) {
    socket_->SetEvents(this);
}

MailStream::~MailStream() {
    Close();
    socket_->SetEvents(nullptr);
}

int MailStream::OpenConnection(std::string_view host, int port, int stepCode, MailDataSink& sink,
                               std::string& label, std::string& errorText) {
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
        return 0;
    }
    // A name that cannot be resolved fails the connect as an invalid argument.
    if (stage == OpenStage::kResolve) error = kWsaEInval;
    GetSocketErrorText(error, errorText);
    label = stage == OpenStage::kCreate ? "Create()" : "Connect()";
    return 1;
}

int MailStream::SendData(std::string_view command, int stepCode) {
    stepCode_ = stepCode;
    if (!open_) return -1;
    if (socket_->SendAll(command) != 0) return -1;
    return static_cast<int>(command.size());
}

void MailStream::Close() {
    ++connection_;
    open_ = false;
    ended_ = false;
    socket_->Close();
}

void MailStream::OnSocketReadable() { ReadAndDeliver(false); }

void MailStream::OnSocketClosed(int error) {
    if (!open_ || ended_) return;
    if (error != 0) {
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
    char buffer[kSocketReadSize];
    int error = 0;
    int n = socket_->Receive(buffer, kSocketReadSize, error);
    int code = stepCode_;
    if (n < 0) {
        std::string ignored;
        if (GetSocketErrorText(error, ignored) == 0) {
            // Nothing there yet: not worth a message, unless the peer has closed, when
            // nothing more will ever come.
            if (!peerClosed) return false;
            n = 0;
        } else {
            code = STEP_END;
        }
    }
    if (n <= 0) {
        ended_ = true;
        socket_->StopReading();
        Deliver(nullptr, 0, n == 0 ? STEP_CLOSED : code);
        return false;
    }
    const unsigned mine = connection_;
    Deliver(buffer, static_cast<std::size_t>(n), code);
    return connection_ == mine;
}

void MailStream::Deliver(const char* data, std::size_t size, int code) { sink_->OnMailSockData(data, size, code); }

}  // namespace lw
