// What a protected connection's certificate must satisfy, and the words for each fault.
// The system's checks (chain, name, dates, revocation) are made by the platform's TLS layer;
// the decision, including a certificate the user chose to trust, is made here.
#pragma once

#include <string>
#include <string_view>

#include "settings/records.h"

namespace lw {

enum class CertDates { kValid, kExpired, kNotYetValid };

// The server's certificate and what the system's checks said of it.
struct PeerCertificate {
    std::string sha256;  // 64 upper-case hex digits of its DER bytes; empty when none was presented
    std::string subject;
    std::string issuer;
    std::string validFrom;  // "YYYY-MM-DD HH:MM:SS UTC"
    std::string validTo;
    bool chainTrusted = false;  // the chain ends at a root the system trusts
    bool nameMatches = false;   // it names the server as the user typed it
    CertDates dates = CertDates::kValid;
    bool revoked = false;   // only when the system says so
    std::string systemText;  // the platform's own words, for the protocol log
};

enum class TlsFault {
    kNone,
    kHandshake,  // no protected connection came about (protocol, version, a broken record)
    kUntrusted,
    kNameMismatch,
    kExpired,
    kNotYetValid,
    kRevoked,
    kStartTlsRefused,
};

// kNone when the certificate may be used: it is the one `pinnedSha256` names (64 hex digits,
// either case), or it passed every check of the system.
TlsFault JudgeCertificate(const PeerCertificate& certificate, std::string_view pinnedSha256);

// Whether the user may choose to trust this certificate after `fault` (not for a revoked one).
bool MayPinAfter(TlsFault fault);

// The result row's text for `fault`.
std::string_view TlsFaultText(TlsFault fault);

// "AB:CD:..." for showing a fingerprint; the text unchanged when it is not a hash.
std::string FormatFingerprint(std::string_view sha256);

// Upper-case hex of `size` bytes.
std::string HexUpper(const unsigned char* bytes, std::size_t size);

// The port that goes with a newly chosen protection: 995 for TLS when the port was 110, 110
// for the others when it was 995; any other port stays.
int PortForSecurity(Security security, int port);

}  // namespace lw
