#include <windows.h>

#include "text/files.h"

namespace lw {

bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Write-through: the call returns only once the move is on the disk.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace lw
