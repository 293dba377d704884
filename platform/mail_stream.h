// The mail transport in two layers: a per-platform socket layer that owns one stream socket
// (StreamSocket), and above it the byte stream the engine sees (MailStream). When a connection
// is protected, a TlsEngine sits between them: received bytes go through it before the engine
// sees them, and commands through it before they are sent.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/host.h"
#include "platform/tls_engine.h"

namespace lw {

// Bounds of the waits inside the socket layer; the host keeps running (timers tick) meanwhile.
// The connect bound is longer than the shortest reply time-out (30 s), which ends a connect that
// never completes on the engine's own terms.
constexpr int kConnectWaitMs = 75000;
constexpr int kSendWaitMs = 60000;

// Most bytes one receive takes from the socket; the engine still gets them in reads of at most
// kSocketReadSize.
constexpr int kStreamReadSize = 64 * 1024;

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

// What a socket layer receives while a send waits for room, kept for the layer above, which
// must not be entered from inside its own send. Reading on during the wait means a server that
// stops reading commands until its replies are read cannot leave both sides waiting. Bounded:
// a server that floods us still ends in the send's time-out.
class ReceiveHold {
public:
    static constexpr std::size_t kLimit = std::size_t{4} << 20;
    // As StreamSocket::Receive.
    using Reader = std::function<int(char* buffer, int size, int& error)>;

    // Reads with `read` until it would block, the stream ends or fails, or the hold is full.
    void Fill(const Reader& read);
    // Nothing more may be read into it: full, or the end has come.
    bool Full() const { return ended_ || bytes_.size() - taken_ >= kLimit; }
    // Bytes, or the end after them, not handed out yet.
    bool Pending() const { return taken_ < bytes_.size() || (ended_ && !endTaken_); }
    // Hands out what is pending as StreamSocket::Receive would: bytes first, then the end (0)
    // or the failure (-1 with `error`). Only when Pending().
    int Take(char* buffer, int size, int& error);
    // Forgets everything, and gives the memory back.
    void Clear() { *this = ReceiveHold(); }

private:
    std::string bytes_;
    std::size_t taken_ = 0;  // bytes_ before this have been handed out
    bool ended_ = false;
    int error_ = 0;  // of the failure that ended it; 0 for the end of the stream
    bool endTaken_ = false;
};

// The engine's MailTransport over any StreamSocket: step codes, reads of at most
// kSocketReadSize bytes as byte ranges, and the end of a connection reported once. On a
// protected connection the engine sees the same reads of the decrypted stream, every decrypted
// byte handed on at once, and the handshake's outcome before them.
class MailStream : public MailTransport, private SocketEvents {
public:
    using TlsFactory = std::function<std::unique_ptr<TlsEngine>()>;
    explicit MailStream(std::unique_ptr<StreamSocket> socket, TlsFactory makeTls = CreateTlsEngine);
    ~MailStream() override;
    MailStream(const MailStream&) = delete;
    MailStream& operator=(const MailStream&) = delete;

    int OpenConnection(std::string_view host, int port, int stepCode, MailDataSink& sink,
                       std::string& label, std::string& errorText, const TlsRequest* tls) override;
    int StartTls(const TlsRequest& tls, int stepCode) override;
    int SendData(std::string_view command, int stepCode) override;
    void Close() override;

private:
    void OnSocketReadable() override;
    void OnSocketClosed(int error) override;
    // One receive handed to the sink; true when the caller may read again on the same connection.
    bool ReadAndDeliver(bool peerClosed);
    bool ReadAndDeliver(char* buffer, bool peerClosed);
    // Starts a session and sends its first bytes; 0, or -1 with the reason in `failure`.
    int BeginTls(const TlsRequest& tls, std::string& failure);
    // Bytes read from a protected connection: handshake replies sent, the outcome reported once,
    // then the decrypted bytes handed on; the same result as ReadAndDeliver.
    bool Unprotect(const char* data, std::size_t size);
    // Ends the connection for a failed handshake or a broken record.
    void FailTls(TlsOutcome outcome);
    // Hands on decrypted bytes in reads of at most kSocketReadSize; false when the sink closed
    // the connection meanwhile.
    bool DeliverPlain();
    // Hands on `size` bytes in reads of at most kSocketReadSize; false when the sink closed the
    // connection meanwhile. `data` must not be this connection's own buffer of pending bytes.
    bool DeliverPieces(const char* data, std::size_t size);
    // The sink call comes last wherever it is made: the sink may close this connection and
    // open the next one before it returns.
    void Deliver(const char* data, std::size_t size, int code);

    std::unique_ptr<StreamSocket> socket_;
    TlsFactory makeTls_;
    std::unique_ptr<TlsEngine> tls_;  // the session of a protected connection
    std::string pin_;                 // the certificate trusted as it is, for this connection
    bool secured_ = false;            // the handshake succeeded and its outcome was reported
    std::string plain_;               // decrypted bytes not yet handed on
    std::unique_ptr<char[]> buffer_;  // for receives, kStreamReadSize bytes
    MailDataSink* sink_ = nullptr;
    int stepCode_ = -1;
    bool open_ = false;
    bool ended_ = false;           // the end of the connection has been reported
    unsigned connection_ = 0;      // changes with every open and close
};

}  // namespace lw
