// The Win32 socket layer: a socket whose network events arrive as the host window's socket
// message (WSAAsyncSelect); its waits pump the thread's messages, so timers keep ticking.
#pragma once

#include <winsock2.h>

#include <string_view>

#include "platform/mail_stream.h"
#include "platform/win32/win32_host.h"

namespace lw {

class Win32Socket : public StreamSocket, private SocketMessageTarget {
public:
    explicit Win32Socket(Win32Host& host);
    ~Win32Socket() override;
    Win32Socket(const Win32Socket&) = delete;
    Win32Socket& operator=(const Win32Socket&) = delete;

    void SetEvents(SocketEvents* events) override;
    int Open(std::string_view host, int port, OpenStage& stage) override;
    int SendAll(std::string_view bytes) override;
    int Receive(char* buffer, int size, int& error) override;
    void StopReading() override;
    void Close() override;

private:
    void OnSocketMessage(WPARAM socket, LPARAM event) override;
    // Creates a socket for one resolved address and connects it; 0 or an error number.
    int Connect(const sockaddr* address, int addressLength, int family, OpenStage& stage);
    // Pumps messages until `ready` holds. 0, kWsaEIntr when Close() ran meanwhile, or kWsaETimedOut.
    template <class Ready>
    int Wait(Ready ready, int timeoutMs);
    // One recv() as Receive() reports it, past the hold.
    int ReceiveNow(char* buffer, int size, int& error);
    // Asks for an OnSocketMessage(FD_READ) from the host's loop.
    void PostRead();
    // Whether the close event was in fact a reset by the peer.
    bool ResetByPeer() const;
    // Hands on the read and close events that came during a wait.
    void ResumeEvents();

    Win32Host& host_;
    SocketEvents* events_ = nullptr;
    SOCKET socket_ = INVALID_SOCKET;
    unsigned generation_ = 0;  // changes with every close
    bool waiting_ = false;
    bool holding_ = false;  // the wait is a send's: what comes goes into hold_
    ReceiveHold hold_;
    bool connectDone_ = false;
    int connectError_ = 0;
    bool writable_ = false;
    bool readPending_ = false;
    bool closePending_ = false;
    int closeError_ = 0;
};

// The engine's transport on Windows: one object for the life of the main frame, connected
// again for every account.
class CMailSocket : public MailStream {
public:
    explicit CMailSocket(Win32Host& host);
};

}  // namespace lw
