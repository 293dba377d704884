#include "platform/posix/posix_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/socket_errors.h"
#include "text/encoding.h"

namespace lw {

int WsaErrorFromErrno(int err) {
    switch (err) {
        case 0: return 0;
        case EAGAIN: return kWsaEWouldBlock;
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK: return kWsaEWouldBlock;
#endif
        case EINPROGRESS: return kWsaEWouldBlock;
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return kWsaEInval;
        case EMFILE:
        case ENFILE: return 10024;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EDESTADDRREQ: return 10039;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case ENOPROTOOPT: return 10042;
        case EPROTONOSUPPORT: return 10043;
        case ESOCKTNOSUPPORT: return 10044;
        case EOPNOTSUPP: return 10045;
        case EPFNOSUPPORT: return 10046;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ENETRESET: return 10052;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case ENOBUFS:
        case ENOMEM: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return kWsaENotConn;
        // A send on a connection whose sending side is shut down.
        case EPIPE:
        case ESHUTDOWN: return 10058;
        case ETIMEDOUT: return kWsaETimedOut;
        case ECONNREFUSED: return kWsaEConnRefused;
        case ELOOP: return 10062;
        case ENAMETOOLONG: return 10063;
        case EHOSTDOWN: return 10064;
        case EHOSTUNREACH: return 10065;
        default: return 10000;  // the base of the numbering, no error of its own
    }
}

PosixSocket::PosixSocket(EventLoop& loop) : loop_(loop) {}

PosixSocket::~PosixSocket() { Close(); }

void PosixSocket::SetEvents(SocketEvents* events) { events_ = events; }

int PosixSocket::Open(std::string_view host, int port, OpenStage& stage) {
    Close();
    const std::string name(host);
    sockaddr_in dotted{};
    dotted.sin_family = AF_INET;
    dotted.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_aton(name.c_str(), &dotted.sin_addr) != 0)
        return Connect(&dotted, sizeof dotted, AF_INET, stage);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(Cp932ToUtf8(host).c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        stage = OpenStage::kResolve;
        return kWsaEInval;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
    // Each address in turn: "localhost" may name ::1 first while the server listens on 127.0.0.1.
    int error = kWsaEInval;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        error = Connect(a->ai_addr, a->ai_addrlen, a->ai_family, stage);
        if (error == 0 || error == kWsaEIntr) break;
    }
    return error;
}

int PosixSocket::Connect(const void* address, unsigned addressLength, int family, OpenStage& stage) {
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        stage = OpenStage::kCreate;
        return WsaErrorFromErrno(errno);
    }
    fd_ = fd;
    stage = OpenStage::kConnect;
    int error = 0;
    if (connect(fd, static_cast<const sockaddr*>(address), addressLength) != 0) {
        error = WsaErrorFromErrno(errno);
        if (error == kWsaEWouldBlock) {
            error = WaitWritable(kConnectWaitMs, false);
            if (error == kWsaEIntr) return error;  // closed meanwhile: fd_ is no longer ours
            if (error == 0) {
                int soError = 0;
                socklen_t length = sizeof soError;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) soError = errno;
                error = WsaErrorFromErrno(soError);
            }
        }
    }
    if (error != 0) {
        Close();
        return error;
    }
    RearmQuickAck();
    reading_ = true;
    UpdateWatch();
    return 0;
}

int PosixSocket::SendAll(std::string_view bytes) {
    if (fd_ < 0) return kWsaENotConn;
    while (!bytes.empty()) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) return WsaErrorFromErrno(err);
        if (const int waited = WaitWritable(kSendWaitMs, true); waited != 0) return waited;
    }
    return 0;
}

int PosixSocket::Receive(char* buffer, int size, int& error) {
    if (fd_ < 0) {
        error = kWsaENotConn;
        return -1;
    }
    if (hold_.Pending()) {
        const int n = hold_.Take(buffer, size, error);
        // The kernel may have nothing left to make poll() report the rest.
        if (hold_.Pending()) loop_.Signal(fd_, POLLIN);
        return n;
    }
    return ReceiveNow(buffer, size, error);
}

int PosixSocket::ReceiveNow(char* buffer, int size, int& error) {
    ssize_t n;
    do {
        n = recv(fd_, buffer, static_cast<std::size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = WsaErrorFromErrno(errno);
        return -1;
    }
    if (n > 0) RearmQuickAck();
    return static_cast<int>(n);
}

void PosixSocket::StopReading() {
    reading_ = false;
    UpdateWatch();
}

void PosixSocket::Close() {
    ++generation_;
    if (fd_ < 0) return;
    loop_.UnwatchFd(fd_);
    shutdown(fd_, SHUT_WR);
    close(fd_);
    fd_ = -1;
    reading_ = waiting_ = holding_ = writable_ = false;
    hold_.Clear();
}

int PosixSocket::WaitWritable(int timeoutMs, bool hold) {
    const unsigned mine = generation_;
    waiting_ = true;
    holding_ = hold;
    writable_ = false;
    UpdateWatch();
    const bool ready = loop_.RunUntil([&] { return generation_ != mine || writable_; }, timeoutMs);
    if (generation_ != mine) return kWsaEIntr;
    waiting_ = holding_ = false;
    UpdateWatch();
    // The held bytes are announced from the loop, once the send has returned.
    if (hold_.Pending()) loop_.Signal(fd_, POLLIN);
    return ready ? 0 : kWsaETimedOut;
}

void PosixSocket::UpdateWatch() {
    if (fd_ < 0) return;
    // The layer above is not entered while a send or connect waits, so it never runs inside its
    // own SendAll(); a send's wait reads into the hold until that is full.
    short events = 0;
    if (waiting_)
        events = static_cast<short>(POLLOUT | (holding_ && reading_ && !hold_.Full() ? POLLIN : 0));
    else if (reading_)
        events = POLLIN;
    if (events == 0) {
        // Even an empty watch reports a hang-up every time: watch nothing at all.
        loop_.UnwatchFd(fd_);
        return;
    }
    loop_.WatchFd(fd_, events, [this](short revents) { OnReady(revents); });
}

void PosixSocket::OnReady(short revents) {
    if (waiting_) {
        if (holding_ && reading_ && !hold_.Full() && (revents & (POLLIN | POLLERR | POLLHUP))) {
            hold_.Fill([this](char* buffer, int size, int& error) { return ReceiveNow(buffer, size, error); });
            if (hold_.Full()) UpdateWatch();
        }
        // An error or hang-up ends the wait too: the next send or SO_ERROR tells what happened.
        if (revents & (POLLOUT | POLLERR | POLLHUP)) writable_ = true;
        return;
    }
    if (reading_ && (revents & (POLLIN | POLLERR | POLLHUP)) && events_ != nullptr) events_->OnSocketReadable();
}

void PosixSocket::RearmQuickAck() {
#ifdef TCP_QUICKACK
    // Linux falls back to delayed ACKs after a while; a server that writes a reply's status line
    // and its body in separate segments would then wait for our ACK before every body.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
}

PosixMailSocket::PosixMailSocket(EventLoop& loop) : MailStream(std::make_unique<PosixSocket>(loop)) {}

}  // namespace lw
