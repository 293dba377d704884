#include "platform/posix/event_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace lw {

EventLoop::Millis EventLoop::NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void EventLoop::SetTickHandler(TickHandler handler) { tickHandler_ = std::move(handler); }

void EventLoop::SetTimer(int id, int periodMs) {
    const Millis period = std::max(periodMs, 1);
    timers_[id] = Timer{period, NowMs() + period};
}

void EventLoop::KillTimer(int id) { timers_.erase(id); }

void EventLoop::WatchFd(int fd, short events, FdHandler handler) {
    watches_[fd] = std::make_shared<Watch>(Watch{fd, events, std::move(handler)});
}

void EventLoop::UnwatchFd(int fd) {
    watches_.erase(fd);
    signals_.erase(fd);
}

void EventLoop::Signal(int fd, short events) { signals_[fd] |= events; }

short EventLoop::TakeSignals(const Watch& watch) {
    auto it = signals_.find(watch.fd);
    if (it == signals_.end()) return 0;
    const short taken = static_cast<short>(it->second & watch.events);
    it->second = static_cast<short>(it->second & ~taken);
    if (it->second == 0) signals_.erase(it);
    return taken;
}

bool EventLoop::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    if (depth_ == 0) quit_ = false;
    ++depth_;
    const bool bounded = timeoutMs >= 0;
    const Millis deadline = NowMs() + timeoutMs;
    bool result = false;
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        if (quit_) break;
        Millis maxWait = -1;
        if (bounded) {
            const Millis now = NowMs();
            if (now >= deadline) break;
            maxWait = deadline - now;
        }
        RunOnce(maxWait);
    }
    --depth_;
    return result;
}

void EventLoop::Run() {
    RunUntil([] { return false; });
}

void EventLoop::Quit() { quit_ = true; }

void EventLoop::RunOnce(Millis maxWait) {
    Millis wait = maxWait;
    if (!timers_.empty()) {
        Millis next = INT64_MAX;
        for (const auto& [id, timer] : timers_) next = std::min(next, timer.due);
        const Millis untilNext = std::max<Millis>(next - NowMs(), 0);
        wait = wait < 0 ? untilNext : std::min(wait, untilNext);
    }
    for (const auto& [fd, events] : signals_) {
        auto it = watches_.find(fd);
        if (it != watches_.end() && (it->second->events & events) != 0) wait = 0;
    }
    const int waitMs = static_cast<int>(std::min<Millis>(wait, INT_MAX));

    // The watches as they were when poll() started: a handler may replace or remove any of them,
    // and a descriptor number may come back for another socket, so each result is checked
    // against the watch it was polled for.
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Watch>> polled;
    fds.reserve(watches_.size());
    polled.reserve(watches_.size());
    for (const auto& [fd, watch] : watches_) {
        fds.push_back(pollfd{fd, watch->events, 0});
        polled.push_back(watch);
    }
    if (poll(fds.data(), fds.size(), waitMs) < 0) {
        for (pollfd& p : fds) p.revents = 0;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        auto it = watches_.find(fds[i].fd);
        if (it == watches_.end() || it->second != polled[i]) continue;
        if (fds[i].revents & POLLNVAL) {
            // Closed without being unwatched: drop it rather than spin on it.
            UnwatchFd(fds[i].fd);
            continue;
        }
        const short revents = static_cast<short>(fds[i].revents | TakeSignals(*polled[i]));
        if (revents == 0) continue;
        // `polled` keeps the handler alive even if it unwatches itself.
        polled[i]->handler(revents);
    }
    FireDueTimers();
}

void EventLoop::FireDueTimers() {
    const Millis now = NowMs();
    std::vector<std::pair<Millis, int>> due;
    for (const auto& [id, timer] : timers_)
        if (timer.due <= now) due.emplace_back(timer.due, id);
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        // An earlier tick's handler may have killed or restarted this timer.
        auto it = timers_.find(id);
        if (it == timers_.end() || it->second.due != when) continue;
        Timer& timer = it->second;
        // Like a window timer: a late tick is not made up for by a burst of ticks.
        timer.due += timer.period;
        if (timer.due <= now) timer.due = now + timer.period;
        // A copy: the handler may replace itself.
        if (TickHandler handler = tickHandler_) handler(id);
    }
}

}  // namespace lw
