// Decisions of the account, address and option dialogs: what each confirmation checks, in
// which order, with which message, and the ranges and fallbacks of their numbers.
// All texts are CP932.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/records.h"
#include "ui/dialog_control_rules.h"

namespace lw {

// Background of the account and address dialogs; the option dialogs use kPromptBackground.
inline constexpr std::uint32_t kEntryDialogBackground = PackRgb(210, 170, 170);
inline constexpr const char* kMessageCaption = "Larkwhistler";

// A whole decimal number as a numeric edit holds it: blanks around, an optional sign, digits.
// Nothing else is a number; values beyond int32 are not numbers either.
std::optional<int> ParseWholeNumber(std::string_view text);
// The message of a numeric edit whose text is not a number from `low` to `high`.
std::string NumberRangeMessage(int low, int high);

// The first field a confirmation refuses and its message; field -1 when nothing is refused.
struct FieldProblem {
    int field = -1;
    std::string message;
    bool ok() const { return field < 0; }
};

// The account dialog's form, as the edits and check boxes hold it.
struct ServerForm {
    std::string name, server, port, user, password, wave;
    bool waveUse = false, onlyAddresses = false, apop = false;
    // The path in the edit has characters CP932 cannot hold: `wave` is not that path.
    bool waveOutsideCp932 = false;
    int security = 0;  // the choice's position: SvrSecure
    // The certificate trusted as it is, and the server it was trusted for: a pin belongs to
    // one server, so it is kept only while `server` names that one.
    std::string certHash, certHashServer;
};
enum ServerFormField { kServerName, kServerAddr, kServerPort, kServerUser, kServerPassword, kServerWave };
inline constexpr int kPortMin = 0;
inline constexpr int kPortMax = 10000;
inline constexpr int kEntryTextLimit = 50;   // bytes of a name, server, user, password or address
inline constexpr int kEntryPathLimit = 260;  // bytes of a WAV path

ServerForm ServerFormFrom(const SettingEntry& entry);
// Checks in this order: the port (0..10000), the name, server, user and password not blank,
// then that no text is longer than its field, that no other account of `accounts` (the one
// at `editedIndex` is the one being edited; -1 for a new one) has the name, that the
// password can be stored, and that CP932 holds the WAV path. On success `entry` takes the
// form; SvrUse stays.
FieldProblem ApplyServerForm(const ServerForm& form, SettingEntry& entry, const AccountStore* accounts = nullptr,
                             int editedIndex = -1);

// The certificate the form keeps: its pin when the server is still the one it was trusted
// for (host names compared without regard to case), else none.
std::string PinnedHashOf(const ServerForm& form);
// The user chose to trust the certificate `sha256` of `server` after a connection test.
void TrustCertificate(ServerForm& form, std::string_view sha256, std::string_view server);
// What a connection test needs of the form: the port, then the server, user and password not
// blank and not too long. On success `entry` takes them, with the protection and the pin.
FieldProblem ProbeEntryFromForm(const ServerForm& form, SettingEntry& entry);

// The protection choice beside the port, by SvrSecure.
inline constexpr const char* kSecurityLabel = " 接続の保護";
inline constexpr const char* kSecurityChoices[] = {"なし", "SSL/TLS", "STARTTLS"};
inline constexpr int kSecurityChoiceCount = 3;
// The port edit's text after the protection `security` was chosen: 110 and 995 follow the
// choice; any other text stays as typed.
std::string PortTextForSecurity(int security, std::string_view portText);

inline constexpr const char* kNameTakenText =
    "この登録名称はほかのアカウントで使われています(英字の大文字と小文字は区別しません)。別の登録名称を入力してください。";
inline constexpr const char* kPasswordNotStorableText =
    "このパスワードは保存できない文字(「允」「員」など、保存すると改行になる文字)を含んでいるため、次回起動時に正しく読み込めません。別のパスワードを入力してください。";
inline constexpr const char* kStartupPasswordNotStorableText =
    "パスワードに改行は使えません。再設定をしてください。";
// A path with characters that the settings files (CP932) cannot hold.
std::string PathOutsideCp932Message(const char* what);

struct AddressForm {
    std::string name, address, wave;
    bool waveOutsideCp932 = false;
};
enum AddressFormField { kAddressName, kAddressMail, kAddressWave };
AddressForm AddressFormFrom(const TargetAddress& address);
// Name, then address not blank, then the lengths. On success `address` takes the form; MailUse stays.
FieldProblem ApplyAddressForm(const AddressForm& form, TargetAddress& address);

// The check boxes of the account dialog show their state in their text.
enum class EntryToggle { Apop, OnlyAddresses, WaveUse, AutoStart };
const char* ToggleText(EntryToggle toggle, bool on);

// The seconds prompt: 30..999 to confirm; the option keeps a fallback for values outside.
inline constexpr int kSecondsMin = 30;
inline constexpr int kSecondsMax = 999;
struct SecondsPrompt {
    const char* caption;
    const char* label;
    int fallback;
};
inline constexpr SecondsPrompt kTimeoutPrompt{"タイムアウト時間(秒)", "時間(秒)を入力して下さい。", 120};
inline constexpr SecondsPrompt kCloseTimePrompt{"受信結果表示時間(秒)", "時間(秒)を入力して下さい。", 60};
// What the option stores after the prompt returned `seconds`.
int SecondsOrFallback(int seconds, const SecondsPrompt& prompt);
// The prompt's OK: empty message when `text` is a number of seconds.
std::string CheckSecondsText(std::string_view text);

// The flag-plus-text dialog.
struct CheckInputSetup {
    std::string caption, label, checkText, text;
    bool checked = false;
    bool passwordMode = false;
};
inline constexpr int kCheckInputBufferSize = 512;
inline constexpr int kTimingMin = 1;
inline constexpr int kTimingMax = 30;
inline constexpr const char* kTimingTooLongText = "設定された時間が ３０分を越えています。再設定をしてください。";
inline constexpr const char* kPasswordTooLongText = "パスワードは５０文字までです。再設定をしてください。";
CheckInputSetup TimerCheckInput(const CheckOptions& options, std::string_view rowLabel);
CheckInputSetup PasswordCheckInput(const CheckOptions& options, std::string_view rowLabel);
// After OK: CfgTimer always takes the state; CfgTiming only a number 1..30 (leading digits
// read as atoi does). The message to show when the interval was refused, else null.
const char* ApplyTimerInput(CheckOptions& options, bool checked, std::string_view text);
// After OK: at most 50 bytes that fit on one INI line set both CfgUsePswd and CfgPswd;
// another text changes neither and gives the message.
const char* ApplyPasswordInput(CheckOptions& options, bool checked, std::string_view text);

// The on/off choice.
inline constexpr const char* kChoiceYesText = "あり";
inline constexpr const char* kChoiceNoText = "なし";

// Mouse operations: rows 0..5 are CfgLMouse1 .. CfgMMouse2, codes 0..8.
inline constexpr const char* kMouseOpCaption = "マウス操作設定画面";
inline constexpr int kMouseRowRightClick = 2;
inline constexpr int kMouseCodeCount = 9;
// The right click always shows the menu: no other code, no application choice.
bool MouseCodeAllowed(int row, int code);
bool MouseAppChoiceEnabled(int row);
// The code a row shows when selected: its own, or the menu for the right click.
int MouseRowCode(int row, int code);
// Combo position of MBAppIndex: 0 "指定なし" for none or an index not in use.
int AppComboPosition(int appIndex, int appCount);

// Application registration.
inline constexpr const char* kAppDialogCaption = "アプリケーション登録画面";
inline constexpr const char* kNoneText = "指定なし";
inline constexpr const char* kAppNameMissingText = "登録名称が入力されていません";
inline constexpr const char* kAppPathMissingText = "アプリケーションパスが入力されていません";
inline constexpr const char* kAppPathTooLongText = "アプリケーションパスが長すぎます。";
inline constexpr const char* kAppNotSelectedText = "更新するデータを選択してください。";
inline constexpr const char* kAppPathOutsideCp932Text =
    "アプリケーションパスに、保存できない文字(日本語の文字コードにない文字)が含まれています。その文字を含まない場所のファイルを指定してください。";
inline constexpr int kAppPathEditLimit = 256;

struct AppForm {
    std::string name, path;
    bool autoStart = false;
    int accountPosition = 0;  // combo position: 0 none, else account index + 1
    bool pathOutsideCp932 = false;  // `path` is not the path in the edit
};

// The block being edited and the selected row (-1 none).
class AppRegisterModel {
public:
    AppRegisterModel(const CheckOptions::AppBlock& block, int initialIndex);

    const CheckOptions::AppBlock& Block() const { return block_; }
    int Selected() const { return selected_; }
    void Select(int row);
    AppForm FormOf(int row) const;

    // Each returns the refusal message, or null when done. A name longer than 50 bytes is cut
    // at a character boundary.
    const char* Add(const AppForm& form);
    const char* Update(const AppForm& form);
    const char* Delete();

private:
    const char* Store(const AppForm& form, AppEntry& app) const;
    const char* Validate(const AppForm& form) const;

    CheckOptions::AppBlock block_;
    int selected_;
};

// The third column of an application row: the account's name, empty for none or an index not in use.
std::string AppAccountName(const AppEntry& app, const AccountStore& accounts);

}  // namespace lw
