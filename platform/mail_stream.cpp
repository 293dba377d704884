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
        Deliver("", -1);
        return;
    }
    while (ReadAndDeliver(true)) {
    }
}

bool MailStream::ReadAndDeliver(bool peerClosed) {
    if (!open_ || ended_) return false;
    // Zero-filled and two bytes longer than a read, so the data always form a NUL-terminated text.
    char buffer[kSocketReadSize + 2] = {};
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
            code = -1;
        }
    }
    const bool more = n > 0;
    if (!more) {
        ended_ = true;
        socket_->StopReading();
    }
    const unsigned mine = connection_;
    Deliver(buffer, code);
    return more && connection_ == mine;
}

void MailStream::Deliver(const char* text, int code) { sink_->OnMailSockData(text, code); }

}  // namespace lw
