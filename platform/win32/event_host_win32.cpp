/*
 * Puts the Windows host behind the platform-neutral EventHost. One Win32Host provides the timers,
 * clock and online test and runs the loop, and a CMailSocket built on that same host is the
 * transport.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>

#include "platform/event_host.h"
#include "platform/win32/mail_socket.h"
#include "platform/win32/win32_host.h"

namespace lw {
namespace {

class Win32EventHost : public EventHost {
public:
    bool Ready() const { return host_.Window() != nullptr; }
    MailTransport& Transport() override { return socket_; }
    TimerHost& Timers() override { return host_; }
    SystemClock& Clock() override { return host_; }
    Connectivity& Online() override { return host_; }
    void SetTickHandler(std::function<void(int)> handler) override { host_.SetTickHandler(std::move(handler)); }
    void RunUntil(const std::function<bool()>& done) override { host_.RunUntil(done); }

private:
    Win32Host host_;
    // Declared after host_, so it is built from an already constructed host_ and destroyed before
    // it.
    CMailSocket socket_{host_};
};

}  // namespace

std::unique_ptr<EventHost> CreateEventHost() {
    auto host = std::make_unique<Win32EventHost>();
    // Without a window the host cannot run, so creation yields nullptr.
    if (!host->Ready()) return nullptr;
    return host;
}

void PrepareBinaryStdout() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace lw
