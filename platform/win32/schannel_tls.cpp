// The TLS session on Windows: Schannel through SSPI. (Being written: until then a protected
// connection fails with a clear reason rather than going out in the clear.)
#include "platform/tls_engine.h"

namespace lw {

namespace {

class UnavailableEngine final : public TlsEngine {
public:
    bool Begin(std::string_view, std::string&) override { return false; }
    bool Receive(std::string_view, std::string&, std::string&) override { return false; }
    bool HandshakeDone() const override { return false; }
    bool Seal(std::string_view, std::string&) override { return false; }
    PeerCertificate Certificate() override { return {}; }
    std::string Description() const override { return {}; }
    std::string FailureText() const override { return "TLS is not available in this build"; }
};

}  // namespace

std::unique_ptr<TlsEngine> CreateTlsEngine() { return std::make_unique<UnavailableEngine>(); }

}  // namespace lw
