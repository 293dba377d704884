// The POSIX socket layer: a non-blocking TCP socket driven by the EventLoop.
#pragma once

#include <string_view>

#include "platform/mail_stream.h"
#include "platform/posix/event_loop.h"

namespace lw {

// The Windows Sockets number for an errno value (10035 for EAGAIN); a value outside the error
// table for errno values that have no counterpart.
int WsaErrorFromErrno(int err);

class PosixSocket : public StreamSocket {
public:
    explicit PosixSocket(EventLoop& loop);
    ~PosixSocket() override;
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;

    void SetEvents(SocketEvents* events) override;
    int Open(std::string_view host, int port, OpenStage& stage) override;
    int SendAll(std::string_view bytes) override;
    int Receive(char* buffer, int size, int& error) override;
    void StopReading() override;
    void Close() override;

private:
    // Creates a socket for one resolved address and connects it; 0 or an error number.
    int Connect(const void* address, unsigned addressLength, int family, OpenStage& stage);
    // Waits in the loop until the socket is writable (or broken), with `hold` reading what
    // comes meanwhile into hold_. 0, kWsaEIntr when Close() ran meanwhile, or kWsaETimedOut.
    int WaitWritable(int timeoutMs, bool hold);
    void UpdateWatch();
    void OnReady(short revents);
    // One recv() as Receive() reports it, past the hold.
    int ReceiveNow(char* buffer, int size, int& error);
    void RearmQuickAck();

    EventLoop& loop_;
    SocketEvents* events_ = nullptr;
    int fd_ = -1;
    unsigned generation_ = 0;  // changes with every close
    bool reading_ = false;
    bool waiting_ = false;
    bool holding_ = false;  // the wait is a send's: what comes goes into hold_
    bool writable_ = false;
    ReceiveHold hold_;
};

// The engine's transport on POSIX systems.
class PosixMailSocket : public MailStream {
public:
    explicit PosixMailSocket(EventLoop& loop);
};

}  // namespace lw
