// Whole-file helpers over std::filesystem; they report failure and never throw.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// The bytes of the file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);
// Writes the bytes, replacing the file; false when it could not be written completely.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
// Appends the bytes and flushes them to the disk; false unless all of them are there.
bool AppendFileBytes(const std::filesystem::path& path, std::string_view bytes);
bool FileExists(const std::filesystem::path& path);
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
bool RemoveFile(const std::filesystem::path& path);

// `path` with `suffix` appended to its last component ("Config.ini" -> "Config.ini_bak").
std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix);

}  // namespace lw

namespace lw {
// The line end of text files that other programs of the platform read.
#ifdef _WIN32
inline constexpr std::string_view kTextLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextLineEnd = "\n";
#endif
}  // namespace lw
