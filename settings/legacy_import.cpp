#include "settings/legacy_import.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/encoding.h"
#include "text/files.h"
#include "settings/account_store.h"
#include "settings/ini_file.h"
#include "settings/profile_fields.h"
#include "settings/options_store.h"

namespace lw {

namespace {

constexpr std::size_t kConfLineBuffer = 260;
constexpr std::size_t kZevLineBuffer = 256;

// The lines of an old settings file as the old program read them: a text-mode
// stream (CR LF read as LF, reading ends at a Ctrl-Z) taken by fgets into a
// fixed buffer, so a line longer than the buffer arrives in pieces.
class LineReader {
public:
    LineReader(std::string_view bytes, std::size_t bufferSize) : limit_(bufferSize - 1) {
        text_.reserve(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\x1A') break;
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            text_ += bytes[i];
        }
    }

    // The next line without its line feed; nothing at the end of the file.
    std::optional<std::string> Next() {
        if (pos_ >= text_.size()) return std::nullopt;
        std::size_t end = std::min(text_.size(), pos_ + limit_);
        std::size_t lf = text_.find('\n', pos_);
        bool endsLine = lf != std::string::npos && lf < end;
        if (endsLine) end = lf;
        std::string line = text_.substr(pos_, end - pos_);
        pos_ = endsLine ? end + 1 : end;
        return line;
    }

    // Passes over `count` lines; false when the file ends first.
    bool Skip(long long count) {
        for (long long i = 0; i < count; ++i)
            if (!Next()) return false;
        return true;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
    std::size_t limit_;
};

// The digit at `index`, 0 where the line has no digit there.
int DigitAt(std::string_view line, std::size_t index) {
    return index < line.size() && line[index] >= '0' && line[index] <= '9' ? line[index] - '0' : 0;
}

std::string_view From(std::string_view line, std::size_t index) {
    return index < line.size() ? line.substr(index) : std::string_view{};
}

// Reads the next line into `out`; false at the end of the file.
bool ReadLine(LineReader& in, std::string& out) {
    auto line = in.Next();
    if (!line) return false;
    out = std::move(*line);
    return true;
}

// A password line, whole: its bytes are not text.
template <std::size_t N>
bool ReadPassword(LineReader& in, FixedText<N>& field) {
    std::string line;
    if (!ReadLine(in, line)) return false;
    field = line;
    return true;
}

template <std::size_t N>
bool ReadText(LineReader& in, FixedText<N>& field) {
    std::string line;
    if (!ReadLine(in, line)) return false;
    field = profile::StoredText(line);  // as the INI files keep it, so it saves and loads back alike
    return true;
}

bool ReadNumber(LineReader& in, std::int32_t& value) {
    std::string line;
    if (!ReadLine(in, line)) return false;
    value = ParseLeadingInt(line);
    return true;
}

// Every imported account takes part in checks with USER/PASS on port 110.
void SetImportedAccountDefaults(ServerAccount& account) {
    account.SvrUse = true;
    account.SvrPort = kDefaultPort;
    account.SvrApop = false;
}

// Reads `count` addresses of `lineCount` lines each; only the first 50 are kept,
// the lines of the others are passed over. MailCount counts the addresses reached.
bool ReadAddresses(LineReader& in, ServerAccount& account, std::int32_t count, int lineCount) {
    account.MailCount = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        if (j >= kMaxAddresses) {
            if (!in.Skip(lineCount)) return false;
            continue;
        }
        TargetAddress& address = account.Addresses[j];
        std::string first;
        if (!ReadLine(in, first)) return false;
        address.MailName = profile::StoredText(first);
        address.MailUse = true;
        account.MailCount = j + 1;
        if (!ReadText(in, address.MailAddr)) return false;
        if (lineCount == 3 && !ReadText(in, address.MailWave)) return false;
    }
    return true;
}

// Accounts of "Larkwhistler.conf": 9 lines each, then 3 per address. SvrCount
// counts the accounts reached, so a file that ends early leaves no phantom ones.
void ImportConfAccounts(LineReader& in, AccountStore& store) {
    store.SvrCount = 0;
    std::int32_t count = 0;
    if (!in.Skip(1) || !ReadNumber(in, count)) return;
    for (int i = 0; i < std::min(count, kMaxAccounts); ++i) {
        ServerAccount& account = store.Accounts[i];
        std::string flags;
        if (!ReadLine(in, flags)) return;
        store.SvrCount = i + 1;
        SetImportedAccountDefaults(account);
        account.SvrAll = DigitAt(flags, 0) > 1;
        account.SvrWaveUse = DigitAt(flags, 2) > 1;
        if (!ReadText(in, account.SvrName) || !ReadText(in, account.SvrAddr) || !ReadText(in, account.SvrUser)) return;
        std::string password;
        if (!ReadLine(in, password)) return;
        std::string plain(From(password, 3));  // three leading characters carry nothing
        XorBytes(plain.data(), plain.size(), kPasswordXor);
        account.SvrPswd = plain;
        std::int32_t mailCount = 0;
        if (!ReadText(in, account.SvrWave) || !in.Skip(2) || !ReadNumber(in, mailCount)) return;
        if (!ReadAddresses(in, account, mailCount, 3)) return;
    }
}

// Accounts of "zev.dll": 6 lines each, then 2 per address.
void ImportZevAccounts(LineReader& in, AccountStore& store) {
    store.SvrCount = 0;
    std::int32_t count = 0;
    if (!ReadNumber(in, count)) return;
    for (int i = 0; i < std::min(count, kMaxAccounts); ++i) {
        ServerAccount& account = store.Accounts[i];
        std::int32_t mailCount = 0;
        if (!ReadNumber(in, mailCount)) return;
        store.SvrCount = i + 1;
        SetImportedAccountDefaults(account);
        if (!ReadText(in, account.SvrName) || !ReadText(in, account.SvrAddr) || !ReadText(in, account.SvrUser) ||
            !ReadPassword(in, account.SvrPswd))
            return;
        std::int32_t all = 0;
        if (!ReadNumber(in, all)) return;
        account.SvrAll = all == 0;
        if (!ReadAddresses(in, account, mailCount, 2)) return;
    }
}

// Passes over the account part to reach the options. Every account the file
// announces is passed over, even beyond the 30 that are imported, so the options
// are never taken from account lines.
bool SkipAccounts(LineReader& in, int headLines, int linesBeforeCount, int linesAfterCount, int linesPerAddress) {
    std::int32_t count = 0;
    if (!in.Skip(headLines - 1) || !ReadNumber(in, count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t mailCount = 0;
        if (!in.Skip(linesBeforeCount) || !ReadNumber(in, mailCount) || !in.Skip(linesAfterCount)) return false;
        if (mailCount > 0 && !in.Skip(static_cast<long long>(mailCount) * linesPerAddress)) return false;
    }
    return true;
}

void ImportConfOptions(LineReader& in, CheckOptions& options) {
    options.CfgErrMsg = false;
    options.CfgVerChk = false;
    std::string line;
    if (!SkipAccounts(in, 2, 8, 0, 3) || !ReadLine(in, line)) return;
    options.CfgBeep = DigitAt(line, 0) > 0;
    options.CfgWave = DigitAt(line, 1) > 0;
    options.CfgMsg = DigitAt(line, 2) > 0;
    options.CfgTimer = DigitAt(line, 4) > 0;
    options.CfgUsePswd = DigitAt(line, 5) > 0;
    options.CfgTiming = ParseLeadingInt(From(line, 7).substr(0, 2));
    if (options.CfgTiming < 1) options.CfgTiming = 15;
    std::int32_t* mouse[] = {&options.CfgLMouse1, &options.CfgLMouse2, &options.CfgRMouse1,
                             &options.CfgRMouse2, &options.CfgMMouse1, &options.CfgMMouse2};
    for (std::size_t m = 0; m < std::size(mouse); ++m) *mouse[m] = DigitAt(line, 9 + m);

    if (!ReadPassword(in, options.CfgPswd)) return;
    std::int32_t count = 0;
    if (!ReadNumber(in, count)) return;
    if (count <= 0) {
        for (AppEntry& app : options.MB.Apps) app.K_MB_AUTO = false;
        options.MBAppIndex = -1;
        return;
    }
    for (int k = 0; k < std::min(count, kMaxApps); ++k) {
        AppEntry& app = options.MB.Apps[k];
        if (!ReadLine(in, line)) return;
        options.MB.MBCount = k + 1;
        app.K_MB_AUTO = DigitAt(line, 0) > 0;
        app.K_MB_SERVER = ParseLeadingInt(From(line, 1));
        std::int32_t mouseFlag = 0;
        if (!ReadNumber(in, mouseFlag)) return;
        if (mouseFlag > 0) options.MBAppIndex = k;  // a later flagged application wins
        if (!ReadText(in, app.K_MB_NAME) || !ReadText(in, app.K_MB_PATH)) return;
    }
}

void ImportZevOptions(LineReader& in, CheckOptions& options) {
    std::int32_t number = 0;
    if (!SkipAccounts(in, 1, 0, 5, 2)) return;
    if (!ReadNumber(in, number)) return;
    options.CfgTimer = number > 0;
    if (!ReadNumber(in, options.CfgTiming)) return;
    if (!ReadNumber(in, number)) return;
    options.CfgMsg = number > 0;
    if (!ReadNumber(in, number)) return;
    options.CfgUsePswd = number > 0;
    ReadText(in, options.CfgPswd);
}

std::optional<std::string> ReadLegacy(const std::filesystem::path& dir, const char* name) {
    return ReadFileBytes(SettingsFilePath(dir, name));
}

}  // namespace

int ImportLegacyAccounts(const std::filesystem::path& dir, AccountStore& store) {
    if (auto conf = ReadLegacy(dir, kLegacyConfFile)) {
        LineReader in(*conf, kConfLineBuffer);
        ImportConfAccounts(in, store);
        return 0;
    }
    if (auto zev = ReadLegacy(dir, kLegacyZevFile)) {
        LineReader in(*zev, kZevLineBuffer);
        ImportZevAccounts(in, store);
        return 0;
    }
    return 1;
}

int ImportLegacyOptions(const std::filesystem::path& dir, CheckOptions& options) {
    if (auto conf = ReadLegacy(dir, kLegacyConfFile)) {
        options = CheckOptions{};
        LineReader in(*conf, kConfLineBuffer);
        ImportConfOptions(in, options);
    } else if (auto zev = ReadLegacy(dir, kLegacyZevFile)) {
        options = CheckOptions{};
        LineReader in(*zev, kZevLineBuffer);
        ImportZevOptions(in, options);
    } else {
        return 1;
    }
    ClampOptionRanges(options);
    return 0;
}

int LoadAccountsWithImport(const std::filesystem::path& dir, AccountStore& store) {
    if (LoadAccounts(dir, store) == 0) return 0;
    return ImportLegacyAccounts(dir, store);
}

int LoadOptionsWithImport(const std::filesystem::path& dir, CheckOptions& options) {
    if (LoadOptions(dir, options) == 0) return 0;
    return ImportLegacyOptions(dir, options);
}

}  // namespace lw
