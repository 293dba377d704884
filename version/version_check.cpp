/*
 * Runs the version check over a VersionTransport. FetchPage sends one request line and collects
 * chunks until the end marker. CompareVersion parses the fetched code and the program's own code
 * and decides whether the published one is newer, and VersionSentence and VersionMessage turn that
 * result into the user's text. AddStartupVersionRow puts that text, or the failure text, into a
 * CheckEngine result row. Every path through FetchPage closes the transport, so each transport
 * serves one exchange.
 */
#include "version/version_check.h"

#include <cstdio>
#include <cstdlib>

#include "engine/check_engine.h"

namespace lw {
namespace {

// The longest text the caller's buffer takes beside its NUL.
constexpr std::size_t kMaxPageText = kPageBufferSize - 1;

// atoi of at most `count` characters from `from`; empty when the text is shorter.
long NumberAt(std::string_view text, std::size_t from, std::size_t count) {
    // strtol stops at the first non-digit. For example, "020204-000" read from 0 for 6 gives
    // 20204, and from 7 for 6 gives 0.
    if (from >= text.size()) return 0;
    std::string piece(text.substr(from, count));
    return std::strtol(piece.c_str(), nullptr, 10);
}

std::string Printf(const char* format, long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

VersionEndpoint DefaultVersionEndpoint() {
    return {"larkwhistler.example.org", 80, "http://larkwhistler.example.org/version/current.txt",
            "http://larkwhistler.example.org/version/news.txt"};
}

int FetchPage(VersionTransport& transport, std::string_view host, int port, std::string_view page, std::string& out) {
    if (transport.Connect(host, port) != 0) {
        transport.Close();
        return -1;
    }
    // A bare request line with no protocol version or headers.
    std::string request = "GET ";
    request.append(page);
    request.append("\r\n");
    if (transport.Send(request) != 0) {
        transport.Close();
        return -1;
    }
    std::string text;
    int result = 0;
    char chunk[kReceiveChunk];
    while (true) {
        const int n = transport.Receive(chunk, kReceiveChunk);
        // When the peer closes before any marker arrives, the result stays 0 and out is left
        // untouched.
        if (n == 0) break;
        // A count larger than the chunk is treated as an error, like a failed receive.
        if (n < 0 || n > kReceiveChunk) {
            result = -1;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        // The search covers the whole collected text, so a marker split across two chunks is still
        // found.
        const std::size_t marker = text.find(kPageEndMarker);
        if (marker == std::string::npos) {
            // A marker arriving now would start beyond what the buffer can take.
            if (text.size() > kMaxPageText + kPageEndMarker.size() - 1) {
                result = -1;
                break;
            }
            continue;
        }
        // A marker at 9999 is still accepted, because 9999 bytes plus the NUL fit the caller's
        // buffer.
        if (marker > kMaxPageText) {
            result = -1;
            break;
        }
        text.resize(marker);
        // The caller's buffer is a C string: a NUL in the page ends it.
        out = text.substr(0, text.find('\0'));
        result = static_cast<int>(out.size());
        break;
    }
    transport.Close();
    return result;
}

VersionCode ParseVersionCode(std::string_view text) {
    return {NumberAt(text, 0, 6), NumberAt(text, 7, 6)};
}

int CompareVersionCodes(std::string_view remote, std::string_view own, std::string& releaseText, std::string& buildText) {
    const VersionCode theirs = ParseVersionCode(remote);
    const VersionCode ours = ParseVersionCode(own);
    // The release decides first, and the build counts only when the releases are equal. For
    // example, remote 020205-000 is newer than own 020204-999.
    const bool newer = theirs.release > ours.release || (theirs.release == ours.release && theirs.build > ours.build);
    // Both texts are written whether or not the remote code is newer.
    releaseText = Printf("%06ld", theirs.release);
    buildText = Printf("%03ld", theirs.build);
    // The sense is inverted: 0 means a newer version is published.
    return newer ? 0 : 1;
}

int CompareVersion(VersionTransport& transport, const VersionEndpoint& endpoint, std::string_view own,
                   std::string& releaseText, std::string& buildText) {
    std::string page;
    if (FetchPage(transport, endpoint.host, endpoint.port, endpoint.versionPage, page) < 0) return -1;
    return CompareVersionCodes(page, own, releaseText, buildText);
}

std::string VersionSentence(int result, std::string_view releaseText) {
    // Any nonzero result gives the up-to-date sentence; only 0 leads on to the version numbers.
    if (result != 0) return std::string(kUpToDate);
    char buffer[256];
    // The release text is read as three two-digit numbers: "020204" gives 2, 2 and 4, shown as
    // 2.2.4.
    std::snprintf(buffer, sizeof buffer, "%s %d.%d.%d %s", "新規バージョン", static_cast<int>(NumberAt(releaseText, 0, 2)),
                  static_cast<int>(NumberAt(releaseText, 2, 2)), static_cast<int>(NumberAt(releaseText, 4, 2)),
                  "が公開されています。確認してください。");
    return buffer;
}

int VersionMessage(VersionTransport& transport, const VersionEndpoint& endpoint, std::string_view own, std::string& out) {
    std::string release, build;
    const int result = CompareVersion(transport, endpoint, own, release, build);
    // out is written only for results 0 and 1.
    if (result >= 0) out = VersionSentence(result, release);
    return result;
}

void AddStartupVersionRow(CheckEngine& engine, VersionTransport& transport, const VersionEndpoint& endpoint,
                          std::string_view own) {
    std::string sentence;
    // A row is added in either case, with the failure text taking the place of the sentence.
    if (VersionMessage(transport, endpoint, own, sentence) < 0) sentence = kVersionCheckFailed;
    engine.AddResultRow(kVersionRowTitle, sentence, "");
}

}  // namespace lw
