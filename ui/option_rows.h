// The decisions of the two settings pages: the rows of the option list and their value texts,
// which editor a row opens and how its answer is taken, the captions, colours and columns of
// both pages, and the rules of the account and address lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/records.h"
#include "ui/dialog_rules.h"

namespace lw {

// Page modes.
inline constexpr int kMailPage = 0;
inline constexpr int kAppPage = 1;
// The page mode of a page identifier (61204 mail, 61205 application); -1 for any other id.
int PageModeOf(int pageId);

// ---------------------------------------------------------------- option rows

enum OptionKind : int {
    kKindOnOff = 0,      // also the headings and blank rows
    kKindCheckText = 1,  // a flag plus a text
    kKindMouse = 2,
    kKindApp = 3,
    kKindSeconds = 4,
};

struct OptionRow {
    unsigned stringId;
    int kind;
    int sub;       // the mouse event or the application slot
    int code;      // item code: 100-199 headings, 200-299 blank rows
    int iconSel;
    const char* text;  // the text of `stringId`
};

inline constexpr int kOptionRowCount = 39;
std::span<const OptionRow> OptionRows();

inline bool IsHeadingCode(int code) { return code >= 100 && code < 200; }
inline bool IsBlankCode(int code) { return code >= 200 && code < 300; }

// The on/off option of an item code; null when the code is not one of them.
bool* OnOffField(CheckOptions& options, int code);
inline const bool* OnOffField(const CheckOptions& options, int code) {
    return OnOffField(const_cast<CheckOptions&>(options), code);
}

// The second column of a row with item `code`: empty for headings, blanks and unknown codes.
// `previous` is kept for a mouse code whose action has no name.
std::string OptionValueText(const CheckOptions& options, int code, std::string_view previous = {});

// Resource ids of the seven row icons, by position.
inline constexpr unsigned kRowIconIds[7] = {141, 144, 142, 143, 167, 165, 168};
// The position (0..6) in kRowIconIds of a row's icon.
int OptionRowIconPosition(const OptionRow& row);

// The check-and-text rows split by what they edit: the interval restarts the cycle timer.
enum class OptionEditor { None, Choice, Interval, StartupPassword, MouseOp, AppRegister, NumberInput };
// The dialog a double click or Enter on the row opens.
OptionEditor EditorFor(const OptionRow& row);

// The seconds prompt of code 28 (time-out) or 34 (result display time), and its field.
const SecondsPrompt* SecondsPromptFor(int code);
std::int32_t* SecondsField(CheckOptions& options, int code);

// ---------------------------------------------------------------- pages

struct BarLayout {
    const char* caption;
    std::uint32_t colour;  // 0x00BBGGRR
    const char* buttons[3];
};
// The info bar `bar` (0 upper, 1 lower) of page mode `page`.
const BarLayout& PageBar(int page, int bar);

enum class ColumnAlign { Left, Centre, Right };
struct ColumnDef {
    const char* title;
    int width;
    ColumnAlign align;
};
std::span<const ColumnDef> AccountColumns();
std::span<const ColumnDef> AddressColumns();
std::span<const ColumnDef> OptionColumns();
std::span<const ColumnDef> LogColumns();

// The cells of an account row and of an address row, column by column.
std::vector<std::string> AccountCells(const ServerAccount& account);
std::vector<std::string> AddressCells(const TargetAddress& address);

// The rows of the log list, newest first; none while the protocol log option is off.
std::vector<std::string> LogRows(const std::vector<std::string>& protocolLog, bool protLog);

// ---------------------------------------------------------------- mail page rules

struct PageSelection {
    int account = -1;
    int address = -1;
};

// A click (or Up/Down) on account row `row` whose check box reads `checked`. Returns true when
// the address list is to be refilled (with the addresses of `selection.account`, if any).
bool SelectAccountRow(AccountStore& store, PageSelection& selection, int row, bool checked);
// The same on the address list.
void SelectAddressRow(AccountStore& store, PageSelection& selection, int row, bool checked);

// The selected account when it is in use, else null.
ServerAccount* SelectedAccount(AccountStore& store, const PageSelection& selection);

enum class BarAction {
    None,
    AddAccount,
    ChangeAccount,
    DeleteAccount,
    AccountLimit,  // a 31st account: refused with kAccountLimitText
    AddAddress,
    ChangeAddress,
    DeleteAddress,
    AddressLimit,  // a 51st address: refused with kAddressLimitText
    ResetOptions,
    ToggleLog,
    ClearLog,
};
// What button `button` of bar `bar` does on page `page` with the given selection.
BarAction BarCommandAction(int page, int bar, int button, const AccountStore& store,
                           const PageSelection& selection);

// What a double click or Enter on the mail page's lists does.
BarAction OpenRowAction(int list, const AccountStore& store, const PageSelection& selection, int row);

inline constexpr const char* kAccountLimitText = "メールアカウントは３０件までしか登録できません。";
inline constexpr const char* kAddressLimitText =
    "チェック対象アドレスは１アカウントにつき５０件までしか登録できません。";
inline constexpr const char* kDeleteQuestion = "このデータを削除してもよろしいですか";
inline constexpr const char* kResetQuestion = "設定内容を初期状態に戻します。よろしいですか。";
inline constexpr const char* kClearLogQuestion = "現在表示されているログの内容を削除します。よろしいですか。";

// The entry the account add button hands to the dialog.
SettingEntry NewAccountEntry();

// After account `index` was deleted: a registered application of that account belongs to none,
// and those of the later accounts follow their accounts down one slot.
void FollowDeletedAccount(CheckOptions& options, int index);
// The runtime counters follow their accounts and addresses down when one is deleted.
void ShiftCountersAfterAccountDelete(AccountStore& store, int index);
void ShiftCountersAfterAddressDelete(AccountStore& store, int account, int index);
// The selection after a delete: nothing selected, since the rows below moved up.
void ClearAfterAccountDelete(PageSelection& selection);
void ClearAfterAddressDelete(PageSelection& selection);

}  // namespace lw
