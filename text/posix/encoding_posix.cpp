#include <iconv.h>

#include <cerrno>

#include "text/encoding.h"

namespace lw {
namespace {

// Converts with iconv; an invalid or unconvertible input byte is replaced and skipped.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    char buffer[1024];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out.append(replacement);
            ++src;  // EILSEQ or EINVAL: drop one byte and go on
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) { return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD"); }

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    // Skip whole UTF-8 sequences that CP932 cannot hold, one '?' for each.
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > utf8.size()) len = utf8.size() - i;
        // A sequence that fails converts to nothing, byte by byte: it stands for one character.
        std::string piece = Convert("CP932", "UTF-8", utf8.substr(i, len), "");
        out += piece.empty() ? "?" : piece;
        i += len;
    }
    return out;
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& dir, std::string_view cp932Name) {
    return dir / Cp932ToUtf8(cp932Name);
}

}  // namespace lw
