// The mail transport in two layers: a per-platform socket layer that owns one stream socket
// (StreamSocket), and above it the byte stream the engine sees (MailStream). A TLS layer can
// later sit between them as another StreamSocket wrapping the platform one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/host.h"

namespace lw {

// Bounds of the waits inside the socket layer; the host keeps running (timers tick) meanwhile.
// The connect bound is longer than the shortest reply time-out (30 s), which ends a connect that
// never completes on the engine's own terms.
constexpr int kConnectWaitMs = 75000;
constexpr int kSendWaitMs = 60000;

// Error numbers the socket layers report besides those of engine/socket_errors.h.
constexpr int kWsaEIntr = 10004;  // the wait was ended by a Close() from a handler
constexpr int kWsaENotConn = 10057;

// Where an attempt to open a connection failed.
enum class OpenStage { kResolve, kCreate, kConnect };

// What the socket layer tells the layer above. Calls arrive from the host's loop, never while
// the socket layer itself is waiting inside Open() or SendAll().
class SocketEvents {
public:
    // Data or the end of the stream can be read.
    virtual void OnSocketReadable() = 0;
    // The peer closed the connection (`error` 0) or it broke (`error` a Windows Sockets number).
    // Data received before the close may still be read.
    virtual void OnSocketClosed(int error) = 0;

protected:
    ~SocketEvents() = default;
};

// One non-blocking stream socket. Error results are Windows Sockets numbers.
class StreamSocket {
public:
    virtual ~StreamSocket() = default;
    virtual void SetEvents(SocketEvents* events) = 0;
    // Resolves `host` (a CP932 text: a dotted address or a name), creates the socket and connects,
    // waiting until the outcome is known. 0, or an error number and the stage that failed.
    virtual int Open(std::string_view host, int port, OpenStage& stage) = 0;
    // Sends every byte, waiting for room as needed. 0 or an error number.
    virtual int SendAll(std::string_view bytes) = 0;
    // One read of at most `size` bytes: the count, 0 at the end of the stream, or -1 with `error`
    // set (kWsaEWouldBlock when nothing is there yet).
    virtual int Receive(char* buffer, int size, int& error) = 0;
    // No more OnSocketReadable calls for this connection.
    virtual void StopReading() = 0;
    // No more sends, then release the socket. Safe when nothing is open.
    virtual void Close() = 0;
};

// The engine's MailTransport over any StreamSocket: step codes, reads of at most
// kSocketReadSize bytes as byte ranges, and the end of a connection reported once.
class MailStream : public MailTransport, private SocketEvents {
public:
    explicit MailStream(std::unique_ptr<StreamSocket> socket);
    ~MailStream() override;
    MailStream(const MailStream&) = delete;
    MailStream& operator=(const MailStream&) = delete;

    int OpenConnection(std::string_view host, int port, int stepCode, MailDataSink& sink,
                       std::string& label, std::string& errorText) override;
    int SendData(std::string_view command, int stepCode) override;
    void Close() override;

private:
    void OnSocketReadable() override;
    void OnSocketClosed(int error) override;
    // One read handed to the sink; true when the caller may read again on the same connection.
    bool ReadAndDeliver(bool peerClosed);
    // The sink call comes last wherever it is made: the sink may close this connection and
    // open the next one before it returns.
    void Deliver(const char* data, std::size_t size, int code);

    std::unique_ptr<StreamSocket> socket_;
    MailDataSink* sink_ = nullptr;
    int stepCode_ = -1;
    bool open_ = false;
    bool ended_ = false;           // the end of the connection has been reported
    unsigned connection_ = 0;      // changes with every open and close
};

}  // namespace lw
