// Pieces the fuzz targets share: a scratch folder for the parsers that read files, one
// input cut into several files, and a failed check that libFuzzer records as a crash.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lw::fuzz {

// Prints what went wrong, both texts with their bytes escaped, and aborts: libFuzzer keeps
// the input as a crash.
[[noreturn]] inline void Fail(const char* what, std::string_view got = {}, std::string_view want = {}) {
    auto print = [](const char* label, std::string_view bytes) {
        std::fprintf(stderr, "  %s (%zu bytes): \"", label, bytes.size());
        for (unsigned char c : bytes.substr(0, 2000)) {
            if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"')
                std::fputc(c, stderr);
            else
                std::fprintf(stderr, "\\x%02X", c);
        }
        std::fprintf(stderr, "\"\n");
    };
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what);
    if (!got.empty() || !want.empty()) {
        print("got", got);
        print("want", want);
    }
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

inline void CheckEqual(std::string_view got, std::string_view want, const char* what) {
    if (got != want) Fail(what, got, want);
}

// A folder of this process's own, removed at exit: under $LW_FUZZ_SCRATCH when set (the
// script's own folder, cleared even after a crash), else in /dev/shm where there is one, as
// the targets write and read several small files for every input.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view name) {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (const char* chosen = std::getenv("LW_FUZZ_SCRATCH"); chosen != nullptr && *chosen != '\0')
            base = chosen;
        else if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path();
        root_ = base / ("lw-fuzz-" + std::string(name) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_, ec);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // An empty folder `sub` inside it: whatever the last input left there is gone.
    std::filesystem::path Fresh(std::string_view sub) const {
        const std::filesystem::path dir = root_ / std::string(sub);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir, ec);
        if (ec) Fail("cannot create the scratch folder");
        return dir;
    }

private:
    std::filesystem::path root_;
};

// The line that separates the files of one input, so that seeds stay readable.
inline constexpr std::string_view kFileSeparator = "\n====\n";

// The files of one input: the pieces between separators, at most `maxParts` (the last one
// takes the rest). A file beyond the pieces present is absent, not empty.
inline std::vector<std::string_view> SplitFiles(std::string_view data, std::size_t maxParts) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < maxParts) {
        const std::size_t at = data.find(kFileSeparator);
        if (at == std::string_view::npos) break;
        parts.push_back(data.substr(0, at));
        data.remove_prefix(at + kFileSeparator.size());
    }
    parts.push_back(data);
    return parts;
}

// The bytes of a file, or nothing when it does not exist.
inline std::optional<std::string> ReadIfPresent(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) Fail("cannot open a file that exists");
    std::string bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

inline void CheckSameFile(const std::optional<std::string>& got, const std::optional<std::string>& want,
                          const char* what) {
    if (got != want) Fail(what, got ? *got : "<absent>", want ? *want : "<absent>");
}

// Writes the bytes as they are; the project's own helpers are what the targets test.
inline void PutFile(const std::filesystem::path& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) Fail("cannot write a fuzz file");
    std::fclose(f);
}

}  // namespace lw::fuzz
