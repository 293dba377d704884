// The version check: one small HTTP exchange that fetches a page up to its end marker, the
// comparison of the published version code with the program's own, and the user's sentence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "version/version_transport.h"

namespace lw {

class CheckEngine;

// The caller's buffer holds the text and its NUL.
inline constexpr std::size_t kPageBufferSize = 10000;
inline constexpr int kReceiveChunk = 255;
inline constexpr std::string_view kPageEndMarker = "<END>";

// The program's own comparison code (string 61233 holds the same).
inline constexpr std::string_view kOwnVersionCode = "020204-000";

inline constexpr std::string_view kVersionRowTitle = "ﾊﾞｰｼﾞｮﾝ";
inline constexpr std::string_view kVersionCheckFailed = "ﾊﾞｰｼﾞｮﾝﾁｪｯｸに失敗しました。";
inline constexpr std::string_view kUpdateFetchFailed = "バージョンのチェックに失敗しました。";
inline constexpr std::string_view kUpToDate = "現在が最新のバージョンです。";

struct VersionEndpoint {
    std::string host;
    int port = 80;
    std::string versionPage;  // absolute addresses: the request names scheme and host too
    std::string updatePage;
};

// The maker's server as the program uses it.
VersionEndpoint DefaultVersionEndpoint();

// Sends "GET page\r\n" and reads until "<END>". On a marker: `out` := the text before it and
// the result is its length. When the peer closes first: 0 and `out` is left as it was.
// -1 when connecting or sending fails, on a receive error or time-out, and when no marker
// comes within the buffer (the text is not cut).
int FetchPage(VersionTransport& transport, std::string_view host, int port, std::string_view page, std::string& out);

// A version code "RRRRRR-BBBBBB": both numbers read as atoi reads them.
struct VersionCode {
    long release = 0;
    long build = 0;
};
VersionCode ParseVersionCode(std::string_view text);

// 0 when `remote` is newer than `own`, else 1. Writes "%06ld" and "%03ld" of the remote numbers.
int CompareVersionCodes(std::string_view remote, std::string_view own, std::string& releaseText, std::string& buildText);

// Fetches the version page and compares it: 0 newer published, 1 up to date, -1 not fetched.
int CompareVersion(VersionTransport& transport, const VersionEndpoint& endpoint, std::string_view own,
                   std::string& releaseText, std::string& buildText);

// The sentence for a comparison result 0 or 1 and the remote release text.
std::string VersionSentence(int result, std::string_view releaseText);

// CompareVersion and its sentence; on -1 `out` is left unchanged.
int VersionMessage(VersionTransport& transport, const VersionEndpoint& endpoint, std::string_view own, std::string& out);

// The start-up check: a result row "ﾊﾞｰｼﾞｮﾝ" with the sentence, or with the failure text.
void AddStartupVersionRow(CheckEngine& engine, VersionTransport& transport, const VersionEndpoint& endpoint,
                          std::string_view own);

}  // namespace lw
