/*
 * Decides whether a server certificate is accepted and supplies the texts and formatting around
 * that decision. JudgeCertificate tests a user-pinned SHA-256 first, then the system's verdicts in
 * a fixed order. MayPinAfter says which of the resulting faults the user may override by pinning.
 * FormatFingerprint and HexUpper render hashes, and PortForSecurity swaps the default ports when
 * the protection changes.
 */
#include "engine/tls_policy.h"

namespace lw {

namespace {

char UpperHexDigit(char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds only a..f to upper case before comparing, so a pin stored in lower case matches the
// upper-case hash.
bool SameHash(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperHexDigit(a[i]) != UpperHexDigit(b[i])) return false;
    return true;
}

}  // namespace

TlsFault JudgeCertificate(const PeerCertificate& certificate, std::string_view pinnedSha256) {
    // A missing or malformed hash means no usable certificate arrived. It is reported as a
    // handshake failure before any pin is considered.
    if (!IsCertHash(certificate.sha256)) return TlsFault::kHandshake;
    // A matching pin skips every system check, revocation included. A pin that is not a valid hash
    // is ignored, not rejected.
    if (IsCertHash(pinnedSha256) && SameHash(pinnedSha256, certificate.sha256)) return TlsFault::kNone;
    // Faults are reported in this order, so a certificate that is both untrusted and expired
    // yields kUntrusted.
    if (certificate.revoked) return TlsFault::kRevoked;
    if (!certificate.chainTrusted) return TlsFault::kUntrusted;
    if (certificate.dates == CertDates::kExpired) return TlsFault::kExpired;
    if (certificate.dates == CertDates::kNotYetValid) return TlsFault::kNotYetValid;
    if (!certificate.nameMatches) return TlsFault::kNameMismatch;
    return TlsFault::kNone;
}

bool MayPinAfter(TlsFault fault) {
    switch (fault) {
        case TlsFault::kUntrusted:
        case TlsFault::kNameMismatch:
        case TlsFault::kExpired:
        case TlsFault::kNotYetValid:
            return true;
        default:
            return false;
    }
}

std::string_view TlsFaultText(TlsFault fault) {
    switch (fault) {
        case TlsFault::kNone:
            return {};
        case TlsFault::kHandshake:
            return "TLS の接続に失敗しました。";
        case TlsFault::kUntrusted:
            return "サーバー証明書の発行者が信頼されていません。";
        case TlsFault::kNameMismatch:
            return "サーバー証明書の名前がサーバー名と一致しません。";
        case TlsFault::kExpired:
            return "サーバー証明書の有効期限が切れています。";
        case TlsFault::kNotYetValid:
            return "サーバー証明書の有効期間がまだ始まっていません。";
        case TlsFault::kRevoked:
            return "サーバー証明書は失効しています。";
        case TlsFault::kStartTlsRefused:
            return "サーバーが STARTTLS を拒否しました。";
    }
    return {};
}

std::string FormatFingerprint(std::string_view sha256) {
    if (!IsCertHash(sha256)) return std::string(sha256);
    std::string out;
    for (std::size_t i = 0; i < sha256.size(); i += 2) {
        if (i != 0) out += ':';
        // Each pair of digits becomes one colon-separated group, e.g. "ab12..." gives "AB:12:...".
        out += UpperHexDigit(sha256[i]);
        out += UpperHexDigit(sha256[i + 1]);
    }
    return out;
}

std::string HexUpper(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so the byte 0x3C gives "3C".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

int PortForSecurity(Security security, int port) {
    // Only the two default ports are swapped. Switching to TLS with port 110 gives 995, while a
    // custom port such as 2110 stays.
    if (security == Security::kTls && port == kDefaultPort) return kTlsPort;
    if (security != Security::kTls && port == kTlsPort) return kDefaultPort;
    return port;
}

}  // namespace lw
