/*
 * Implements the event host on POSIX with one EventLoop, which serves as the timer host and runs
 * the mail socket. The clock and connectivity objects stand apart from the loop.
 */
#include <memory>

#include "platform/event_host.h"
#include "platform/posix/event_loop.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/posix_socket.h"

namespace lw {
namespace {

class PosixEventHost : public EventHost {
public:
    MailTransport& Transport() override { return socket_; }
    TimerHost& Timers() override { return loop_; }
    SystemClock& Clock() override { return clock_; }
    Connectivity& Online() override { return online_; }
    void SetTickHandler(std::function<void(int)> handler) override { loop_.SetTickHandler(std::move(handler)); }
    void RunUntil(const std::function<bool()>& done) override { loop_.RunUntil(done); }

private:
    EventLoop loop_;
    // loop_ is declared before socket_, so it is built before the socket that holds a reference to
    // it and is destroyed after it.
    PosixMailSocket socket_{loop_};
    PosixClock clock_;
    PosixConnectivity online_;
};

}  // namespace

std::unique_ptr<EventHost> CreateEventHost() { return std::make_unique<PosixEventHost>(); }

void PrepareBinaryStdout() {}  // POSIX streams never translate line ends

}  // namespace lw
