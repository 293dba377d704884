// The settings records: accounts with their target addresses, options, registered
// applications. Plain data of fixed-size CP932 fields, copied whole by value.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/fixed_text.h"

namespace lw {

constexpr int kMaxAccounts = 30;
constexpr int kMaxAddresses = 50;
constexpr int kMaxApps = 10;
constexpr int kDefaultPort = 110;
constexpr int kTlsPort = 995;

// An account's protection of its connection, kept as SvrSecure.
enum class Security : int {
    kNone = 0,      // plain POP3
    kTls = 1,       // TLS from the first byte
    kStartTls = 2,  // plain connection, then STLS
};

// 64 hex digits, the form SvrCertHash keeps.
bool IsCertHash(std::string_view text);

// The field block an account starts with (the account dialog edits exactly this).
struct SettingEntry {
    Text51 SvrName;
    Text51 SvrAddr;
    bool SvrApop = false;
    Text51 SvrUser;
    Text51 SvrPswd;
    Path261 SvrWave;
    bool SvrWaveUse = false;
    bool SvrUse = false;
    std::int32_t SvrPort = 0;
    bool SvrAll = false;
    std::int32_t SvrSecure = 0;  // 0 plain, 1 TLS from the first byte, 2 STLS
    FixedText<65> SvrCertHash;   // the SHA-256 of the one certificate trusted as it is, or empty
};

// One target address of an account: the fields of the block that an address uses.
struct TargetAddress {
    Text51 MailName;
    Text51 MailAddr;
    Path261 MailWave;
    bool MailUse = false;

    // A new address added from the address list.
    static TargetAddress NewFromList();
};

struct ServerAccount : SettingEntry {
    std::int32_t MailCount = 0;
    TargetAddress Addresses[kMaxAddresses];

    // A new account added from the account list.
    static ServerAccount NewFromList();

    // 0 done; -1 refused because the account already has 50 addresses.
    int AddAddress(const TargetAddress& address);
    // Moves the later addresses down one slot; -1 for an index not in use.
    int DeleteAddress(int index);
};

// About 550 KB: keep instances on the heap, not on a thread's stack.
struct AccountStore {
    AccountStore();

    std::int32_t SvrCount = 0;
    ServerAccount Accounts[kMaxAccounts];
    // Runtime only, never persisted: new-mail counters until the user acknowledges.
    std::int32_t NewCount[kMaxAccounts] = {};
    std::int32_t AddrNewCount[kMaxAccounts][kMaxAddresses] = {};

    // 0 done; -1 refused because 30 accounts exist. The account's MailCount is set to 0.
    int AddAccount(const ServerAccount& account);
    // Moves the later accounts down one slot; -1 for an index not in use.
    int DeleteAccount(int index);
    void ClearCounters();
};

struct AppEntry {
    Text51 K_MB_NAME;
    Path261 K_MB_PATH;
    std::int32_t K_MB_SERVER = -1;  // account index, -1 = none
    bool K_MB_AUTO = false;
};

// Tray mouse action codes.
enum MouseAction : std::int32_t {
    kMouseNone = 0,
    kMouseCheck = 1,
    kMouseMenu = 2,
    kMouseOpenConfig = 3,
    kMouseAppList = 4,
    kMouseQuit = 5,
    kMouseRecheckAll = 6,
    kMouseStartApp = 7,
    kMouseShowResults = 8,
};

struct CheckOptions {
    // Every field at its fresh value (the defaults operation).
    CheckOptions() = default;

    bool CfgBeep = false;
    bool CfgWave = false;  // stored and carried only; WAV playback follows SvrWaveUse
    bool CfgMsg = false;
    bool CfgErrMsg = false;
    bool CfgCloseMsg = false;
    std::int32_t CfgCloseTime = 60;
    bool CfgTimer = true;
    std::int32_t CfgTiming = 15;
    std::int32_t CfgTimeout = 120;
    bool CfgUsePswd = false;
    Text51 CfgPswd;
    bool CfgVerChk = false;
    bool CfgScrollLock = false;
    bool CfgProtLog = false;
    bool CfgUnconsent = false;
    bool CfgSaveCM = false;
    bool CfgShortcutSU = false;
    std::int32_t CfgLMouse1 = kMouseNone;
    std::int32_t CfgLMouse2 = kMouseOpenConfig;
    std::int32_t CfgRMouse1 = kMouseMenu;
    std::int32_t CfgRMouse2 = kMouseQuit;
    std::int32_t CfgMMouse1 = kMouseNone;
    std::int32_t CfgMMouse2 = kMouseNone;
    std::int32_t MBAppIndex = -1;
    // The application block: the count, then the ten entries, handed to the dialogs as one.
    struct AppBlock {
        std::int32_t MBCount = 0;
        AppEntry Apps[kMaxApps];
    } MB;
    std::int32_t K_RE_WIDTH[3] = {100, 100, 100};

    // 0 done; -1 refused because 10 applications are registered.
    int AddApp(const AppEntry& app);
    // Moves the later applications down one slot; -1 for an index not in use.
    int DeleteApp(int index);
    // The reset command: fresh values except MBAppIndex and the column widths.
    void ResetToDefaults();
};

// The refusal text of the 11th application.
inline constexpr const char* kTooManyAppsText = "アプリケーションは１０件までしか登録できません。";

}  // namespace lw
