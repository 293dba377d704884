// The TLS session on POSIX: OpenSSL in memory-BIO mode. The verify callback lets the handshake
// finish whatever the checks find and only records the findings; the decision is the caller's.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/tls_engine.h"
#include "text/encoding.h"

namespace lw {

namespace {

// Empties OpenSSL's error queue, joining the text of each entry with "; ". The result is empty
// when the queue holds nothing.
std::string OpenSslErrors() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

// Prints a distinguished name through a memory BIO and converts the UTF-8 result to CP932. It
// returns empty when the BIO cannot be made or prints nothing.
std::string NameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) return {};
    // RFC 2253 order, but UTF-8 kept as it is rather than escaped.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text = size > 0 ? Utf8ToCp932(std::string_view(data, static_cast<std::size_t>(size))) : std::string();
    BIO_free(bio);
    return text;
}

std::string TimeText(const ASN1_TIME* time) {
    std::tm tm{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return {};
    char buffer[40];
    // The tm fields count years from 1900 and months from zero, hence the +1900 and the +1.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d UTC", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// Parsing is the test: a2i_IPADDRESS accepts IPv4 or IPv6 text, and the parsed value is freed
// unused.
bool IsIpAddress(const std::string& host) {
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
    if (ip == nullptr) return false;
    ASN1_OCTET_STRING_free(ip);
    return true;
}

// One context for the process, made at the first handshake: reading the system's trust store
// costs more than the handshake itself, and every account of every cycle would pay it again.
SSL_CTX* SharedClientContext() {
    static std::mutex lock;
    static SSL_CTX* shared = nullptr;
    // The mutex makes only one caller create the context even when sessions begin on several
    // threads. The shared pointer is never freed here, so the context outlives every session.
    const std::lock_guard<std::mutex> guard(lock);
    if (shared != nullptr) return shared;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) return nullptr;
    // Sessions refuse anything older than TLS 1.2 and trust the system's default certificate
    // locations.
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_set_default_verify_paths(ctx) != 1) {
        SSL_CTX_free(ctx);
        return nullptr;  // the next session tries again
    }
    shared = ctx;
    return shared;
}

// Holds one client session. OpenSSL reads the received bytes from in_ and writes what must be sent
// to out_; Drain moves that output into the caller's string.
class OpenSslEngine final : public TlsEngine {
public:
    ~OpenSslEngine() override {
        if (ssl_ != nullptr) SSL_free(ssl_);  // frees both BIOs
        // ctx_ carries its own reference, taken in Begin, so this releases only that reference and
        // the shared context stays.
        if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    }

    bool Begin(std::string_view serverName, std::string& out) override {
        ERR_clear_error();
        SSL_CTX* ctx = SharedClientContext();
        // The extra reference pairs with the SSL_CTX_free in the destructor.
        if (ctx == nullptr || SSL_CTX_up_ref(ctx) != 1) return Fail();
        ctx_ = ctx;
        ssl_ = SSL_new(ctx_);
        if (ssl_ == nullptr) return Fail();
        // SSL_VERIFY_PEER makes OpenSSL check the chain and call OnVerify for each check. The app
        // data lets that static callback find this session.
        SSL_set_verify(ssl_, SSL_VERIFY_PEER, &OpenSslEngine::OnVerify);
        SSL_set_app_data(ssl_, this);
        const std::string host(serverName);
        // An IP address is checked against the certificate as an address and is not sent as SNI,
        // which carries names only. A name is both sent as SNI and checked as the host.
        if (IsIpAddress(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl_, host.c_str());
            SSL_set1_host(ssl_, host.c_str());
        }
        BIO* in = BIO_new(BIO_s_mem());
        BIO* sent = BIO_new(BIO_s_mem());
        // Neither BIO belongs to ssl_ yet, so both are freed here; BIO_free accepts a null
        // pointer.
        if (in == nullptr || sent == nullptr) {
            BIO_free(in);
            BIO_free(sent);
            return Fail();
        }
        // From here on, ssl_ owns both BIOs, and the destructor frees them through SSL_free.
        SSL_set_bio(ssl_, in, sent);
        SSL_set_connect_state(ssl_);
        in_ = in;
        out_ = sent;
        return Step(out);
    }

    bool Receive(std::string_view in, std::string& out, std::string& plain) override {
        if (failed_) return false;
        ERR_clear_error();
        if (!in.empty() && BIO_write(in_, in.data(), static_cast<int>(in.size())) != static_cast<int>(in.size()))
            return Fail();
        // Until the handshake completes, received bytes only advance it; application data is read
        // only after that.
        if (!done_ && !Step(out)) return false;
        if (!done_) return true;
        char buffer[16384];
        // Reads until OpenSSL has no complete record left, so plain receives every byte the input
        // made decryptable.
        for (;;) {
            const int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n > 0) {
                plain.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            const int error = SSL_get_error(ssl_, n);
            // Draining after each read sends on any bytes that reading made OpenSSL queue.
            Drain(out);
            // WANT_READ only means more input is needed, so the session goes on.
            if (error == SSL_ERROR_WANT_READ) return true;
            if (error == SSL_ERROR_ZERO_RETURN) return true;  // close_notify: the close follows
            return Fail();
        }
    }

    bool HandshakeDone() const override { return done_; }

    bool Seal(std::string_view plain, std::string& out) override {
        if (failed_ || !done_) return false;
        if (plain.empty()) return true;
        ERR_clear_error();
        std::size_t written = 0;
        // Anything less than the whole input written counts as a failure.
        if (SSL_write_ex(ssl_, plain.data(), plain.size(), &written) != 1 || written != plain.size()) return Fail();
        Drain(out);
        return true;
    }

    PeerCertificate Certificate() override {
        PeerCertificate c;
        // The get1 call returns a new reference, which X509_free releases below.
        X509* cert = ssl_ != nullptr ? SSL_get1_peer_certificate(ssl_) : nullptr;
        if (cert == nullptr) return c;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (X509_digest(cert, EVP_sha256(), digest, &size) == 1) c.sha256 = HexUpper(digest, size);
        c.subject = NameText(X509_get_subject_name(cert));
        c.issuer = NameText(X509_get_issuer_name(cert));
        c.validFrom = TimeText(X509_get0_notBefore(cert));
        c.validTo = TimeText(X509_get0_notAfter(cert));
        X509_free(cert);
        c.chainTrusted = !untrusted_;
        c.nameMatches = !nameMismatch_;
        // When both date findings were recorded, expiry is reported.
        c.dates = expired_ ? CertDates::kExpired : notYetValid_ ? CertDates::kNotYetValid : CertDates::kValid;
        c.revoked = revoked_;
        c.systemText = verifyText_;
        return c;
    }

    std::string Description() const override {
        if (ssl_ == nullptr || !done_) return {};
        const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl_);
        return std::string(SSL_get_version(ssl_)) + " " + (cipher != nullptr ? SSL_CIPHER_get_name(cipher) : "");
    }

    std::string FailureText() const override { return failure_; }

private:
    static int OnVerify(int ok, X509_STORE_CTX* store) {
        // Called for each check; only failures are recorded, and returning 1 lets verification go
        // on.
        if (ok) return 1;
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = ssl != nullptr ? static_cast<OpenSslEngine*>(SSL_get_app_data(ssl)) : nullptr;
        if (self != nullptr) self->Record(X509_STORE_CTX_get_error(store));
        return 1;  // finish the handshake; the findings are judged afterwards
    }

    // Each finding sets its own flag, and any error not listed counts as an untrusted chain. Only
    // the first error's text is kept for systemText.
    void Record(int error) {
        switch (error) {
            case X509_V_ERR_CERT_HAS_EXPIRED:
                expired_ = true;
                break;
            case X509_V_ERR_CERT_NOT_YET_VALID:
                notYetValid_ = true;
                break;
            case X509_V_ERR_HOSTNAME_MISMATCH:
            case X509_V_ERR_IP_ADDRESS_MISMATCH:
                nameMismatch_ = true;
                break;
            case X509_V_ERR_CERT_REVOKED:
                revoked_ = true;
                break;
            default:
                untrusted_ = true;
                break;
        }
        if (verifyText_.empty()) verifyText_ = X509_verify_cert_error_string(error);
    }

    // Runs the handshake as far as the bytes received allow.
    bool Step(std::string& out) {
        const int r = SSL_do_handshake(ssl_);
        if (r == 1) {
            done_ = true;
        } else {
            const int error = SSL_get_error(ssl_, r);
            // WANT_READ and WANT_WRITE only mean the handshake waits for more bytes from the peer.
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                Drain(out);  // an alert for the server, if OpenSSL made one
                return Fail();
            }
        }
        // The handshake's next flight, if any, goes to out whether or not the handshake has
        // finished.
        Drain(out);
        return true;
    }

    void Drain(std::string& out) {
        if (out_ == nullptr) return;
        char buffer[16384];
        int n;
        while ((n = BIO_read(out_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    }

    // Once failed_ is set, Receive and Seal refuse all further work. The first failure's text is
    // kept; the generic text covers failures that left OpenSSL's error queue empty.
    bool Fail() {
        failed_ = true;
        if (failure_.empty()) failure_ = OpenSslErrors();
        if (failure_.empty()) failure_ = "TLS error";
        return false;
    }

    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;   // owned by ssl_
    BIO* out_ = nullptr;  // owned by ssl_
    // Set once the handshake finishes. Receive, Seal and Description depend on it.
    bool done_ = false;
    bool failed_ = false;
    std::string failure_;
    bool untrusted_ = false, nameMismatch_ = false, expired_ = false, notYetValid_ = false, revoked_ = false;
    std::string verifyText_;
};

}  // namespace

// Each call makes a new session, while all sessions share one context through SharedClientContext.
std::unique_ptr<TlsEngine> CreateTlsEngine() { return std::make_unique<OpenSslEngine>(); }

}  // namespace lw
