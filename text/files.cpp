/*
 * Whole-file reads and writes over iostreams and stdio that report errors as false or an empty
 * optional. ReplaceFileContents writes a sibling ".tmp" file in pieces, flushes it to the disk,
 * closes it, and lets ReplaceFileWith move it over the target. A process-wide fault counter set by
 * InjectReplaceFault is consumed by those steps, so a test can make any one of them fail.
 */
#include "text/files.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace lw {

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // bad() marks a real read error; reaching the end only sets eof and fail.
    if (in.bad()) return std::nullopt;
    return bytes;
}

namespace {
bool Write(const std::filesystem::path& path, std::string_view bytes, std::ios::openmode mode) {
    std::ofstream out(path, std::ios::binary | mode);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream's buffer, so a write that fails only at that point still shows in
    // fail().
    out.close();
    return !out.fail();
}
}  // namespace

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    return Write(path, bytes, std::ios::trunc);
}

namespace {

struct ReplaceFault {
    int step = -1;  // counted down over the steps; the one reaching 0 fails
    bool crash = false;
};
ReplaceFault g_fault;

// True when the step about to run is the injected failure.
bool StepFails() {
    if (g_fault.step < 0) return false;
    // Fires once, on the call that finds the count at 0. E.g. step 2 lets the open and the first
    // piece through and fails the next step; the count is then -1 and injection is over.
    return g_fault.step-- == 0;
}

bool FlushToDisk(FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

FILE* OpenForWriting(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

// A few pieces even for a small settings file, so that a test can cut the write between them.
constexpr std::size_t kWritePiece = 1024;

}  // namespace

void InjectReplaceFault(int step, bool crash) { g_fault = {step, crash}; }

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temp = WithSuffix(path, ".tmp");
    FILE* file = StepFails() ? nullptr : OpenForWriting(temp);
    if (file == nullptr) return false;
    // Read once here; with crash set, the temporary file is kept after the injected failure.
    const bool crash = g_fault.crash;
    bool ok = true;
    for (std::size_t at = 0; ok && at < bytes.size(); at += kWritePiece) {
        const std::string_view piece = bytes.substr(at, kWritePiece);
        if (StepFails()) {
            // E.g. a final piece of 476 bytes stores 238 before the write is treated as failed.
            std::fwrite(piece.data(), 1, piece.size() / 2, file);
            ok = false;
        } else {
            ok = std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
        }
    }
    // Each later step runs only while ok holds, so after a failure no further step consumes the
    // count; fclose still runs to release the handle.
    ok = ok && !StepFails() && FlushToDisk(file);
    const bool closed = std::fclose(file) == 0;
    ok = ok && !StepFails() && closed;
    ok = ok && !StepFails() && ReplaceFileWith(temp, path);
    if (!ok && !crash) RemoveFile(temp);
    return ok;
}

bool AppendFileBytes(const std::filesystem::path& path, std::string_view bytes) {
#ifdef _WIN32
    FILE* file = _wfopen(path.c_str(), L"ab");
#else
    FILE* file = std::fopen(path.c_str(), "ab");
#endif
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // The caller acts on the bytes being kept (a message is deleted once its copy is written).
#ifdef _WIN32
    ok = ok && _commit(_fileno(file)) == 0;
#else
    ok = ok && fsync(fileno(file)) == 0;
#endif
    // The file is closed even when the write or flush failed, and both results must succeed.
    return std::fclose(file) == 0 && ok;
}

bool FileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

bool RemoveFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += std::filesystem::path(std::string(suffix));
    return result;
}

}  // namespace lw
