// The POSIX host's event loop: poll() over watched descriptors plus repeating millisecond
// timers, all on one thread. Handlers may watch, unwatch, set and kill timers, and run the loop
// again (nested) before they return.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/host.h"

namespace lw {

class EventLoop : public TimerHost {
public:
    using TickHandler = std::function<void(int id)>;
    using FdHandler = std::function<void(short revents)>;

    EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Where timer ticks go (the engine's OnTimer).
    void SetTickHandler(TickHandler handler);
    // A timer repeats every `periodMs` until killed; setting a running timer restarts its period.
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;

    // Calls `handler` with the poll() revents whenever `fd` is ready for `events`; replaces an
    // earlier watch of the same descriptor. POLLERR and POLLHUP are reported whatever `events`.
    void WatchFd(int fd, short events, FdHandler handler);
    // Also drops what Signal() left for it.
    void UnwatchFd(int fd);
    // Reports `events` to the watch of `fd` at the next turn of the loop, as if poll() had found
    // them, whatever the descriptor's state: for bytes a socket layer holds outside the kernel.
    // Kept until the watch asks for them.
    void Signal(int fd, short events);

    // Runs until `done` holds (true), or Quit() or `timeoutMs` (-1: no bound) ends it (false).
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = -1);
    // Runs until Quit().
    void Run();
    // Ends every running level of the loop.
    void Quit();

private:
    // Milliseconds of a monotonic clock. (<chrono> cannot be used: its C++20 part holds a
    // literal that has no CP932 form.)
    using Millis = std::int64_t;
    static Millis NowMs();
    struct Timer {
        Millis period;
        Millis due;
    };
    struct Watch {
        int fd;
        short events;
        FdHandler handler;
    };

    // One poll() of at most `maxWait` ms (-1: no bound) and the handlers of what it found.
    void RunOnce(Millis maxWait);
    // Takes the signalled events that `watch` asks for.
    short TakeSignals(const Watch& watch);
    void FireDueTimers();

    TickHandler tickHandler_;
    std::map<int, Timer> timers_;
    std::map<int, std::shared_ptr<Watch>> watches_;
    std::map<int, short> signals_;  // by descriptor
    int depth_ = 0;
    bool quit_ = false;
};

}  // namespace lw
