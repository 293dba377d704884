#include "notify/launcher_rules.h"

namespace lw {
namespace {

constexpr unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// `lowerPattern` is lower-case ASCII; `text` may hold any bytes.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lowerPattern) {
    if (text.size() != lowerPattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (FoldAscii(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lowerPattern[i])) return false;
    return true;
}

}  // namespace

LaunchCommand SplitLaunchPath(std::string_view registeredPath) {
    constexpr std::size_t kExtLength = 4;
    const std::size_t length = registeredPath.size();
    // w is the end of the four bytes compared; w > 4 keeps the first four bytes out of the search.
    for (std::size_t w = length; w > kExtLength; --w) {
        std::string_view ext = registeredPath.substr(w - kExtLength, kExtLength);
        if (!EqualsIgnoringAsciiCase(ext, ".exe") && !EqualsIgnoringAsciiCase(ext, ".com")) continue;
        if (w == length) break;
        return {std::string(registeredPath.substr(0, w)), std::string(registeredPath.substr(w))};
    }
    return {std::string(registeredPath), std::string()};
}

bool ImagePathMatches(std::string_view imagePathCp932, std::string_view registeredPath) {
    return !imagePathCp932.empty() && imagePathCp932.starts_with(registeredPath);
}

}  // namespace lw
