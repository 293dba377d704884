// The blocking connection of the version check. Every wait ends after the transport's
// time-out, so a dead server holds the window up for a few seconds at most.
#pragma once

#include <memory>
#include <string_view>

namespace lw {

class VersionTransport {
public:
    virtual ~VersionTransport() = default;
    // 0 when connected; -1 when the name does not resolve, the peer refuses or is silent.
    virtual int Connect(std::string_view host, int port) = 0;
    // 0 when every byte went out, -1 otherwise.
    virtual int Send(std::string_view bytes) = 0;
    // The number of bytes read (1 to size), 0 when the peer has closed, -1 on an error or time-out.
    virtual int Receive(char* buffer, int size) = 0;
    // Shuts the sending direction down and closes; harmless when not connected.
    virtual void Close() = 0;
};

// Short enough that a start-up without network goes on quickly, long enough for a slow server.
inline constexpr int kVersionTimeoutMs = 5000;
// The whole reply, however slowly it trickles in, within this many milliseconds of the connect.
inline constexpr int kVersionReplyBudgetMs = 10000;

// The transport of the current platform, waiting at most `timeoutMs` for each step.
std::unique_ptr<VersionTransport> MakeVersionTransport(int timeoutMs = kVersionTimeoutMs, int budgetMs = kVersionReplyBudgetMs);

}  // namespace lw
