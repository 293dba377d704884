// The TLS session on Windows: Schannel through SSPI, bytes in and bytes out. Schannel's own
// certificate validation is off (Wine's accepts anything); once the handshake is done, crypt32
// checks the chain, the name and the dates, and the findings are only recorded: the decision
// is the caller's.
#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS  // SCH_CREDENTIALS and TLS_PARAMETERS
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <subauth.h>
#include <wincrypt.h>
#include <wininet.h>  // the SECURITY_FLAG_IGNORE_* checks of the SSL chain policy
#include <schannel.h>
#include <security.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/tls_engine.h"
#include "text/encoding.h"

namespace lw {

namespace {

constexpr DWORD kCredentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
constexpr ULONG kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                  ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR;
constexpr DWORD kModernClientProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
constexpr DWORD kOldClientProtocols =
    SP_PROT_PCT1_CLIENT | SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;

// Chain findings that are reported apart from trust: dates and revocation; and a revocation
// that could not be checked (no list in the cache, offline) counts as not revoked.
constexpr DWORD kNotTrustFindings = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED |
                                    CERT_TRUST_IS_REVOKED | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                    CERT_TRUST_IS_OFFLINE_REVOCATION;

std::string Hex32(unsigned long value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", value);
    return buffer;
}

// The short words for the statuses a connection meets; ASCII, as they go into rows and the log.
const char* StatusText(SECURITY_STATUS status) {
    switch (status) {
        case SEC_E_ALGORITHM_MISMATCH: return "no protocol version or cipher suite in common";
        case SEC_E_ILLEGAL_MESSAGE: return "the server sent an invalid TLS message or an alert";
        case SEC_E_INVALID_TOKEN: return "the reply is not a TLS handshake";
        case SEC_E_DECRYPT_FAILURE: return "a record could not be decrypted";
        case SEC_E_MESSAGE_ALTERED: return "a record was altered";
        case SEC_E_OUT_OF_SEQUENCE: return "a record arrived out of sequence";
        case SEC_E_CONTEXT_EXPIRED: return "the session has ended";
        case SEC_E_INCOMPLETE_CREDENTIALS:
        case SEC_I_INCOMPLETE_CREDENTIALS: return "the server asks for a client certificate";
        case SEC_E_UNSUPPORTED_FUNCTION: return "the system does not offer what was asked";
        case SEC_E_NO_CREDENTIALS: return "no credentials";
        case SEC_E_UNKNOWN_CREDENTIALS: return "credentials not recognised";
        case SEC_E_SECPKG_NOT_FOUND: return "Schannel is not available";
        case SEC_E_INSUFFICIENT_MEMORY: return "out of memory";
        case SEC_E_INTERNAL_ERROR: return "internal error of the TLS layer";
        case SEC_E_INVALID_HANDLE: return "invalid handle";
        case SEC_E_INVALID_PARAMETER: return "invalid parameter";
        case SEC_E_BUFFER_TOO_SMALL: return "buffer too small";
        case SEC_E_ENCRYPT_FAILURE: return "a record could not be encrypted";
        case SEC_E_TARGET_UNKNOWN: return "unknown target";
        case SEC_E_WRONG_PRINCIPAL: return "the certificate names another server";
        case SEC_E_CERT_EXPIRED: return "the certificate has expired";
        case SEC_E_UNTRUSTED_ROOT: return "the certificate's issuer is not trusted";
        case SEC_E_CERT_UNKNOWN: return "the certificate could not be used";
        default: return "TLS error";
    }
}

const char* PolicyErrorText(HRESULT error) {
    switch (error) {
        case CERT_E_CN_NO_MATCH: return "the certificate names another server";
        case CERT_E_UNTRUSTEDROOT: return "untrusted root";
        case CERT_E_CHAINING: return "no chain to a trusted root";
        case CERT_E_EXPIRED: return "outside its validity period";
        case CERT_E_WRONG_USAGE: return "not for server authentication";
        case CRYPT_E_REVOKED: return "revoked";
        case TRUST_E_CERT_SIGNATURE: return "bad signature";
        default: return "refused";
    }
}

// The chain's findings in words, for the protocol log.
std::string ChainText(DWORD status) {
    static constexpr struct {
        DWORD bit;
        const char* text;
    } kBits[] = {
        {CERT_TRUST_IS_UNTRUSTED_ROOT, "untrusted root"},
        {CERT_TRUST_IS_PARTIAL_CHAIN, "no chain to a trusted root"},
        {CERT_TRUST_IS_NOT_SIGNATURE_VALID, "bad signature"},
        {CERT_TRUST_IS_NOT_TIME_VALID, "outside its validity period"},
        {CERT_TRUST_IS_REVOKED, "revoked"},
        {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, "not for server authentication"},
        {CERT_TRUST_IS_CYCLIC, "cyclic chain"},
        {CERT_TRUST_INVALID_EXTENSION | CERT_TRUST_INVALID_BASIC_CONSTRAINTS | CERT_TRUST_INVALID_POLICY_CONSTRAINTS |
             CERT_TRUST_INVALID_NAME_CONSTRAINTS,
         "invalid extension"},
    };
    std::string text;
    for (const auto& b : kBits) {
        if ((status & b.bit) == 0) continue;
        text += text.empty() ? "chain: " : ", ";
        text += b.text;
    }
    return text;
}

// A suite name as the registry spells them ("TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"); Wine
// makes some with "<unknown>" in them.
bool IsSuiteName(const wchar_t* name) {
    if (*name == 0) return false;
    for (; *name != 0; ++name)
        if (!((*name >= L'A' && *name <= L'Z') || (*name >= L'0' && *name <= L'9') || *name == L'_')) return false;
    return true;
}

// The algorithms of the connection information, when there is no suite name.
const char* AlgorithmName(ALG_ID id) {
    switch (id) {
        case CALG_ECDH_EPHEM: return "ECDHE";
        case CALG_ECDH: return "ECDH";
        case CALG_DH_EPHEM: return "DHE";
        case CALG_RSA_KEYX: return "RSA";
        case CALG_AES_128: return "AES-128";
        case CALG_AES_192: return "AES-192";
        case CALG_AES_256: return "AES-256";
        case CALG_3DES: return "3DES";
        case CALG_SHA1: return "SHA1";
        case CALG_SHA_256: return "SHA256";
        case CALG_SHA_384: return "SHA384";
        case CALG_SHA_512: return "SHA512";
        default: return nullptr;
    }
}

std::string NameText(const CERT_NAME_BLOB& name) {
    auto* blob = const_cast<CERT_NAME_BLOB*>(&name);
    const DWORD size = CertNameToStrW(X509_ASN_ENCODING, blob, CERT_X500_NAME_STR, nullptr, 0);
    if (size <= 1) return {};
    std::wstring text(size, L'\0');
    CertNameToStrW(X509_ASN_ENCODING, blob, CERT_X500_NAME_STR, text.data(), size);
    text.resize(size - 1);
    return Utf16ToCp932(text);
}

std::string TimeText(const FILETIME& time) {
    SYSTEMTIME t;
    if (!FileTimeToSystemTime(&time, &t)) return {};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u UTC", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return buffer;
}

std::string Sha256(PCCERT_CONTEXT cert) {
    BYTE hash[32];
    DWORD size = sizeof hash;
    if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, cert->pbCertEncoded, cert->cbCertEncoded, hash,
                               &size) ||
        size != sizeof hash)
        return {};
    return HexUpper(hash, size);
}

bool IsIpAddress(const std::wstring& host) {
    in_addr v4;
    in6_addr v6;
    return InetPtonW(AF_INET, host.c_str(), &v4) == 1 || InetPtonW(AF_INET6, host.c_str(), &v6) == 1;
}

struct CertFree {
    void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
struct ChainFree {
    void operator()(PCCERT_CHAIN_CONTEXT c) const { CertFreeCertificateChain(c); }
};

class SchannelEngine final : public TlsEngine {
public:
    SchannelEngine() {
        SecInvalidateHandle(&credentials_);
        SecInvalidateHandle(&context_);
    }

    ~SchannelEngine() override {
        if (haveContext_) DeleteSecurityContext(&context_);
        if (haveCredentials_) FreeCredentialsHandle(&credentials_);
    }

    bool Begin(std::string_view serverName, std::string& out) override {
        serverName_ = Cp932ToUtf16(serverName);
        // The name goes out as SNI; an address is not a name there.
        sniName_ = IsIpAddress(serverName_) ? nullptr : serverName_.data();
        if (!AcquireCredentials()) return false;
        return Handshake(out);
    }

    bool Receive(std::string_view in, std::string& out, std::string& plain) override {
        if (failed_) return false;
        if (closed_) return true;  // after close_notify only the close itself follows
        received_.append(in);
        while (!received_.empty() && !closed_) {
            if (handshaking_) {
                if (!Handshake(out)) return false;
                if (handshaking_) return true;  // the rest of a handshake message is still to come
            } else {
                const std::size_t before = received_.size();
                bool wait = false;
                if (!Decrypt(plain, wait)) return false;
                if (wait) return true;
                // Each call must use up a record; anything else would loop for ever.
                if (received_.size() >= before && !handshaking_ && !closed_)
                    return Fail("DecryptMessage", SEC_E_INTERNAL_ERROR);
            }
        }
        return true;
    }

    bool HandshakeDone() const override { return done_; }

    bool Seal(std::string_view plain, std::string& out) override {
        if (failed_ || !done_) return false;
        std::size_t sent = 0;
        while (sent < plain.size()) {
            const std::size_t piece = std::min<std::size_t>(plain.size() - sent, sizes_.cbMaximumMessage);
            std::string record(sizes_.cbHeader + piece + sizes_.cbTrailer, '\0');
            char* header = record.data();
            std::memcpy(header + sizes_.cbHeader, plain.data() + sent, piece);
            SecBuffer buffers[4] = {
                {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, header},
                {static_cast<ULONG>(piece), SECBUFFER_DATA, header + sizes_.cbHeader},
                {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, header + sizes_.cbHeader + piece},
                {0, SECBUFFER_EMPTY, nullptr},
            };
            SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = EncryptMessage(&context_, 0, &desc, 0);
            if (status != SEC_E_OK) return Fail("EncryptMessage", status);
            for (int i = 0; i < 3; ++i) out.append(static_cast<const char*>(buffers[i].pvBuffer), buffers[i].cbBuffer);
            sent += piece;
        }
        return true;
    }

    PeerCertificate Certificate() override {
        PeerCertificate c;
        if (!haveContext_) return c;
        PCCERT_CONTEXT presented = nullptr;
        if (QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &presented) != SEC_E_OK ||
            presented == nullptr)
            return c;
        const std::unique_ptr<const CERT_CONTEXT, CertFree> cert(presented);
        c.sha256 = Sha256(presented);
        c.subject = NameText(presented->pCertInfo->Subject);
        c.issuer = NameText(presented->pCertInfo->Issuer);
        c.validFrom = TimeText(presented->pCertInfo->NotBefore);
        c.validTo = TimeText(presented->pCertInfo->NotAfter);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        if (CompareFileTime(&now, &presented->pCertInfo->NotBefore) < 0)
            c.dates = CertDates::kNotYetValid;
        else if (CompareFileTime(&now, &presented->pCertInfo->NotAfter) > 0)
            c.dates = CertDates::kExpired;
        CheckChain(presented, c);
        return c;
    }

    std::string Description() const override {
        if (!done_) return {};
        CtxtHandle context = context_;
        SecPkgContext_ConnectionInfo info{};
        if (QueryContextAttributesW(&context, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK) return "TLS";
        std::string text = (info.dwProtocol & SP_PROT_TLS1_3_CLIENT)   ? "TLS 1.3"
                           : (info.dwProtocol & SP_PROT_TLS1_2_CLIENT) ? "TLS 1.2"
                                                                       : "TLS " + Hex32(info.dwProtocol);
        SecPkgContext_CipherInfo cipher{};
        cipher.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
        if (QueryContextAttributesW(&context, SECPKG_ATTR_CIPHER_INFO, &cipher) == SEC_E_OK) {
            cipher.szCipherSuite[SZ_ALG_MAX_SIZE - 1] = 0;
            if (IsSuiteName(cipher.szCipherSuite)) return text + " " + Utf16ToCp932(cipher.szCipherSuite);
        }
        for (ALG_ID id : {info.aiExch, info.aiCipher, info.aiHash})
            if (const char* name = AlgorithmName(id)) text += std::string(" ") + name;
        return text;
    }

    std::string FailureText() const override { return failure_; }

private:
    // The newer credentials first (they can name TLS 1.3); older systems refuse them, and then
    // the classic ones name the protocols to enable instead.
    bool AcquireCredentials() {
        TLS_PARAMETERS parameters{};
        parameters.grbitDisabledProtocols = ~kModernClientProtocols;
        SCH_CREDENTIALS modern{};
        modern.dwVersion = SCH_CREDENTIALS_VERSION;
        modern.dwFlags = kCredentialFlags;
        modern.cTlsParameters = 1;
        modern.pTlsParameters = &parameters;
        SECURITY_STATUS status = Acquire(&modern);
        if (status == SEC_E_OK) {
            // Wine takes the newer struct but ignores its parameters (TLS 1.0 stays on) and names no
            // protocols here; the classic struct's protocols it honours.
            SecPkgCred_SupportedProtocols protocols{};
            if (QueryCredentialsAttributesW(&credentials_, SECPKG_ATTR_SUPPORTED_PROTOCOLS, &protocols) != SEC_E_OK ||
                (protocols.grbitProtocol != 0 && (protocols.grbitProtocol & kOldClientProtocols) == 0))
                return true;
            FreeCredentialsHandle(&credentials_);
            haveCredentials_ = false;
        }
        for (DWORD protocols : {kModernClientProtocols, static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT)}) {
            SCHANNEL_CRED classic{};
            classic.dwVersion = SCHANNEL_CRED_VERSION;
            classic.grbitEnabledProtocols = protocols;
            classic.dwFlags = kCredentialFlags;
            status = Acquire(&classic);
            if (status == SEC_E_OK) return true;
        }
        return Fail("AcquireCredentialsHandle", status);
    }

    SECURITY_STATUS Acquire(void* authData) {
        TimeStamp expiry;
        const SECURITY_STATUS status =
            AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                      authData, nullptr, nullptr, &credentials_, &expiry);
        haveCredentials_ = status == SEC_E_OK;
        return status;
    }

    // Runs the handshake (or a message after it, such as a new ticket) as far as the bytes
    // received allow. handshaking_ stays true while more bytes are needed.
    bool Handshake(std::string& out) {
        for (;;) {
            // A record starts with its content type (20 to 23); Wine would wait for the rest of
            // "+OK ..." from a server that does not speak TLS on this port.
            if (!done_ && !received_.empty() && (received_[0] < 20 || received_[0] > 23))
                return Fail("the server's reply is not TLS");
            SecBuffer inBuffers[2] = {
                {static_cast<ULONG>(received_.size()), SECBUFFER_TOKEN, received_.data()},
                {0, SECBUFFER_EMPTY, nullptr},
            };
            SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
            SecBuffer outBuffers[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
            SecBufferDesc outDesc{SECBUFFER_VERSION, 2, outBuffers};
            ULONG attributes = 0;
            TimeStamp expiry;
            const bool first = !haveContext_;
            const SECURITY_STATUS status = InitializeSecurityContextW(
                &credentials_, first ? nullptr : &context_, sniName_, kContextRequest, 0, 0, first ? nullptr : &inDesc,
                0, first ? &context_ : nullptr, &outDesc, &attributes, &expiry);
            if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) haveContext_ = true;
            // A token goes out on failure too: with extended errors it is the alert for the server.
            if (outBuffers[0].pvBuffer != nullptr)
                out.append(static_cast<const char*>(outBuffers[0].pvBuffer), outBuffers[0].cbBuffer);
            for (SecBuffer& b : outBuffers)
                if (b.pvBuffer != nullptr) FreeContextBuffer(b.pvBuffer);
            if (status == SEC_E_INCOMPLETE_MESSAGE) return true;
            if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return Fail("InitializeSecurityContext", status);
            KeepExtra(first ? nullptr : &inBuffers[1]);
            if (status == SEC_E_OK) return Finished();
            if (received_.empty()) return true;
        }
    }

    bool Finished() {
        handshaking_ = false;
        if (done_) return true;
        SECURITY_STATUS status = QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
        if (status != SEC_E_OK) return Fail("QueryContextAttributes", status);
        if (sizes_.cbMaximumMessage == 0) return Fail("QueryContextAttributes", SEC_E_INTERNAL_ERROR);
        // The last guard against an older protocol, whatever the credentials made of the request.
        SecPkgContext_ConnectionInfo info{};
        status = QueryContextAttributesW(&context_, SECPKG_ATTR_CONNECTION_INFO, &info);
        if (status != SEC_E_OK) return Fail("QueryContextAttributes", status);
        if ((info.dwProtocol & kModernClientProtocols) == 0)
            return Fail("the server offers only TLS 1.1 or older (" + Hex32(info.dwProtocol) + ")");
        done_ = true;
        return true;
    }

    // The bytes after what a call used stay for the next call; without an EXTRA buffer it used all.
    void KeepExtra(const SecBuffer* extra) {
        if (extra != nullptr && extra->BufferType == SECBUFFER_EXTRA && extra->cbBuffer > 0 &&
            extra->cbBuffer <= received_.size())
            received_.erase(0, received_.size() - extra->cbBuffer);
        else
            received_.clear();
    }

    // One record of received_ decrypted into `plain`; `wait` when the record is not complete yet.
    bool Decrypt(std::string& plain, bool& wait) {
        SecBuffer buffers[4] = {
            {static_cast<ULONG>(received_.size()), SECBUFFER_DATA, received_.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = DecryptMessage(&context_, &desc, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            wait = true;
            return true;
        }
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
            return Fail("DecryptMessage", status);
        // The buffers point into received_, which is decrypted in place: copy out before it changes.
        std::string rest;
        for (const SecBuffer& b : buffers) {
            if (b.BufferType == SECBUFFER_DATA && b.pvBuffer != nullptr)
                plain.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
            else if (b.BufferType == SECBUFFER_EXTRA && b.pvBuffer != nullptr)
                rest.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
        }
        received_ = std::move(rest);
        if (status == SEC_I_CONTEXT_EXPIRED) {
            closed_ = true;  // the server's close_notify
            received_.clear();
        } else if (status == SEC_I_RENEGOTIATE) {
            handshaking_ = true;  // a handshake message after the handshake: it goes to the context
        }
        return true;
    }

    void CheckChain(PCCERT_CONTEXT cert, PeerCertificate& c) {
        LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        para.RequestedUsage.Usage.cUsageIdentifier = 1;
        para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
        PCCERT_CHAIN_CONTEXT found = nullptr;
        // Revocation from the cache only: an offline check must not hang the check cycle.
        if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para,
                                     CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                         CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY,
                                     nullptr, &found)) {
            c.systemText = "CertGetCertificateChain " + Hex32(GetLastError());
            return;
        }
        const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(found);
        const DWORD status = found->TrustStatus.dwErrorStatus;
        c.chainTrusted = (status & ~kNotTrustFindings) == 0;
        c.revoked = (status & CERT_TRUST_IS_REVOKED) != 0;
        // An issuer outside its validity period makes the chain's dates fail too.
        if (c.dates == CertDates::kValid && (status & CERT_TRUST_IS_NOT_TIME_VALID) != 0) c.dates = CertDates::kExpired;
        c.systemText = ChainText(status);

        // The policy stops at its first error: with trust, dates and revocation ignored here
        // (the chain said those), what it finds is about the name.
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                        SECURITY_FLAG_IGNORE_REVOCATION | SECURITY_FLAG_IGNORE_WRONG_USAGE;
        ssl.pwszServerName = serverName_.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG | CERT_CHAIN_POLICY_IGNORE_ALL_NOT_TIME_VALID_FLAGS |
                         CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS | CERT_CHAIN_POLICY_IGNORE_WRONG_USAGE_FLAG;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS result{};
        result.cbSize = sizeof result;
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, found, &policy, &result)) {
            result.dwError = GetLastError();
            if (result.dwError == 0) result.dwError = static_cast<DWORD>(TRUST_E_FAIL);
        }
        c.nameMatches = result.dwError == 0;
        if (result.dwError == 0) return;
        if (!c.systemText.empty()) c.systemText += "; ";
        c.systemText +=
            "policy: " + Hex32(result.dwError) + " " + PolicyErrorText(static_cast<HRESULT>(result.dwError));
        // Another refusal left the name unchecked: the certificate is not trusted whatever the chain said.
        if (result.dwError != static_cast<DWORD>(CERT_E_CN_NO_MATCH) && !c.revoked) c.chainTrusted = false;
    }

    bool Fail(const char* call, SECURITY_STATUS status) {
        return Fail(std::string(call) + " " + Hex32(static_cast<unsigned long>(status)) + ": " + StatusText(status));
    }

    bool Fail(std::string text) {
        failed_ = true;
        if (failure_.empty()) failure_ = std::move(text);
        return false;
    }

    CredHandle credentials_;
    CtxtHandle context_;
    bool haveCredentials_ = false;
    bool haveContext_ = false;
    std::wstring serverName_;
    wchar_t* sniName_ = nullptr;  // serverName_ when it is a name, else none
    std::string received_;        // bytes received and not yet used by Schannel
    SecPkgContext_StreamSizes sizes_{};
    bool handshaking_ = true;
    bool done_ = false;
    bool closed_ = false;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace

std::unique_ptr<TlsEngine> CreateTlsEngine() { return std::make_unique<SchannelEngine>(); }

}  // namespace lw
