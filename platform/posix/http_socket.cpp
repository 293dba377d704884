/*
 * Implements the blocking transport the version check uses over a plain TCP socket. Connect
 * resolves the host and tries each address in turn through ConnectTo. ConnectTo connects in
 * non-blocking mode so that poll() can bound the wait by the step time-out, then restores blocking
 * mode and sets kernel send and receive time-outs of the same length. A successful connect also
 * starts the reply budget by setting deadlineMs_. Every Receive then waits at most the smaller of
 * the step time-out and what remains of that budget. Close shuts the socket down and sets fd_ back
 * to -1, which Send and Receive check first.
 */
#include "platform/posix/http_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace lw {

namespace {
// Uses the monotonic clock so that the budget is unaffected by changes to the wall clock; for
// example, 5 s and 250,000,000 ns give 5250.
long long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

PosixHttpSocket::PosixHttpSocket(int timeoutMs, int budgetMs) : timeoutMs_(timeoutMs), budgetMs_(budgetMs) {}

PosixHttpSocket::~PosixHttpSocket() { Close(); }

int PosixHttpSocket::Connect(std::string_view host, int port) {
    // Drops any earlier connection first, so a second Connect never leaves a descriptor open.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string name(host);
    if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) return -1;
    int result = -1;
    // Stops at the first address that connects (result 0); if every address fails, the -1 of the
    // last one is returned.
    for (const addrinfo* a = found; a != nullptr && result != 0; a = a->ai_next)
        result = ConnectTo(a->ai_addr, a->ai_addrlen, a->ai_family);
    freeaddrinfo(found);
    return result;
}

int PosixHttpSocket::ConnectTo(const void* address, unsigned addressLength, int family) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL);
    // The socket is non-blocking only for the connect, so that its wait can be bounded by poll();
    // the saved flags are restored once it has connected.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (connect(fd, static_cast<const sockaddr*>(address), addressLength) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do ready = poll(&p, 1, timeoutMs_);
            while (ready < 0 && errno == EINTR);
            socklen_t length = sizeof error;
            // A poll() that times out or fails counts as ETIMEDOUT; otherwise SO_ERROR gives the
            // connect's own outcome, which is 0 on success.
            if (ready != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = ETIMEDOUT;
        }
    }
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, flags);
    // Splits milliseconds into seconds and microseconds: 2500 ms gives {2, 500000}.
    timeval limit{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    fd_ = fd;
    deadlineMs_ = NowMs() + budgetMs_;
    return 0;
}

int PosixHttpSocket::Send(std::string_view bytes) {
    if (fd_ < 0) return -1;
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A send that accepts no bytes counts as a failure, so the loop cannot spin without
        // progress.
        if (n <= 0) return -1;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int PosixHttpSocket::Receive(char* buffer, int size) {
    if (fd_ < 0) return -1;
    // Each read waits at most the step time-out, and all of them together at most the budget.
    const long long left = deadlineMs_ - NowMs();
    // Once the budget is spent, every further read fails at once without polling.
    if (left <= 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do ready = poll(&p, 1, static_cast<int>(left < timeoutMs_ ? left : timeoutMs_));
    while (ready < 0 && errno == EINTR);
    if (ready != 1) return -1;
    ssize_t n;
    do n = ::recv(fd_, buffer, static_cast<std::size_t>(size), 0);
    while (n < 0 && errno == EINTR);
    // A return of 0 means the peer closed the connection.
    return n < 0 ? -1 : static_cast<int>(n);
}

void PosixHttpSocket::Close() {
    if (fd_ < 0) return;
    shutdown(fd_, SHUT_WR);
    ::close(fd_);
    fd_ = -1;
}

std::unique_ptr<VersionTransport> MakeVersionTransport(int timeoutMs, int budgetMs) {
    return std::make_unique<PosixHttpSocket>(timeoutMs, budgetMs);
}

}  // namespace lw
