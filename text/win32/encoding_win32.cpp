#include <windows.h>

#include "text/encoding.h"

namespace lw {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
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

}  // namespace

// Always code page 932, never the system's ANSI page: right on every Windows locale.
std::wstring Cp932ToUtf16(std::string_view cp932) { return ToWide(932, cp932); }
std::string Utf16ToCp932(std::wstring_view utf16) { return FromWide(932, utf16); }
std::string Cp932ToUtf8(std::string_view cp932) { return FromWide(CP_UTF8, ToWide(932, cp932)); }
std::string Utf8ToCp932(std::string_view utf8) { return FromWide(932, ToWide(CP_UTF8, utf8)); }

std::filesystem::path SettingsFilePath(const std::filesystem::path& dir, std::string_view cp932Name) {
    return dir / Cp932ToUtf16(cp932Name);
}

}  // namespace lw
