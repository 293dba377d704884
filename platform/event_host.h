// The platform's event host for a program without windows of its own (larkcheck): the
// mail transport, timers, clock and online test, and a loop that runs them.
#pragma once

#include <functional>
#include <memory>

#include "engine/host.h"

namespace lw {

class EventHost {
public:
    virtual ~EventHost() = default;
    virtual MailTransport& Transport() = 0;
    virtual TimerHost& Timers() = 0;
    virtual SystemClock& Clock() = 0;
    virtual Connectivity& Online() = 0;
    // Where timer ticks go.
    virtual void SetTickHandler(std::function<void(int id)> handler) = 0;
    // Runs the events until `done` holds.
    virtual void RunUntil(const std::function<bool()>& done) = 0;
};

// The host of this platform; nullptr when it cannot start (sockets unavailable).
std::unique_ptr<EventHost> CreateEventHost();

// Makes standard output carry bytes unchanged (no line-end translation).
void PrepareBinaryStdout();

}  // namespace lw
