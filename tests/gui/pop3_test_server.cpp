/*
 * Runs a loopback POP3 responder on its own thread. The constructor binds and listens, then starts
 * Serve, which accepts one connection at a time and hands it to Session until QUIT, the client
 * closing, or stop. Each command line is appended under `lock_`, so Commands can copy the list
 * from the test's thread while a session runs. The destructor sets `stop_`, closes the listener
 * and joins, so a session still in progress must end before it returns.
 */
#include "pop3_test_server.h"

#include <ws2tcpip.h>

namespace lw::gui {

Pop3TestServer::Pop3TestServer(std::vector<std::string> messages, std::string password, int lowestPort)
    : messages_(std::move(messages)), password_(std::move(password)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof a;
    // With `lowestPort` 0 the loop runs once with port 0, and the system picks a free port.
    // Otherwise it tries each port up to 10000 and stops at the first successful bind.
    for (int port = lowestPort; port <= (lowestPort == 0 ? 0 : 10000); ++port) {
        a.sin_port = htons(static_cast<u_short>(port));
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
    }
    listen(listener_, 4);
    // Reads back the port actually bound, which is the only way to learn it after binding port 0.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

Pop3TestServer::~Pop3TestServer() {
    stop_ = true;
    closesocket(listener_);
    if (thread_.joinable()) thread_.join();
    WSACleanup();
}

std::vector<std::string> Pop3TestServer::Commands() {
    std::lock_guard<std::mutex> guard(lock_);
    return commands_;
}

void Pop3TestServer::Serve() {
    while (!stop_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener_, &readable);
        timeval tv{0, 100000};
        // The 100 ms timeout lets the loop see `stop_` even when no client connects.
        if (select(0, &readable, nullptr, nullptr, &tv) != 1) continue;
        SOCKET s = accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) continue;
        Session(s);
        closesocket(s);
    }
}

void Pop3TestServer::Session(SOCKET s) {
    auto send_all = [s](const std::string& text) { send(s, text.data(), static_cast<int>(text.size()), 0); };
    send_all("+OK test server\r\n");
    std::string pending;
    char buffer[512];
    while (!stop_) {
        std::size_t eol;
        // Bytes accumulate until a CR LF appears. Each pass takes one line, so split commands and
        // several pipelined commands in one read both work.
        while ((eol = pending.find("\r\n")) == std::string::npos) {
            int n = recv(s, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        std::string command = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        {
            std::lock_guard<std::mutex> guard(lock_);
            commands_.push_back(command);
        }
        // rfind at position 0 is a prefix test.
        if (command.rfind("STAT", 0) == 0) {
            send_all("+OK " + std::to_string(messages_.size()) + " 1000\r\n");
        } else if (command.rfind("UIDL", 0) == 0) {
            std::string listing = "+OK\r\n";
            for (std::size_t i = 0; i < messages_.size(); ++i)
                listing += std::to_string(i + 1) + " uid-" + std::to_string(i + 1) + "\r\n";
            send_all(listing + ".\r\n");
        } else if (command.rfind("TOP ", 0) == 0) {
            // A non-numeric argument gives 0, which falls to -ERR.
            std::size_t n = static_cast<std::size_t>(std::atoi(command.c_str() + 4));
            if (n >= 1 && n <= messages_.size())
                send_all("+OK\r\n" + messages_[n - 1] + "\r\n\r\n.\r\n");
            else
                send_all("-ERR no such message\r\n");
        } else if (command.rfind("PASS ", 0) == 0 && !password_.empty() && command.substr(5) != password_) {
            send_all("-ERR [AUTH] Authentication failed.\r\n");
        } else if (command == "CAPA") {
            send_all("+OK\r\nUIDL\r\nTOP\r\nPIPELINING\r\n.\r\n");
        } else if (command.rfind("QUIT", 0) == 0) {
            send_all("+OK bye\r\n");
            return;
        } else {
            // USER, DELE and any unknown command get a bare +OK.
            send_all("+OK\r\n");
        }
    }
}

}  // namespace lw::gui
