/*
 * Checks and conversions behind the program's dialogs: server and address forms, number prompts,
 * check-box prompts, mouse choices and the registered applications. Forms are filled from settings
 * records as plain strings and validated field by field in a fixed order. Most apply functions
 * write the record only after every check passes, so a refused form leaves it as it was. A problem
 * comes back either as the field to focus plus a message, or as a message pointer with nullptr for
 * success. AppRegisterModel keeps a selected row over an application block and adds, updates and
 * deletes entries in it.
 */
#include "ui/dialog_rules.h"

#include <algorithm>
#include <cstdio>

#include "engine/seen_list.h"
#include "engine/tls_policy.h"
#include "text/cp932.h"
#include "settings/account_store.h"
#include "settings/ini_file.h"

namespace lw {

namespace {

// Spaces and NULs count as blank, and an empty text is blank too.
bool IsBlankText(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\0') return false;
    return true;
}

std::string TooLongMessage(const char* what, int limit) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%sが長すぎます。%dバイト(全角%d文字)までにしてください。", what, limit,
                  limit / 2);
    return buffer;
}

constexpr const char* kNameMissing = "登録名称が入力されていません。必ず入力してください。";
constexpr const char* kServerMissing = "サーバーアドレスが入力されていません。必ず入力してください。";
constexpr const char* kUserMissing = "ユーザー名が入力されていません。必ず入力してください。";
constexpr const char* kPasswordMissing = "パスワードが入力されていません。必ず入力してください。";

// An unknown protection counts as none.
int ValidSecurity(int security) { return security >= 0 && security < kSecurityChoiceCount ? security : 0; }

// Two names that give the same seen-mail file would share it.
bool NameTaken(std::string_view name, const AccountStore* accounts, int editedIndex) {
    if (accounts == nullptr) return false;
    // Names are compared through SeenFileKey, since equal keys mean one shared file even when the
    // names differ.
    const std::string key = SeenFileKey(name);
    // Stops at kMaxAccounts even when SvrCount is larger, and skips the entry being edited, so it
    // may keep its own name.
    for (int a = 0; a < std::min(accounts->SvrCount, kMaxAccounts); ++a)
        if (a != editedIndex && SeenFileKey(accounts->Accounts[a].SvrName.view()) == key) return true;
    return false;
}

}  // namespace

std::string PathOutsideCp932Message(const char* what) {
    return std::string(what) +
           "に、保存できない文字(日本語の文字コードにない文字)が含まれています。その文字を含まない場所のファイルを指定してください。";
}

std::optional<int> ParseWholeNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // Only one sign is taken, so "+-5" fails the digit check.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digitsStart = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops once the value passes 2147483648, so the long long cannot overflow however many
        // digits follow; that one value is let through for "-2147483648".
        if (value > 2147483648LL) return std::nullopt;
    }
    if (i == digitsStart) return std::nullopt;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i != text.size()) return std::nullopt;
    if (negative) value = -value;
    // E.g. "2147483648" is refused here, "-2147483648" gives INT_MIN, and " +12\t" gives 12; ""
    // and "-" fail earlier for lack of digits.
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<int>(value);
}

std::string NumberRangeMessage(int low, int high) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%d から %d までの整数を入力してください。", low, high);
    return buffer;
}

ServerForm ServerFormFrom(const SettingEntry& entry) {
    ServerForm form;
    form.name = entry.SvrName.str();
    form.server = entry.SvrAddr.str();
    form.port = std::to_string(entry.SvrPort);
    form.user = entry.SvrUser.str();
    form.password = entry.SvrPswd.str();
    form.wave = entry.SvrWave.str();
    form.waveUse = entry.SvrWaveUse;
    form.onlyAddresses = entry.SvrAll;
    form.apop = entry.SvrApop;
    form.security = ValidSecurity(entry.SvrSecure);
    form.certHash = entry.SvrCertHash.str();
    // Ties the stored pin to the stored address, so PinnedHashOf drops it once the address is
    // edited.
    form.certHashServer = entry.SvrAddr.str();
    return form;
}

std::string PinnedHashOf(const ServerForm& form) {
    if (!IsCertHash(form.certHash)) return {};
    // Single-byte letters are compared case-blind: a hash trusted for "HOST" still holds for
    // "host", but any other host loses it.
    if (ToLowerSingleByte(form.server) != ToLowerSingleByte(form.certHashServer)) return {};
    return form.certHash;
}

void TrustCertificate(ServerForm& form, std::string_view sha256, std::string_view server) {
    // Hash and server are set together, so the pin belongs to the host it was checked against.
    form.certHash = sha256;
    form.certHashServer = server;
}

std::string PortTextForSecurity(int security, std::string_view portText) {
    const std::optional<int> port = ParseWholeNumber(portText);
    // Text that does not parse is returned untouched, leaving it for the port check on apply.
    if (!port) return std::string(portText);
    const int chosen = PortForSecurity(static_cast<Security>(ValidSecurity(security)), *port);
    // A kept port returns the text as typed, spaces included; only a changed port is rewritten as
    // digits.
    return chosen == *port ? std::string(portText) : std::to_string(chosen);
}

// Checks only the fields a connection needs, and leaves name, wave and the toggles other than APOP
// untouched.
FieldProblem ProbeEntryFromForm(const ServerForm& form, SettingEntry& entry) {
    const std::optional<int> port = ParseWholeNumber(form.port);
    if (!port || *port < kPortMin || *port > kPortMax) return {kServerPort, NumberRangeMessage(kPortMin, kPortMax)};
    struct Field {
        int field;
        const std::string& text;
        const char* missing;
        const char* what;
    };
    const Field fields[] = {
        {kServerAddr, form.server, kServerMissing, "サーバーアドレス"},
        {kServerUser, form.user, kUserMissing, "ユーザー名"},
        {kServerPassword, form.password, kPasswordMissing, "パスワード"},
    };
    // Every blank check runs before any length check, so a blank password is reported ahead of an
    // over-long server address.
    for (const Field& f : fields)
        if (IsBlankText(f.text)) return {f.field, f.missing};
    for (const Field& f : fields)
        if (f.text.size() > kEntryTextLimit) return {f.field, TooLongMessage(f.what, kEntryTextLimit)};
    // Reached only when all checks pass, so a refused form leaves entry unchanged.
    entry.SvrAddr = form.server;
    entry.SvrPort = *port;
    entry.SvrUser = form.user;
    entry.SvrPswd = form.password;
    entry.SvrApop = form.apop;
    entry.SvrSecure = ValidSecurity(form.security);
    entry.SvrCertHash = PinnedHashOf(form);
    return {};
}

FieldProblem ApplyServerForm(const ServerForm& form, SettingEntry& entry, const AccountStore* accounts,
                             int editedIndex) {
    const std::optional<int> port = ParseWholeNumber(form.port);
    if (!port || *port < kPortMin || *port > kPortMax) return {kServerPort, NumberRangeMessage(kPortMin, kPortMax)};
    struct Required {
        int field;
        const std::string& text;
        const char* message;
    };
    const Required required[] = {
        {kServerName, form.name, kNameMissing},
        {kServerAddr, form.server, kServerMissing},
        {kServerUser, form.user, kUserMissing},
        {kServerPassword, form.password, kPasswordMissing},
    };
    for (const Required& r : required)
        if (IsBlankText(r.text)) return {r.field, r.message};
    // A cut text would be a different name, host or password: refuse it instead.
    struct Limited {
        int field;
        const std::string& text;
        const char* what;
        int limit;
    };
    const Limited limited[] = {
        {kServerName, form.name, "登録名称", kEntryTextLimit},
        {kServerAddr, form.server, "サーバーアドレス", kEntryTextLimit},
        {kServerUser, form.user, "ユーザー名", kEntryTextLimit},
        {kServerPassword, form.password, "パスワード", kEntryTextLimit},
        {kServerWave, form.wave, "音声ファイルパス", kEntryPathLimit},
    };
    // Lengths are CP932 byte counts; the wave path is held to kEntryPathLimit instead of
    // kEntryTextLimit.
    for (const Limited& l : limited)
        if (l.text.size() > static_cast<std::size_t>(l.limit)) return {l.field, TooLongMessage(l.what, l.limit)};
    // Runs after the blank and length checks, so a blank or over-long name is reported before a
    // clash.
    if (NameTaken(form.name, accounts, editedIndex)) return {kServerName, kNameTakenText};
    if (!AccountPasswordStorable(form.password)) return {kServerPassword, kPasswordNotStorableText};
    if (form.waveOutsideCp932) return {kServerWave, PathOutsideCp932Message("音声ファイルパス")};
    // Nothing is written until every check above has passed.
    entry.SvrName = form.name;
    entry.SvrAddr = form.server;
    entry.SvrPort = *port;
    entry.SvrUser = form.user;
    entry.SvrPswd = form.password;
    entry.SvrWave = form.wave;
    entry.SvrWaveUse = form.waveUse;
    entry.SvrAll = form.onlyAddresses;
    entry.SvrApop = form.apop;
    entry.SvrSecure = ValidSecurity(form.security);
    entry.SvrCertHash.Clear();
    entry.SvrCertHash = PinnedHashOf(form);
    return {};
}

AddressForm AddressFormFrom(const TargetAddress& address) {
    return {address.MailName.str(), address.MailAddr.str(), address.MailWave.str()};
}

FieldProblem ApplyAddressForm(const AddressForm& form, TargetAddress& address) {
    // A blank name is reported before a blank address, and both before any length.
    if (IsBlankText(form.name)) return {kAddressName, kNameMissing};
    if (IsBlankText(form.address))
        return {kAddressMail, "メールアドレスが入力されていません。必ず入力してください。"};
    if (form.name.size() > kEntryTextLimit) return {kAddressName, TooLongMessage("登録名称", kEntryTextLimit)};
    if (form.address.size() > kEntryTextLimit)
        return {kAddressMail, TooLongMessage("メールアドレス", kEntryTextLimit)};
    if (form.wave.size() > kEntryPathLimit) return {kAddressWave, TooLongMessage("音声ファイルパス", kEntryPathLimit)};
    if (form.waveOutsideCp932) return {kAddressWave, PathOutsideCp932Message("音声ファイルパス")};
    address.MailName = form.name;
    address.MailAddr = form.address;
    address.MailWave = form.wave;
    return {};
}

const char* ToggleText(EntryToggle toggle, bool on) {
    switch (toggle) {
    case EntryToggle::Apop:
        return on ? "ON ：APOP" : "OFF ：POP3";
    case EntryToggle::OnlyAddresses:
        return on ? "ON ：指定ｱﾄﾞﾚｽのみ" : "OFF ：全件対象";
    case EntryToggle::WaveUse:
        return on ? "ON ：再生あり" : "OFF ：再生なし";
    case EntryToggle::AutoStart:
        return on ? "ON ：使用" : "OFF ：未使用";
    }
    // Reached only for a value outside the enum, which gets an empty text.
    return "";
}

int SecondsOrFallback(int seconds, const SecondsPrompt& prompt) {
    // A stored value outside kSecondsMin..kSecondsMax shows the prompt's fallback instead.
    return seconds < kSecondsMin || seconds > kSecondsMax ? prompt.fallback : seconds;
}

std::string CheckSecondsText(std::string_view text) {
    const std::optional<int> seconds = ParseWholeNumber(text);
    // An empty string means the text is acceptable.
    if (seconds && *seconds >= kSecondsMin && *seconds <= kSecondsMax) return {};
    return NumberRangeMessage(kSecondsMin, kSecondsMax);
}

CheckInputSetup TimerCheckInput(const CheckOptions& options, std::string_view rowLabel) {
    CheckInputSetup setup;
    setup.caption = rowLabel;
    setup.label = "チェック間隔 (分)";
    setup.checkText = "自動チェックをする場合、チェックを入れてください。";
    setup.text = std::to_string(options.CfgTiming);
    setup.checked = options.CfgTimer;
    return setup;
}

CheckInputSetup PasswordCheckInput(const CheckOptions& options, std::string_view rowLabel) {
    CheckInputSetup setup;
    setup.caption = rowLabel;
    setup.label = "パスワードを入力してください。";
    setup.checkText = "パスワードをが必要な場合、チェックを入れてください。";
    setup.text = options.CfgPswd.str();
    setup.checked = options.CfgUsePswd;
    setup.passwordMode = true;
    return setup;
}

const char* ApplyTimerInput(CheckOptions& options, bool checked, std::string_view text) {
    // The check box state is stored whatever the number; a number outside the range leaves
    // CfgTiming unchanged and returns the message.
    options.CfgTimer = checked;
    const std::int32_t minutes = ParseLeadingInt(text);
    if (minutes < kTimingMin || minutes > kTimingMax) return kTimingTooLongText;
    options.CfgTiming = minutes;
    return nullptr;
}

const char* ApplyPasswordInput(CheckOptions& options, bool checked, std::string_view text) {
    // Both checks come before any change, so a refused password leaves the check state and the old
    // password in place.
    if (text.size() > kEntryTextLimit) return kPasswordTooLongText;
    if (!FitsOnOneIniLine(text)) return kStartupPasswordNotStorableText;
    options.CfgUsePswd = checked;
    options.CfgPswd.Clear();
    options.CfgPswd = text;
    return nullptr;
}

bool MouseCodeAllowed(int row, int code) {
    if (code < 0 || code >= kMouseCodeCount) return false;
    // The right-click row accepts only kMouseMenu; the other rows take any code in range.
    return row != kMouseRowRightClick || code == kMouseMenu;
}

bool MouseAppChoiceEnabled(int row) { return row != kMouseRowRightClick; }

int MouseRowCode(int row, int code) {
    if (row == kMouseRowRightClick) return kMouseMenu;
    return code >= 0 && code < kMouseCodeCount ? code : kMouseNone;
}

int AppComboPosition(int appIndex, int appCount) {
    // App index i sits at position i+1, and any index out of range maps to 0: index 0 gives 1,
    // while -1 or appCount gives 0.
    return appIndex >= 0 && appIndex < appCount ? appIndex + 1 : 0;
}

AppRegisterModel::AppRegisterModel(const CheckOptions::AppBlock& block, int initialIndex)
    : block_(block), selected_(-1) {
    Select(initialIndex);
}

// An out-of-range row clears the selection to -1.
void AppRegisterModel::Select(int row) { selected_ = row >= 0 && row < block_.MBCount ? row : -1; }

AppForm AppRegisterModel::FormOf(int row) const {
    if (row < 0 || row >= kMaxApps) return {};
    const AppEntry& app = block_.Apps[row];
    const int server = app.K_MB_SERVER;
    // The account index is shown one higher, with any negative value showing as 0: 2 gives 3, and
    // -1 gives 0.
    return {app.K_MB_NAME.str(), app.K_MB_PATH.str(), app.K_MB_AUTO, server >= 0 ? server + 1 : 0};
}

const char* AppRegisterModel::Validate(const AppForm& form) const {
    if (form.name.empty()) return kAppNameMissingText;
    if (form.path.empty()) return kAppPathMissingText;
    // Path261 holds at most 260 bytes, so a path of 261 or more is refused rather than cut.
    if (form.path.size() >= Path261::kCapacity) return kAppPathTooLongText;
    if (form.pathOutsideCp932) return kAppPathOutsideCp932Text;
    return nullptr;
}

const char* AppRegisterModel::Store(const AppForm& form, AppEntry& app) const {
    if (const char* problem = Validate(form)) return problem;
    app.K_MB_NAME.Clear();
    app.K_MB_NAME = form.name;
    app.K_MB_PATH.Clear();
    app.K_MB_PATH = form.path;
    app.K_MB_AUTO = form.autoStart;
    // Reverses FormOf: position 0 stores -1, and position 3 stores 2.
    app.K_MB_SERVER = form.accountPosition - 1;
    return nullptr;
}

const char* AppRegisterModel::Add(const AppForm& form) {
    if (block_.MBCount >= kMaxApps) return kTooManyAppsText;
    // Store validates before writing, so a rejected form leaves the slot and MBCount unchanged.
    if (const char* problem = Store(form, block_.Apps[block_.MBCount])) return problem;
    ++block_.MBCount;
    return nullptr;
}

const char* AppRegisterModel::Update(const AppForm& form) {
    if (selected_ < 0) return kAppNotSelectedText;
    return Store(form, block_.Apps[selected_]);
}

const char* AppRegisterModel::Delete() {
    if (selected_ < 0) return kAppNotSelectedText;
    // E.g. MBCount 3 with row 0 selected: slots 1 and 2 move to 0 and 1, slot 2 is reset, and the
    // count becomes 2. The selection is then cleared because the row holds another entry.
    for (int i = selected_; i + 1 < block_.MBCount; ++i) block_.Apps[i] = block_.Apps[i + 1];
    block_.Apps[block_.MBCount - 1] = AppEntry{};
    --block_.MBCount;
    selected_ = -1;
    return nullptr;
}

std::string AppAccountName(const AppEntry& app, const AccountStore& accounts) {
    const int index = app.K_MB_SERVER;
    // An index outside the stored accounts gives an empty name.
    if (index < 0 || index >= accounts.SvrCount) return {};
    return accounts.Accounts[index].SvrName.str();
}

}  // namespace lw
