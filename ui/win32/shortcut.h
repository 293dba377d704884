// The shell link in the user's Startup folder that starts the program at log-on.
#pragma once

#include <string>

namespace lw {

// Creates "Larkwhistler.lnk" in the Startup folder, pointing to the running executable and
// starting in its folder, unless a file of that name is already there (which is left as it
// is). True when the file exists afterwards.
bool EnsureStartupShortcut();

// Saves a shell link at `linkPath` to `targetPath`, starting in `workingDirectory`.
// True only when the link file was saved.
bool CreateShellLink(const std::wstring& linkPath, const std::wstring& workingDirectory,
                     const std::wstring& targetPath);

}  // namespace lw
