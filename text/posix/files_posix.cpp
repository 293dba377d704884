#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "text/files.h"

namespace lw {

bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    // The new directory entry must reach the disk too, or a power cut could bring back the old one.
    const int dir = open(to.parent_path().empty() ? "." : to.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return true;
    fsync(dir);
    close(dir);
    return true;
}

}  // namespace lw
