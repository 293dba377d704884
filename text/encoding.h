// Conversions between CP932 and the encodings of the outside world.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// CP932 -> UTF-8 (for printing); bytes that are not valid CP932 become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// UTF-8 -> CP932; characters without a CP932 form become '?'.
std::string Utf8ToCp932(std::string_view utf8);

#ifdef _WIN32
// For the W functions of the Win32 boundary.
std::wstring Cp932ToUtf16(std::string_view cp932);
std::string Utf16ToCp932(std::wstring_view utf16);
// The CP932 form of a text that must stay itself, such as a path: nothing when a character
// has no CP932 form (no best-fit stand-in: "Zoë" must not become the other folder "Zoe").
std::optional<std::string> Utf16ToCp932Exact(std::wstring_view utf16);
#endif

// The path of the file `cp932Name` (a CP932 text) in the directory `dir`.
std::filesystem::path SettingsFilePath(const std::filesystem::path& dir, std::string_view cp932Name);

}  // namespace lw
