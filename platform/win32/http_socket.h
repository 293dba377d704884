// The version check's blocking socket on Windows: the name looked up and the connection made
// within the time-out, then a blocking socket whose reads and writes end after it.
#pragma once

#include <winsock2.h>

#include <string_view>

#include "version/version_transport.h"

namespace lw {

class Win32HttpSocket : public VersionTransport {
public:
    Win32HttpSocket(int timeoutMs, int budgetMs);
    ~Win32HttpSocket() override;
    Win32HttpSocket(const Win32HttpSocket&) = delete;
    Win32HttpSocket& operator=(const Win32HttpSocket&) = delete;

    int Connect(std::string_view host, int port) override;
    int Send(std::string_view bytes) override;
    int Receive(char* buffer, int size) override;
    void Close() override;

private:
    int ConnectTo(const sockaddr* address, int addressLength, int family);

    int timeoutMs_;
    int budgetMs_;
    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    ULONGLONG deadline_ = 0;  // of the reply, in GetTickCount64 milliseconds
};

}  // namespace lw
