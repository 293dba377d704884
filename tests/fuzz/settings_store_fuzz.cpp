// The account and options stores on arbitrary settings files: whatever a folder holds, the
// records loaded from it are within their limits, a save over it leaves exactly the new files,
// and what was saved loads back to the same records (a second save writes the same bytes).
//
// Input: the files ServerInfo.ini, MailInfo.ini, Config.ini, then the "_bak" copies of the
// three, separated by lines "===="; files after the last part are absent.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/account_store.h"
#include "settings/options_store.h"
#include "settings/records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace lw;

const char* const kFiles[] = {kServerInfoFile, kMailInfoFile, kConfigFile};

fuzz::ScratchDir scratch("settings");

void CheckLimits(const AccountStore& accounts, const CheckOptions& options) {
    fuzz::Check(accounts.SvrCount >= 0 && accounts.SvrCount <= kMaxAccounts, "account count out of range");
    for (int a = 0; a < accounts.SvrCount; ++a)
        fuzz::Check(accounts.Accounts[a].MailCount >= 0 && accounts.Accounts[a].MailCount <= kMaxAddresses,
                    "address count out of range");
    fuzz::Check(options.MB.MBCount >= 0 && options.MB.MBCount <= kMaxApps, "application count out of range");
    fuzz::Check(options.MBAppIndex >= -1 && options.MBAppIndex < kMaxApps, "MBAppIndex names no slot");
    fuzz::Check(options.CfgTiming >= kMinTiming && options.CfgTiming <= kMaxTiming, "CfgTiming out of range");
    fuzz::Check(options.CfgCloseTime >= kMinCloseTime && options.CfgCloseTime <= kMaxCloseTime,
                "CfgCloseTime out of range");
    fuzz::Check(options.CfgTimeout >= kMinTimeout && options.CfgTimeout <= kMaxTimeout, "CfgTimeout out of range");
}

// Loads the folder into fresh records, saves them back over it and returns what was saved.
std::vector<std::optional<std::string>> LoadAndSave(const fs::path& dir) {
    auto accounts = std::make_unique<AccountStore>();
    CheckOptions options;
    LoadAccounts(dir, *accounts);
    LoadOptions(dir, options);
    CheckLimits(*accounts, options);

    fuzz::Check(SaveAccounts(dir, *accounts), "SaveAccounts failed");
    fuzz::Check(SaveOptions(dir, options), "SaveOptions failed");
    std::vector<std::optional<std::string>> saved;
    for (const char* name : kFiles) {
        saved.push_back(fuzz::ReadIfPresent(dir / name));
        fuzz::Check(!fuzz::ReadIfPresent(dir / (std::string(name) + "_bak")), "a save left a _bak file behind");
    }
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> parts = fuzz::SplitFiles(in, 6);

    const fs::path dir = scratch.Fresh("dir");
    for (std::size_t i = 0; i < parts.size(); ++i)
        fuzz::PutFile(dir / (std::string(kFiles[i % 3]) + (i < 3 ? "" : "_bak")), parts[i]);

    const auto first = LoadAndSave(dir);
    const auto second = LoadAndSave(dir);
    for (std::size_t i = 0; i < first.size(); ++i)
        fuzz::CheckSameFile(second[i], first[i], "a saved file did not load back to the same records");
    return 0;
}
