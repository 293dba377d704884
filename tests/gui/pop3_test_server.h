// A small POP3 server on 127.0.0.1 for the GUI tests: it serves one mailbox to every
// connection until QUIT, answering USER, PASS, STAT, UIDL, TOP, DELE, QUIT and CAPA (which
// announces PIPELINING). With a password set, PASS with any other refuses the login.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lw::gui {

class Pop3TestServer {
public:
    // Each message is its header lines joined with CR LF (no terminating dot line).
    // `lowestPort` 0: any free port; else the first free one from it up to 10000.
    explicit Pop3TestServer(std::vector<std::string> messages, std::string password = {}, int lowestPort = 0);
    ~Pop3TestServer();
    int port() const { return port_; }
    std::vector<std::string> Commands();  // every command received, CR LF removed

private:
    void Serve();
    void Session(SOCKET s);

    std::vector<std::string> messages_;
    std::string password_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> commands_;
};

}  // namespace lw::gui
