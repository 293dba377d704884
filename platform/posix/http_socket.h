// The version check's blocking socket on POSIX systems: a connect bounded by poll(), then
// reads and writes bounded by the socket's own time-outs.
#pragma once

#include <string_view>

#include "version/version_transport.h"

namespace lw {

class PosixHttpSocket : public VersionTransport {
public:
    PosixHttpSocket(int timeoutMs, int budgetMs);
    ~PosixHttpSocket() override;
    PosixHttpSocket(const PosixHttpSocket&) = delete;
    PosixHttpSocket& operator=(const PosixHttpSocket&) = delete;

    int Connect(std::string_view host, int port) override;
    int Send(std::string_view bytes) override;
    int Receive(char* buffer, int size) override;
    void Close() override;

private:
    int ConnectTo(const void* address, unsigned addressLength, int family);

    int timeoutMs_;
    int budgetMs_;
    int fd_ = -1;
    long long deadlineMs_ = 0;  // of the reply, on the monotonic clock
};

}  // namespace lw
