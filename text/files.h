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
// Replaces the file's content in one step: the bytes go to a temporary file beside it
// (`path` + ".tmp"), are flushed to the disk, and that file then takes the place of the old
// one, so a crash at any moment leaves the old content or the new, never a part. False when
// a step failed; the old file is then untouched and the temporary file removed.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);
// Appends the bytes and flushes them to the disk; false unless all of them are there.
bool AppendFileBytes(const std::filesystem::path& path, std::string_view bytes);
bool FileExists(const std::filesystem::path& path);
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
bool RemoveFile(const std::filesystem::path& path);

// Moves `from` over `to` in one step, replacing it, and makes the move itself durable.
bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to);

// `path` with `suffix` appended to its last component ("Config.ini" -> "Config.ini_bak").
std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix);

// For tests: the steps of ReplaceFileContents (0 opening the temporary file, then each
// piece written, the flush to disk, the close, the replacement) are counted over the calls
// from now on, and step `step` fails; a failing write stores half of its piece first. With
// `crash` the call then stops as a dying process would, leaving the temporary file as it
// is. A negative `step` ends the injection.
void InjectReplaceFault(int step, bool crash);

}  // namespace lw

namespace lw {
// The line end of text files that other programs of the platform read.
#ifdef _WIN32
inline constexpr std::string_view kTextLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextLineEnd = "\n";
#endif
}  // namespace lw
