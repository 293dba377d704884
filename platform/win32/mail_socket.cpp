#include "platform/win32/mail_socket.h"

#include <mstcpip.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine/socket_errors.h"
#include "text/encoding.h"

namespace lw {
namespace {

// Read, write, out-of-band, accept, connect and close.
constexpr long kAllNetworkEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
static_assert(kAllNetworkEvents == 63);

#ifndef SIO_TCP_SET_ACK_FREQUENCY
#define SIO_TCP_SET_ACK_FREQUENCY _WSAIOW(IOC_VENDOR, 23)
#endif

// Servers that write a reply in two pieces without TCP_NODELAY hold the second until our
// delayed ACK of the first: in a lock-step dialogue that costs every reply the ACK delay.
// Windows 8 and later ACK every segment when asked; a refusal changes nothing else.
void AckEverySegment(SOCKET s) {
    BYTE segmentsPerAck = 1;  // the whole parameter block
    DWORD returned = 0;
    WSAIoctl(s, SIO_TCP_SET_ACK_FREQUENCY, &segmentsPerAck, sizeof segmentsPerAck, nullptr, 0, &returned, nullptr,
             nullptr);
}

}  // namespace

Win32Socket::Win32Socket(Win32Host& host) : host_(host) { host_.AttachSocket(this); }

Win32Socket::~Win32Socket() {
    Close();
    host_.DetachSocket(this);
}

void Win32Socket::SetEvents(SocketEvents* events) { events_ = events; }

int Win32Socket::Open(std::string_view host, int port, OpenStage& stage) {
    Close();
    const std::string name(host);
    sockaddr_in dotted{};
    dotted.sin_family = AF_INET;
    dotted.sin_port = htons(static_cast<u_short>(port));
    dotted.sin_addr.s_addr = inet_addr(name.c_str());
    if (dotted.sin_addr.s_addr != INADDR_NONE)
        return Connect(reinterpret_cast<const sockaddr*>(&dotted), sizeof dotted, AF_INET, stage);

    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    ADDRINFOW* found = nullptr;
    const std::wstring service = std::to_wstring(port);
    if (GetAddrInfoW(Cp932ToUtf16(host).c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        stage = OpenStage::kResolve;
        return kWsaEInval;
    }
    std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> list(found, &FreeAddrInfoW);
    // Each address in turn: "localhost" may name ::1 first while the server listens on 127.0.0.1.
    int error = kWsaEInval;
    for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
        error = Connect(a->ai_addr, static_cast<int>(a->ai_addrlen), a->ai_family, stage);
        if (error == 0 || error == kWsaEIntr) break;
    }
    return error;
}

int Win32Socket::Connect(const sockaddr* address, int addressLength, int family, OpenStage& stage) {
    stage = OpenStage::kCreate;
    const SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return WSAGetLastError();
    socket_ = s;
    connectDone_ = false;
    // Also makes the socket non-blocking.
    if (WSAAsyncSelect(s, host_.Window(), Win32Host::kSocketMessage, kAllNetworkEvents) != 0) {
        const int error = WSAGetLastError();
        Close();
        return error;
    }
    stage = OpenStage::kConnect;
    int error = 0;
    if (connect(s, address, addressLength) != 0) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            error = Wait([this] { return connectDone_; }, kConnectWaitMs);
            if (error == kWsaEIntr) return error;  // closed meanwhile: socket_ is no longer ours
            if (error == 0) error = connectError_;
        }
    }
    if (error != 0) {
        Close();
        return error;
    }
    AckEverySegment(s);
    writable_ = true;
    return 0;
}

int Win32Socket::SendAll(std::string_view bytes) {
    if (socket_ == INVALID_SOCKET) return kWsaENotConn;
    while (!bytes.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int n = send(socket_, bytes.data(), chunk, 0);
        if (n != SOCKET_ERROR) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return error;
        // FD_WRITE comes when there is room again.
        writable_ = false;
        holding_ = true;
        if (const int waited = Wait([this] { return writable_ || closePending_; }, kSendWaitMs); waited != 0)
            return waited;
        if (!writable_) return closeError_ != 0 ? closeError_ : static_cast<int>(WSAESHUTDOWN);
    }
    return 0;
}

int Win32Socket::Receive(char* buffer, int size, int& error) {
    if (socket_ == INVALID_SOCKET) {
        error = kWsaENotConn;
        return -1;
    }
    if (hold_.Pending()) {
        // Taking from the hold calls no recv(), which is what brings FD_READ again: ask for it,
        // for the rest of the hold or for what the system has received since.
        const int n = hold_.Take(buffer, size, error);
        PostRead();
        return n;
    }
    return ReceiveNow(buffer, size, error);
}

int Win32Socket::ReceiveNow(char* buffer, int size, int& error) {
    const int n = recv(socket_, buffer, size, 0);
    if (n == SOCKET_ERROR) {
        error = WSAGetLastError();
        return -1;
    }
    return n;
}

// FD_READ comes again only after the next recv(), so nothing is left to switch off.
void Win32Socket::StopReading() {}

void Win32Socket::Close() {
    ++generation_;
    if (socket_ == INVALID_SOCKET) return;
    const SOCKET s = socket_;
    socket_ = INVALID_SOCKET;
    waiting_ = holding_ = writable_ = readPending_ = closePending_ = false;
    hold_.Clear();
    WSAAsyncSelect(s, host_.Window(), 0, 0);
    shutdown(s, SD_SEND);
    closesocket(s);
    // Notifications of the closed socket may still be queued, and a new socket may get the same
    // handle value: drop them, keeping those of other sockets in their order.
    std::vector<MSG> others;
    MSG msg;
    while (PeekMessageW(&msg, host_.Window(), Win32Host::kSocketMessage, Win32Host::kSocketMessage, PM_REMOVE))
        if (static_cast<SOCKET>(msg.wParam) != s) others.push_back(msg);
    for (const MSG& m : others) PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
}

template <class Ready>
int Win32Socket::Wait(Ready ready, int timeoutMs) {
    const unsigned mine = generation_;
    waiting_ = true;
    const bool done = host_.RunUntil([&] { return generation_ != mine || ready(); }, timeoutMs);
    if (generation_ != mine) return kWsaEIntr;
    waiting_ = holding_ = false;
    ResumeEvents();
    return done ? 0 : kWsaETimedOut;
}

void Win32Socket::PostRead() {
    PostMessageW(host_.Window(), Win32Host::kSocketMessage, static_cast<WPARAM>(socket_),
                 WSAMAKESELECTREPLY(FD_READ, 0));
}

void Win32Socket::ResumeEvents() {
    if (readPending_ || hold_.Pending()) PostRead();
    if (closePending_)
        PostMessageW(host_.Window(), Win32Host::kSocketMessage, static_cast<WPARAM>(socket_),
                     WSAMAKESELECTREPLY(FD_CLOSE, closeError_));
    readPending_ = closePending_ = false;
}

void Win32Socket::OnSocketMessage(WPARAM socket, LPARAM event) {
    if (socket_ == INVALID_SOCKET || static_cast<SOCKET>(socket) != socket_) return;
    const int error = WSAGETSELECTERROR(event);
    switch (WSAGETSELECTEVENT(event)) {
        case FD_CONNECT:
            connectDone_ = true;
            connectError_ = error;
            break;
        case FD_WRITE:
            writable_ = true;
            break;
        case FD_READ:
            // The layer above is never entered from inside its own SendAll(); a send's wait
            // reads into the hold until that is full.
            if (!waiting_) {
                if (events_ != nullptr) events_->OnSocketReadable();
            } else if (holding_ && !hold_.Full()) {
                hold_.Fill([this](char* buffer, int size, int& error) { return ReceiveNow(buffer, size, error); });
            } else {
                readPending_ = true;
            }
            break;
        case FD_CLOSE: {
            const int closeError = error == 0 && ResetByPeer() ? static_cast<int>(WSAECONNRESET) : error;
            if (waiting_) {
                closePending_ = true;
                closeError_ = closeError;
            } else if (events_ != nullptr) {
                events_->OnSocketClosed(closeError);
            }
            break;
        }
        default:  // FD_OOB, FD_ACCEPT: nothing to do for a POP3 client
            break;
    }
}

bool Win32Socket::ResetByPeer() const {
    // Wine reports a reset as an orderly close (FD_CLOSE without an error, then recv() 0);
    // only a poll shows the error there, as it does on Windows.
    WSAPOLLFD poll{};
    poll.fd = socket_;
    poll.events = POLLRDNORM;
    return WSAPoll(&poll, 1, 0) == 1 && (poll.revents & POLLERR) != 0;
}

CMailSocket::CMailSocket(Win32Host& host) : MailStream(std::make_unique<Win32Socket>(host)) {}

}  // namespace lw
