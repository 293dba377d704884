// Import of the older settings files from arbitrary bytes: the records imported are within
// their limits, and they survive the INI files that take them over at the next save (saved,
// loaded and saved again, the files are the same).
//
// Input: one byte naming the file ('z' for "zev.dll", anything else "Larkwhistler.conf"),
// then its content.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/account_store.h"
#include "settings/legacy_import.h"
#include "settings/options_store.h"
#include "settings/records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace lw;

// Fresh empties the "old" and "ini" folders under this one before each input, so no file an
// earlier input left behind reaches the next import or the next comparison.
fuzz::ScratchDir scratch("legacy");

// The files whose bytes are compared after each save; a file a save did not write reads as absent
// on both sides and still compares.
const char* const kIniFiles[] = {kServerInfoFile, kMailInfoFile, kConfigFile};

// Writes both stores into dir, then returns each file's bytes (nullopt when absent) in kIniFiles
// order, so two calls compare index by index.
std::vector<std::optional<std::string>> Save(const fs::path& dir, const AccountStore& accounts,
                                             const CheckOptions& options) {
    fuzz::Check(SaveAccounts(dir, accounts), "SaveAccounts failed");
    fuzz::Check(SaveOptions(dir, options), "SaveOptions failed");
    std::vector<std::optional<std::string>> saved;
    for (const char* name : kIniFiles) saved.push_back(fuzz::ReadIfPresent(dir / name));
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without this, an empty input would have no selector byte and data[0] would be read past the
    // end.
    if (size == 0) return 0;
    const bool zev = data[0] == 'z';
    const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);

    const fs::path old = scratch.Fresh("old");
    // The folder holds only the legacy file, so whatever the loads below take in comes from the
    // input.
    fuzz::PutFile(old / (zev ? kLegacyZevFile : kLegacyConfFile), content);
    auto imported = std::make_unique<AccountStore>();
    CheckOptions importedOptions;
    fuzz::Check(LoadAccountsWithImport(old, *imported) == 0, "the accounts were not imported");
    fuzz::Check(LoadOptionsWithImport(old, importedOptions) == 0, "the options were not imported");

    fuzz::Check(imported->SvrCount >= 0 && imported->SvrCount <= kMaxAccounts, "account count out of range");
    for (int a = 0; a < imported->SvrCount; ++a)
        fuzz::Check(imported->Accounts[a].MailCount >= 0 && imported->Accounts[a].MailCount <= kMaxAddresses,
                    "address count out of range");
    fuzz::Check(importedOptions.MB.MBCount >= 0 && importedOptions.MB.MBCount <= kMaxApps,
                "application count out of range");
    fuzz::Check(importedOptions.MBAppIndex >= -1 && importedOptions.MBAppIndex < kMaxApps, "MBAppIndex names no slot");
    fuzz::Check(importedOptions.CfgTiming >= kMinTiming && importedOptions.CfgTiming <= kMaxTiming,
                "CfgTiming out of range");

    // The round trip runs in a separate empty folder, so the loads below see only what Save wrote,
    // never the legacy file.
    const fs::path ini = scratch.Fresh("ini");
    const auto first = Save(ini, *imported, importedOptions);
    auto loaded = std::make_unique<AccountStore>();
    CheckOptions loadedOptions;
    fuzz::Check(LoadAccountsWithImport(ini, *loaded) == 0, "the saved accounts did not load");
    fuzz::Check(LoadOptionsWithImport(ini, loadedOptions) == 0, "the saved options did not load");
    // This second save must match the first byte for byte: any imported value the INI files cannot
    // carry would change between the two.
    const auto second = Save(ini, *loaded, loadedOptions);
    for (std::size_t i = 0; i < first.size(); ++i)
        fuzz::CheckSameFile(second[i], first[i], "imported settings did not survive their INI files");
    return 0;
}
