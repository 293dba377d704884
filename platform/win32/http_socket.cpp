/*
 * Gives the version check a TCP connection on Windows that is bounded by a time-out. Resolve
 * returns an address literal at once; for a name it runs GetAddrInfoW on a detached thread and
 * waits on an event for at most timeoutMs. Connect tries each address in turn through ConnectTo,
 * which connects without blocking and then switches the socket back to blocking with per-call send
 * and receive time-outs. ConnectTo also starts a reply deadline of budgetMs, which every later
 * Receive measures against.
 */
#include "platform/win32/http_socket.h"

#include <ws2tcpip.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "text/encoding.h"

namespace lw {
namespace {

struct Address {
    sockaddr_storage bytes;
    int length;
    int family;
};

std::vector<Address> CopyAddresses(const ADDRINFOW* found) {
    std::vector<Address> out;
    for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
        Address one{};
        // An entry larger than sockaddr_storage is skipped rather than truncated.
        if (a->ai_addrlen > sizeof one.bytes) continue;
        memcpy(&one.bytes, a->ai_addr, a->ai_addrlen);
        one.length = static_cast<int>(a->ai_addrlen);
        one.family = a->ai_family;
        out.push_back(one);
    }
    return out;
}

std::vector<Address> LookUp(const std::wstring& name, const std::wstring& service, int flags) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    ADDRINFOW* found = nullptr;
    // A failed lookup gives an empty list, so Connect returns -1.
    if (GetAddrInfoW(name.c_str(), service.c_str(), &hints, &found) != 0) return {};
    std::vector<Address> out = CopyAddresses(found);
    FreeAddrInfoW(found);
    return out;
}

// A name lookup that may outlast its caller: the thread keeps the state alive until it ends.
struct Lookup {
    // Manual-reset and initially unsignalled; it is null if creation failed, which Resolve checks.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<Address> addresses;
    ~Lookup() {
        if (done != nullptr) CloseHandle(done);
    }
};

// The resolver may wait far longer than we may when no name server answers.
std::vector<Address> Resolve(const std::wstring& name, const std::wstring& service, int timeoutMs) {
    // The AI_NUMERICHOST pass needs no name server, so literals skip the thread.
    std::vector<Address> numeric = LookUp(name, service, AI_NUMERICHOST);
    if (!numeric.empty()) return numeric;
    auto state = std::make_shared<Lookup>();
    if (state->done == nullptr) return {};
    // The lambda owns a shared_ptr and copies of both strings, so after a time-out the thread
    // still writes into live state. Its own WSAStartup keeps Winsock's reference count up even if
    // the socket object has been destroyed meanwhile.
    std::thread([state, name, service] {
        WSADATA data;
        const bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        state->addresses = LookUp(name, service, 0);
        if (started) WSACleanup();
        SetEvent(state->done);
    }).detach();
    if (WaitForSingleObject(state->done, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return {};
    // This is read only after the event is set, when the thread has finished writing.
    return state->addresses;
}

}  // namespace

Win32HttpSocket::Win32HttpSocket(int timeoutMs, int budgetMs) : timeoutMs_(timeoutMs), budgetMs_(budgetMs) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Win32HttpSocket::~Win32HttpSocket() {
    Close();
    if (started_) WSACleanup();
}

int Win32HttpSocket::Connect(std::string_view host, int port) {
    Close();
    // The port travels as a decimal string, matching AI_NUMERICSERV.
    const std::vector<Address> addresses = Resolve(Cp932ToUtf16(host), std::to_wstring(port), timeoutMs_);
    for (const Address& a : addresses)
        if (ConnectTo(reinterpret_cast<const sockaddr*>(&a.bytes), a.length, a.family) == 0) return 0;
    return -1;
}

int Win32HttpSocket::ConnectTo(const sockaddr* address, int addressLength, int family) {
    const SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return -1;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // A pending connect reports WSAEWOULDBLOCK. It counts as connected only when select marks the
    // socket writable and SO_ERROR is zero.
    bool connected = connect(s, address, addressLength) == 0;
    if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        // For example, 2500 ms becomes {2 s, 500000 us}.
        timeval limit{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
        int error = 0;
        int length = sizeof error;
        connected = select(0, nullptr, &writable, &failed, &limit) == 1 && FD_ISSET(s, &writable) &&
                    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
    }
    if (!connected) {
        closesocket(s);
        return -1;
    }
    nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // In blocking mode, these option values are in milliseconds as a DWORD.
    const DWORD limit = static_cast<DWORD>(timeoutMs_);
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    socket_ = s;
    // The budget runs from the connect, so it covers every Receive together.
    deadline_ = GetTickCount64() + static_cast<ULONGLONG>(budgetMs_);
    return 0;
}

int Win32HttpSocket::Send(std::string_view bytes) {
    if (socket_ == INVALID_SOCKET) return -1;
    while (!bytes.empty()) {
        const int n = send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
        // A return of zero or an error fails the whole send; partial sends loop on the remainder.
        if (n <= 0) return -1;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int Win32HttpSocket::Receive(char* buffer, int size) {
    if (socket_ == INVALID_SOCKET) return -1;
    // Each read waits at most the step time-out, and all of them together at most the budget.
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline_) return -1;
    const ULONGLONG left = deadline_ - now;
    // For example, with 800 ms left and timeoutMs 5000, the wait is 800 ms.
    const ULONGLONG wait = left < static_cast<ULONGLONG>(timeoutMs_) ? left : static_cast<ULONGLONG>(timeoutMs_);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval limit{static_cast<long>(wait / 1000), static_cast<long>((wait % 1000) * 1000)};
    // A time-out (0) or a select error both give -1.
    if (select(0, &readable, nullptr, nullptr, &limit) != 1) return -1;
    const int n = recv(socket_, buffer, size, 0);
    // A result of 0 means the peer closed the connection.
    return n < 0 ? -1 : n;
}

void Win32HttpSocket::Close() {
    if (socket_ == INVALID_SOCKET) return;
    shutdown(socket_, SD_SEND);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

std::unique_ptr<VersionTransport> MakeVersionTransport(int timeoutMs, int budgetMs) {
    return std::make_unique<Win32HttpSocket>(timeoutMs, budgetMs);
}

}  // namespace lw
