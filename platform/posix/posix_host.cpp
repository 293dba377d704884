#include "platform/posix/posix_host.h"

#include <ctime>

namespace lw {

LocalTime PosixClock::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool PosixConnectivity::IsOnline() {
    // Always online: a test of routes or interfaces would call a machine with only loopback
    // offline, yet servers on 127.0.0.1 are what the tests and a local setup check. An account
    // on an unreachable server simply fails to connect and becomes a result row.
    return true;
}

}  // namespace lw
