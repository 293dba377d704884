// A client TLS session that works on bytes only: what the socket received goes in, what must be
// sent and what was decrypted come out. The socket stays with the socket layer, so the same
// session type serves a connection protected from its first byte and one switched by STLS.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/tls_policy.h"

namespace lw {

class TlsEngine {
public:
    virtual ~TlsEngine() = default;
    // Starts a client handshake for `serverName` (sent as SNI where it is a name, and checked
    // against the certificate); the first handshake bytes are appended to `out`. false when the
    // system cannot make a session; FailureText() says why.
    virtual bool Begin(std::string_view serverName, std::string& out) = 0;
    // Takes bytes received (any amount, whole records or not); appends what must be sent to
    // `out` and every byte it could decrypt to `plain`. false on a failure that ends the
    // connection. The certificate is not judged here: the handshake completes and
    // Certificate() reports what the system's checks found.
    virtual bool Receive(std::string_view in, std::string& out, std::string& plain) = 0;
    virtual bool HandshakeDone() const = 0;
    // Encrypts bytes of the stream into `out`; false after a failure.
    virtual bool Seal(std::string_view plain, std::string& out) = 0;
    // The server's certificate and the system's checks of it; once the handshake is done.
    virtual PeerCertificate Certificate() = 0;
    // Protocol and cipher suite, e.g. "TLSv1.3 TLS_AES_256_GCM_SHA384".
    virtual std::string Description() const = 0;
    virtual std::string FailureText() const = 0;
};

// The session of this platform: OpenSSL on POSIX, Schannel on Windows.
std::unique_ptr<TlsEngine> CreateTlsEngine();

}  // namespace lw
