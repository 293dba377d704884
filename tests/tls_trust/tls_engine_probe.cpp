// Drives this platform's TlsEngine over a blocking socket and feeds it what arrives in pieces of
// a chosen size, so that run_tls_engine.py can check records cut anywhere and many records in
// one piece against a real TLS server.
//
//     tls_engine_probe SERVERNAME PORT PIECE OUTFILE
//
// Connects to 127.0.0.1:PORT, runs the handshake for SERVERNAME and prints the certificate's
// findings as key=value lines. Then it sends "ECHO n" and n bytes (sealed in one call), then
// "BULK", reads until the server closes and only then decrypts everything it received; the
// decrypted stream goes to OUTFILE. PIECE 0 feeds each read whole.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/tls_engine.h"

namespace {

int Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "tls_engine_probe: %s %s\n", what, detail.c_str());
    return 1;
}

bool SendAll(SOCKET s, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Everything that has arrived; after a short pause, so that bytes sent together come together.
int ReadSome(SOCKET s, std::string& into) {
    char buffer[65536];
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return n;
    into.append(buffer, static_cast<std::size_t>(n));
    Sleep(100);
    u_long pending = 0;
    while (ioctlsocket(s, FIONREAD, &pending) == 0 && pending > 0) {
        const int more = recv(s, buffer, sizeof buffer, 0);
        if (more <= 0) break;
        into.append(buffer, static_cast<std::size_t>(more));
    }
    return n;
}

bool Feed(lw::TlsEngine& tls, const std::string& bytes, std::size_t piece, std::string& out, std::string& plain) {
    if (piece == 0) piece = bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        if (!tls.Receive(std::string_view(bytes).substr(at, piece), out, plain)) return false;
    return true;
}

const char* DatesText(lw::CertDates dates) {
    switch (dates) {
        case lw::CertDates::kValid: return "valid";
        case lw::CertDates::kExpired: return "expired";
        case lw::CertDates::kNotYetValid: return "not-yet-valid";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Fail("usage: tls_engine_probe SERVERNAME PORT PIECE OUTFILE");
    const std::size_t piece = static_cast<std::size_t>(std::atoi(argv[3]));
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Fail("WSAStartup");
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(argv[2])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Fail("connect");

    auto tls = lw::CreateTlsEngine();
    std::string out, plain;
    if (!tls->Begin(argv[1], out)) return Fail("Begin", tls->FailureText());
    while (!tls->HandshakeDone()) {
        if (!SendAll(s, out)) return Fail("send");
        out.clear();
        std::string received;
        if (ReadSome(s, received) <= 0) return Fail("the server closed during the handshake");
        if (!Feed(*tls, received, piece, out, plain)) return Fail("handshake", tls->FailureText());
    }
    if (!SendAll(s, out)) return Fail("send");
    out.clear();

    const lw::PeerCertificate c = tls->Certificate();
    std::printf("sha256=%s\nsubject=%s\nissuer=%s\nfrom=%s\nto=%s\n", c.sha256.c_str(), c.subject.c_str(),
                c.issuer.c_str(), c.validFrom.c_str(), c.validTo.c_str());
    std::printf("trusted=%d\nname=%d\ndates=%s\nrevoked=%d\nsystem=%s\ndescription=%s\n", c.chainTrusted,
                c.nameMatches, DatesText(c.dates), c.revoked, c.systemText.c_str(), tls->Description().c_str());

    const std::string payload(40000, 'p');
    std::string sealed;
    if (!tls->Seal("ECHO " + std::to_string(payload.size()) + "\r\n" + payload + "BULK\r\n", sealed))
        return Fail("Seal", tls->FailureText());
    if (!SendAll(s, sealed)) return Fail("send");
    std::string received;
    while (ReadSome(s, received) > 0) {
    }
    closesocket(s);
    std::printf("received=%zu\n", received.size());
    if (!Feed(*tls, received, piece, out, plain)) return Fail("Receive", tls->FailureText());
    std::ofstream(argv[4], std::ios::binary) << plain;
    WSACleanup();
    return 0;
}
