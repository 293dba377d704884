/*
 * CP932 conversions on Windows, always through UTF-16 with the fixed code page 932. Each
 * conversion first asks the Win32 call for the output size, then converts into a buffer of exactly
 * that size. The no-best-fit path also reports whether any character had to become '?'.
 */
#include <windows.h>

#include "text/encoding.h"

namespace lw {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
    // Empty input returns at once, so the size query never runs on a zero length.
    if (text.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Without best fit: a character CP932 lacks becomes '?', never a look-alike.
std::string FromWideNoBestFit(std::wstring_view text, bool* lost) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    // usedDefault turns true when a character had no CP932 form and '?' was put in its place; a
    // '?' already in the text does not set it.
    int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, "?", &usedDefault);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), n, "?", &usedDefault);
    if (lost != nullptr) *lost = usedDefault != FALSE;
    return out;
}

}  // namespace

std::optional<std::string> Utf16ToCp932Exact(std::wstring_view utf16) {
    bool lost = false;
    std::string out = FromWideNoBestFit(utf16, &lost);
    // One lost character refuses the whole text, since it would no longer name the same thing.
    if (lost) return std::nullopt;
    return out;
}

// Always code page 932, never the system's ANSI page: right on every Windows locale.
std::wstring Cp932ToUtf16(std::string_view cp932) { return ToWide(932, cp932); }
std::string Utf16ToCp932(std::wstring_view utf16) { return FromWide(932, utf16); }
std::string Cp932ToUtf8(std::string_view cp932) { return FromWide(CP_UTF8, ToWide(932, cp932)); }
std::string Utf8ToCp932(std::string_view utf8) {
    const std::wstring wide = ToWide(CP_UTF8, utf8);
    // A character beyond the first plane is two units: one '?' for it, as natively.
    std::wstring units;
    units.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // E.g. U+1F600 arrives as the pair D83D DE00 and leaves as a single '?'.
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                          wide[i + 1] <= 0xDFFF;
        units += pair ? L'?' : wide[i];
        if (pair) ++i;
    }
    return FromWideNoBestFit(units, nullptr);
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& dir, std::string_view cp932Name) {
    return dir / Cp932ToUtf16(cp932Name);
}

}  // namespace lw
