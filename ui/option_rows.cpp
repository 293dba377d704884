/*
 * Holds the static tables and the rules behind the two settings pages: the option rows with their
 * value texts and editors, the info-bar captions and list columns, and the account and address
 * selection and delete rules. Item codes tie the option logic together, because OnOffField,
 * OptionValueText, EditorFor and SecondsField all dispatch on the same codes, so a new option
 * needs matching cases in each. The selection lives in a PageSelection that the caller keeps and
 * passes in. The delete helpers each repair one kind of index-keyed state after a deletion:
 * application links, runtime counters and the selection.
 */
#include "ui/option_rows.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "notify/mouse_actions.h"
#include "resources/resource.h"
#include "ui/dialog_control_rules.h"

namespace lw {

int PageModeOf(int pageId) {
    if (pageId == ID_PAGE_MAIL_SETTINGS) return kMailPage;
    if (pageId == ID_PAGE_APP_SETTINGS) return kAppPage;
    return -1;
}

namespace {

// The text of every blank row.
constexpr const char* kBlankText = "　";  // one full-width space

// Row order is display order. Every blank row shares string id 61221 and is told apart only by its
// code 200-203, and both the startup and the other-settings headings carry code 101. The sub field
// is the mouse event for kKindMouse rows and the application slot for kKindApp rows, matching code
// − 10 and code − 17.
constexpr OptionRow kRows[kOptionRowCount] = {
    {61246, kKindOnOff, 0, 100, 3, "メール受信時設定"},
    {61209, kKindOnOff, 0, 0, 3, "  BEEP音を鳴らす"},
    {61245, kKindOnOff, 0, 27, 3, "  Scroll Lock点滅"},
    {61244, kKindOnOff, 0, 2, 3, "  対象結果受信時に結果表示画面を表示"},
    {61211, kKindOnOff, 0, 3, 3, "  エラー発生時に結果表示画面を表示"},
    {61257, kKindOnOff, 0, 33, 3, "  受信結果画面を自動的に閉じる"},
    {61258, kKindSeconds, 0, 34, 3, "  受信結果画面表示時間"},
    {61221, kKindOnOff, 0, 200, 0, kBlankText},
    {61247, kKindOnOff, 0, 101, 1, "起動時設定"},
    {61212, kKindCheckText, 0, 5, 1, "  メールの自動チェックを実行"},
    {61213, kKindCheckText, 0, 6, 1, "  アプリケーション起動にパスワードを要求"},
    {61251, kKindSeconds, 0, 28, 1, " 通信タイムアウト設定"},
    {61252, kKindOnOff, 0, 29, 1, " 通信ログ表示"},
    {61221, kKindOnOff, 0, 201, 0, kBlankText},
    {61248, kKindOnOff, 0, 101, 1, "その他設定"},
    {61214, kKindOnOff, 0, 8, 1, "  アプリケーションの更新情報を自動的にチェック"},
    {61253, kKindOnOff, 0, 30, 1, "  未承諾広告メール削除"},
    {61254, kKindOnOff, 0, 31, 1, "  削除指定メールをファイルに保存"},
    {61256, kKindOnOff, 0, 32, 1, "  スタートアップに登録"},
    {61221, kKindOnOff, 0, 202, 0, kBlankText},
    {61249, kKindOnOff, 0, 102, 2, "マウス操作設定"},
    {61215, kKindMouse, 0, 10, 2, "  マウス左クリック操作"},
    {61216, kKindMouse, 1, 11, 2, "  マウス左ダブルクリック操作"},
    {61217, kKindMouse, 2, 12, 2, "  マウス右クリック操作"},
    {61218, kKindMouse, 3, 13, 2, "  マウス右ダブルクリック操作"},
    {61219, kKindMouse, 4, 14, 2, "  マウス中クリック操作"},
    {61220, kKindMouse, 5, 15, 2, "  マウス中ダブルクリック操作"},
    {61221, kKindOnOff, 0, 203, 0, kBlankText},
    {61250, kKindOnOff, 0, 103, 3, "登録アプリケーション設定"},
    {61222, kKindApp, 0, 17, 0, "  アプリケーション登録 １"},
    {61223, kKindApp, 1, 18, 0, "  アプリケーション登録 ２"},
    {61224, kKindApp, 2, 19, 0, "  アプリケーション登録 ３"},
    {61225, kKindApp, 3, 20, 0, "  アプリケーション登録 ４"},
    {61226, kKindApp, 4, 21, 0, "  アプリケーション登録 ５"},
    {61227, kKindApp, 5, 22, 0, "  アプリケーション登録 ６"},
    {61228, kKindApp, 6, 23, 0, "  アプリケーション登録 ７"},
    {61229, kKindApp, 7, 24, 0, "  アプリケーション登録 ８"},
    {61230, kKindApp, 8, 25, 0, "  アプリケーション登録 ９"},
    {61231, kKindApp, 9, 26, 0, "  アプリケーション登録 １０"},
};

// The names of the mouse actions, by code; the string table holds the same texts.
constexpr const char* kMouseActionNames[] = {
    " 処理なし",        " メールのチェックを実行", " メニューを表示",
    " 設定画面を開く",  " 登録メールソフトの一覧を表示", " アプリケーションの終了",
    " 全メール再チェック", " アプリケーションの起動", " 受信結果表示",
};

// The two texts shared by every plain on/off row.
constexpr const char* OnOff(bool on) { return on ? " あり" : " なし"; }

}  // namespace

std::span<const OptionRow> OptionRows() { return kRows; }

// Only these ten codes are on/off options; EditorFor and OptionValueText both use the null result
// to tell the other codes apart.
bool* OnOffField(CheckOptions& o, int code) {
    switch (code) {
        case 0: return &o.CfgBeep;
        case 2: return &o.CfgMsg;
        case 3: return &o.CfgErrMsg;
        case 8: return &o.CfgVerChk;
        case 27: return &o.CfgScrollLock;
        case 29: return &o.CfgProtLog;
        case 30: return &o.CfgUnconsent;
        case 31: return &o.CfgSaveCM;
        case 32: return &o.CfgShortcutSU;
        case 33: return &o.CfgCloseMsg;
        default: return nullptr;
    }
}

// Special texts come first: code 31 is also an on/off field, but it gets its own wording here
// before the generic on/off text is reached.
std::string OptionValueText(const CheckOptions& o, int code, std::string_view previous) {
    char buffer[64];
    switch (code) {
        case 5:
            // snprintf truncates at 63 bytes plus the terminator, so a long text is cut rather
            // than overflowing the buffer.
            std::snprintf(buffer, sizeof buffer, "%s  %d 分毎", o.CfgTimer ? " 自動チェック あり" : " 自動チェック なし",
                          o.CfgTiming);
            return buffer;
        case 6: return o.CfgUsePswd ? " パスワード 必要" : " パスワード 不要";
        case 31: return o.CfgSaveCM ? " 削除メール保存 必要" : " 削除メール保存 不要";
        case 28:
        case 34:
            std::snprintf(buffer, sizeof buffer, " %d 秒", code == 28 ? o.CfgTimeout : o.CfgCloseTime);
            return buffer;
        default: break;
    }
    if (const bool* flag = OnOffField(o, code)) return OnOff(*flag);
    // Mouse codes 10-15 map to the mouse events 0-5; for example, code 12 asks MouseActionCode for
    // event 2 and names the action it returns.
    if (code >= 10 && code <= 15) {
        int action = MouseActionCode(o, code - 10);
        if (action >= 0 && action < static_cast<int>(std::size(kMouseActionNames))) return kMouseActionNames[action];
        // An action code outside the name table keeps whatever the cell showed before.
        return std::string(previous);
    }
    // Codes 17-26 show the name of the registered application in slots 0-9.
    if (code >= 17 && code <= 26) return o.MB.Apps[code - 17].K_MB_NAME.str();
    // Headings, blank rows and unknown codes leave the cell empty.
    return {};
}

int OptionRowIconPosition(const OptionRow& row) {
    // Headings use iconSel directly as the position (0-3). Other rows shift a non-zero iconSel
    // past those, so iconSel 1-3 becomes position 4-6. For example, the beep row (iconSel 3) gets
    // position 6, and its heading gets position 3.
    if (IsHeadingCode(row.code)) return row.iconSel;
    return row.iconSel == 0 ? 0 : 3 + row.iconSel;
}

OptionEditor EditorFor(const OptionRow& row) {
    switch (row.kind) {
        case kKindOnOff: {
            // A default CheckOptions serves only as a probe. The returned pointer is thrown away;
            // only whether the code maps to a field matters, so headings and blank rows get None.
            CheckOptions probe;
            return OnOffField(probe, row.code) ? OptionEditor::Choice : OptionEditor::None;
        }
        case kKindCheckText:
            // Codes 5 and 6 are the only check-and-text rows in the table.
            return row.code == 5 ? OptionEditor::Interval
                   : row.code == 6 ? OptionEditor::StartupPassword
                                   : OptionEditor::None;
        case kKindMouse: return OptionEditor::MouseOp;
        case kKindApp: return OptionEditor::AppRegister;
        case kKindSeconds: return OptionEditor::NumberInput;
        default: return OptionEditor::None;
    }
}

// Null for every code but the two seconds options; SecondsField mirrors this mapping.
const SecondsPrompt* SecondsPromptFor(int code) {
    if (code == 28) return &kTimeoutPrompt;
    if (code == 34) return &kCloseTimePrompt;
    return nullptr;
}

std::int32_t* SecondsField(CheckOptions& o, int code) {
    if (code == 28) return &o.CfgTimeout;
    if (code == 34) return &o.CfgCloseTime;
    return nullptr;
}

// ---------------------------------------------------------------- pages

namespace {
constexpr std::uint32_t kMailBarColour = PackRgb(210, 170, 170);
constexpr std::uint32_t kAppBarColour = PackRgb(170, 170, 210);
// Indexed by page mode and then bar; BarCommandAction gives no action to any button that reads
// "-----".
constexpr BarLayout kBars[2][2] = {
    {{" メールアカウント設定 [３０件まで登録可能]", kMailBarColour, {"追 加", "更 新", "削 除"}},
     {" チェック対象アドレス設定 [サーバー毎に５０件まで登録可能]", kMailBarColour, {"追 加", "更 新", "削 除"}}},
    {{" アプリケーション設定", kAppBarColour, {"初 期", "-----", "ロ グ"}},
     {" アプリケーションログ", kAppBarColour, {"消 去", "-----", "-----"}}},
};

constexpr ColumnDef kAccountColumns[] = {
    {"ニックネーム", 140, ColumnAlign::Left},  {"ＰＯＰ３サーバー", 160, ColumnAlign::Left},
    {"ユーザー名", 100, ColumnAlign::Left},    {"着信指定", 60, ColumnAlign::Centre},
    {"音声再生", 60, ColumnAlign::Centre},     {"音声ファイル", 150, ColumnAlign::Left},
    {"ポート", 50, ColumnAlign::Right},
};
constexpr ColumnDef kAddressColumns[] = {
    {"ニックネーム", 120, ColumnAlign::Left},
    {"チェック対象メールアドレス", 180, ColumnAlign::Left},
    {"音声ファイル", 250, ColumnAlign::Left},
};
constexpr ColumnDef kOptionColumns[] = {
    {"設 定 項 目", 300, ColumnAlign::Left},
    {"設 定 内 容", 200, ColumnAlign::Left},
};
constexpr ColumnDef kLogColumns[] = {{"内 容", 500, ColumnAlign::Left}};
}  // namespace

const BarLayout& PageBar(int page, int bar) {
    // Any page other than kAppPage falls back to the mail bars, and any bar other than 1 to the
    // upper one, so out-of-range arguments never index past the table.
    return kBars[page == kAppPage ? 1 : 0][bar == 1 ? 1 : 0];
}

std::span<const ColumnDef> AccountColumns() { return kAccountColumns; }
std::span<const ColumnDef> AddressColumns() { return kAddressColumns; }
std::span<const ColumnDef> OptionColumns() { return kOptionColumns; }
std::span<const ColumnDef> LogColumns() { return kLogColumns; }

// The cell order must follow kAccountColumns, and the port is printed in decimal.
std::vector<std::string> AccountCells(const ServerAccount& a) {
    return {a.SvrName.str(),           a.SvrAddr.str(),
            a.SvrUser.str(),           a.SvrAll ? "指 定" : "全 件",
            a.SvrWaveUse ? " あり" : " なし", a.SvrWave.str(),
            std::to_string(a.SvrPort)};
}

std::vector<std::string> AddressCells(const TargetAddress& a) {
    return {a.MailName.str(), a.MailAddr.str(), a.MailWave.str()};
}

std::vector<std::string> LogRows(const std::vector<std::string>& protocolLog, bool protLog) {
    if (!protLog) return {};
    // A reversed copy, so the last entry of protocolLog becomes the first row.
    return {protocolLog.rbegin(), protocolLog.rend()};
}

// ---------------------------------------------------------------- mail page rules

namespace {
// In use means below SvrCount, not merely within the array.
bool AccountInUse(const AccountStore& store, int index) { return index >= 0 && index < store.SvrCount; }
}  // namespace

ServerAccount* SelectedAccount(AccountStore& store, const PageSelection& selection) {
    return AccountInUse(store, selection.account) ? &store.Accounts[selection.account] : nullptr;
}

bool SelectAccountRow(AccountStore& store, PageSelection& selection, int row, bool checked) {
    // The address selection is dropped because it belonged to the previous account. The account
    // index is stored even when the row is past SvrCount, so SelectedAccount then returns null.
    selection.address = -1;
    selection.account = row;
    // The check-box state is written only to an account in use. The result is always true, since
    // the address list must follow any change of account.
    if (ServerAccount* account = SelectedAccount(store, selection)) account->SvrUse = checked;
    return true;
}

void SelectAddressRow(AccountStore& store, PageSelection& selection, int row, bool checked) {
    ServerAccount* account = SelectedAccount(store, selection);
    if (!account || row < 0) return;
    // A row past MailCount is still kept as the selection but writes nothing.
    selection.address = row;
    if (row < account->MailCount) account->Addresses[row].MailUse = checked;
}

BarAction BarCommandAction(int page, int bar, int button, const AccountStore& store,
                           const PageSelection& selection) {
    if (page == kAppPage) {
        if (bar == 0 && button == 0) return BarAction::ResetOptions;
        if (bar == 0 && button == 2) return BarAction::ToggleLog;
        if (bar == 1 && button == 0) return BarAction::ClearLog;
        return BarAction::None;
    }
    if (bar == 0) {
        bool selected = AccountInUse(store, selection.account);
        switch (button) {
            // Adding needs no selection; once SvrCount reaches kMaxAccounts the button yields
            // AccountLimit instead, so the caller can show kAccountLimitText.
            case 0: return store.SvrCount >= kMaxAccounts ? BarAction::AccountLimit : BarAction::AddAccount;
            case 1: return selected ? BarAction::ChangeAccount : BarAction::None;
            case 2: return selected ? BarAction::DeleteAccount : BarAction::None;
            default: return BarAction::None;
        }
    }
    // The lower bar does nothing without an account in use; for example, with SvrCount 2 and
    // account 3 selected, every button gives None.
    if (bar != 1 || !AccountInUse(store, selection.account)) return BarAction::None;
    const ServerAccount& account = store.Accounts[selection.account];
    bool selected = selection.address >= 0 && selection.address < account.MailCount;
    switch (button) {
        case 0: return account.MailCount >= kMaxAddresses ? BarAction::AddressLimit : BarAction::AddAddress;
        case 1: return selected ? BarAction::ChangeAddress : BarAction::None;
        case 2: return selected ? BarAction::DeleteAddress : BarAction::None;
        default: return BarAction::None;
    }
}

BarAction OpenRowAction(int list, const AccountStore& store, const PageSelection& selection, int row) {
    // On the account list the clicked row counts, not the stored selection.
    if (list == 0) return AccountInUse(store, row) ? BarAction::ChangeAccount : BarAction::None;
    if (list != 1 || !AccountInUse(store, selection.account)) return BarAction::None;
    const ServerAccount& account = store.Accounts[selection.account];
    return row >= 0 && row < account.MailCount ? BarAction::ChangeAddress : BarAction::None;
}

SettingEntry NewAccountEntry() { return ServerAccount::NewFromList(); }

void FollowDeletedAccount(CheckOptions& options, int index) {
    for (AppEntry& app : options.MB.Apps) {
        // Example: deleting account 3 turns application servers 2, 3 and 5 into 2, -1 and 4, and
        // an application already at -1 stays there.
        if (app.K_MB_SERVER == index) app.K_MB_SERVER = -1;
        else if (app.K_MB_SERVER > index) --app.K_MB_SERVER;
    }
}

void ShiftCountersAfterAccountDelete(AccountStore& store, int index) {
    if (index < 0 || index >= kMaxAccounts) return;
    // Each later slot moves down one place, both its count and its row of per-address counts; the
    // last slot is then zeroed so that no stale count remains.
    for (int i = index; i + 1 < kMaxAccounts; ++i) {
        store.NewCount[i] = store.NewCount[i + 1];
        std::copy(std::begin(store.AddrNewCount[i + 1]), std::end(store.AddrNewCount[i + 1]), store.AddrNewCount[i]);
    }
    store.NewCount[kMaxAccounts - 1] = 0;
    std::fill(std::begin(store.AddrNewCount[kMaxAccounts - 1]), std::end(store.AddrNewCount[kMaxAccounts - 1]), 0);
}

void ShiftCountersAfterAddressDelete(AccountStore& store, int account, int index) {
    // Out-of-range indices are ignored.
    if (account < 0 || account >= kMaxAccounts || index < 0 || index >= kMaxAddresses) return;
    std::int32_t* counts = store.AddrNewCount[account];
    // An overlapping copy towards the front, which std::copy permits because the destination
    // starts before the source.
    std::copy(counts + index + 1, counts + kMaxAddresses, counts + index);
    counts[kMaxAddresses - 1] = 0;
}

// Both indices return to -1.
void ClearAfterAccountDelete(PageSelection& selection) { selection = PageSelection{}; }

void ClearAfterAddressDelete(PageSelection& selection) { selection.address = -1; }

}  // namespace lw
