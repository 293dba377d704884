// Import of the settings files that came before the INI files: "Larkwhistler.conf"
// and the older "zev.dll", both line-oriented text. They are only read, never
// written; the INI files take their values at the next save.
#pragma once

#include <filesystem>

#include "settings/records.h"

namespace lw {

inline constexpr const char* kLegacyConfFile = "Larkwhistler.conf";
inline constexpr const char* kLegacyZevFile = "zev.dll";

// Fills a freshly constructed store from "Larkwhistler.conf", or failing that from
// "zev.dll". 0 when one of them could be read, 1 when neither exists.
int ImportLegacyAccounts(const std::filesystem::path& dir, AccountStore& store);
// The same for the options; when a file is read the options start from their
// fresh values and take what the file carries.
int ImportLegacyOptions(const std::filesystem::path& dir, CheckOptions& options);

// Load from the INI files, else import from the older files; 1 when neither had
// anything. Accounts and options choose their source independently.
int LoadAccountsWithImport(const std::filesystem::path& dir, AccountStore& store);
int LoadOptionsWithImport(const std::filesystem::path& dir, CheckOptions& options);

}  // namespace lw
