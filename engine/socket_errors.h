#pragma once

#include <string>

namespace lw {

// Error numbers in Windows Sockets numbering, as the transports report them.
enum SocketError : int {
    kWsaNoError = 0,
    kWsaEInval = 10022,
    kWsaEWouldBlock = 10035,
    kWsaEConnRefused = 10061,
    kWsaETimedOut = 10060,
};

// 0 when `code` is not a real error (0 or 10035); otherwise 1 and the text for it.
int GetSocketErrorText(int code, std::string& text);

}  // namespace lw
