/*
 * Builds and runs the two settings pages inside the main frame, the mail page and the application
 * page, using the frame's two list views and two info bars. `Select` sets `mode_` and rebuilds the
 * lists and bars for that page. List clicks and bar buttons come in through `OnListSelect`,
 * `OnListOpen` and `OnBarCommand`. Lookups such as `BarCommandAction` turn them into add, change
 * and delete actions. Those actions change the frame's `AccountStore` and then refresh only the
 * affected rows. `selection_` holds the chosen account and address, and every address action reads
 * it. The application page edits the frame's working options and refreshes each option row after
 * an editor closes.
 */
#include "ui/win32/settings_pages.h"

#include <string>

#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"
#include "text/encoding.h"
#include "resource.h"
#include "settings/options_store.h"
#include "ui/win32/app_register_dlg.h"
#include "ui/win32/check_input_dlg.h"
#include "ui/win32/choice_dlg.h"
#include "ui/win32/ez_list_view.h"
#include "ui/win32/info_bar.h"
#include "ui/win32/mail_address_dlg.h"
#include "ui/win32/main_frame.h"
#include "ui/win32/mouse_op_dlg.h"
#include "ui/win32/number_input_dlg.h"
#include "ui/win32/server_info_dlg.h"
#include "ui/win32/shortcut.h"

namespace lw {

namespace {

// Clears rows before columns, then inserts each column with its width scaled to the system DPI.
void SetColumns(CEzListView& list, std::span<const ColumnDef> columns) {
    list.DeleteAllRows();
    list.DeleteAllColumns();
    int index = 0;
    for (const ColumnDef& column : columns)
        list.InsertColumn(index++, column.title, ScaleToDpi(column.width, SystemDpi()), static_cast<int>(column.align));
}

// Starts at column 1 because cell 0 is the row's own text, set by `InsertRow` or
// `SetSubItemText(row, 0, ...)`.
void SetRowCells(CEzListView& list, int row, const std::vector<std::string>& cells) {
    for (int column = 1; column < static_cast<int>(cells.size()); ++column)
        list.SetSubItemText(row, column, cells[column]);
}

bool FileExists(std::string_view pathCp932) {
    // An empty path counts as missing without touching the file system. Directories also count as
    // missing.
    if (pathCp932.empty()) return false;
    DWORD attributes = GetFileAttributesW(Cp932ToUtf16(pathCp932).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program file of an application row when it exists, else empty.
std::string AppFileOfRow(const CheckOptions& options, const OptionRow& row) {
    // Only application rows have a program; `row.sub` picks the registered application.
    if (row.kind != kKindApp) return {};
    std::string path = options.MB.Apps[row.sub].K_MB_PATH.str();
    return FileExists(path) ? path : std::string();
}

}  // namespace

SettingsPages::SettingsPages(HINSTANCE instance, CMainFrame& frame) : instance_(instance), frame_(frame) {
    for (int i = 0; i < 7; ++i) {
        // Each row icon is loaded at 16 by 16 pixels.
        rowIcons_[i] = static_cast<HICON>(
            LoadImageW(instance_, MAKEINTRESOURCEW(kRowIconIds[i]), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        // The option list's icon slots follow its rows, so every row needs an icon.
        if (rowIcons_[i] == nullptr) rowIcons_[i] = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
    }
}

SettingsPages::~SettingsPages() {
    for (HICON icon : rowIcons_)
        if (icon) DestroyIcon(icon);
}

bool SettingsPages::Ask(const char* question) const {
    // True only when the user presses OK.
    return MessageBoxW(frame_.Window(), Cp932ToUtf16(question).c_str(), Cp932ToUtf16(kMessageCaption).c_str(),
                       MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void SettingsPages::Tell(const char* text) const {
    MessageBoxW(frame_.Window(), Cp932ToUtf16(text).c_str(), Cp932ToUtf16(kMessageCaption).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------- building

void SettingsPages::Select(int pageId) {
    int mode = PageModeOf(pageId);
    // An id that is not a page leaves the current page as it is.
    if (mode < 0) return;
    mode_ = mode;
    if (mode_ == kMailPage)
        BuildMailPage();
    else
        BuildAppPage();
    frame_.Relayout();
}

void SettingsPages::SetUpBars(int page) {
    // Each page sets up two bars with three button labels apiece.
    for (int bar = 0; bar < 2; ++bar) {
        const BarLayout& layout = PageBar(page, bar);
        CZevInfoBar& infoBar = frame_.InfoBar(bar);
        infoBar.SetCaption(layout.caption);
        infoBar.SetColor(layout.colour);
        for (int button = 0; button < 3; ++button) infoBar.SetButtonLabel(button, layout.buttons[button]);
        infoBar.SetBarIndex(bar);
    }
}

void SettingsPages::BuildMailPage() {
    SetUpBars(kMailPage);
    // The selection is cleared because every row is rebuilt.
    selection_ = PageSelection{};
    for (int index = 0; index < 2; ++index) {
        CEzListView& list = frame_.List(index);
        list.SetListIndex(index);
        list.SetViewStyle(3);
        list.SetCheckBoxes(true);
        list.SetFullRowSelect(true);
        list.SetGridLines(true);
        list.SetIconSize(16);
        list.UseImageList(true);
        SetColumns(list, index == 0 ? AccountColumns() : AddressColumns());
    }
    const AccountStore& store = frame_.Accounts();
    // Rows are bounded by `kMaxAccounts` as well as by `SvrCount`.
    for (int i = 0; i < store.SvrCount && i < kMaxAccounts; ++i) InsertAccountRow(i);
}

void SettingsPages::BuildAppPage() {
    SetUpBars(kAppPage);
    CEzListView& options = frame_.List(0);
    options.SetListIndex(0);
    options.SetCheckBoxes(false);
    options.SetIconSize(16);
    options.UseImageList(true);
    SetColumns(options, OptionColumns());
    // The page always starts from the saved options.
    frame_.WorkingOptions() = frame_.StoredOptions();
    const CheckOptions& working = frame_.WorkingOptions();
    auto rows = OptionRows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // An application row whose program exists shows that file's icon; every other row uses its
        // stored icon.
        std::string file = AppFileOfRow(working, rows[i]);
        if (!file.empty())
            options.InsertRowWithFileIcon(i, rows[i].text, file);
        else
            options.InsertRow(i, rows[i].text, RowIcon(rows[i]));
        options.SetSubItemText(i, 1, OptionValueText(working, rows[i].code));
    }

    CEzListView& log = frame_.List(1);
    log.SetListIndex(1);
    log.SetCheckBoxes(false);
    SetColumns(log, LogColumns());
    // While the log pane is hidden the log list stays empty. `ToggleLog` fills it when the pane is
    // shown.
    if (frame_.LogPaneShown()) FillLog();
}

HICON SettingsPages::RowIcon(const OptionRow& row) const { return rowIcons_[OptionRowIconPosition(row)]; }

void SettingsPages::InsertAccountRow(int index) {
    CEzListView& list = frame_.List(0);
    const ServerAccount& account = frame_.Accounts().Accounts[index];
    auto cells = AccountCells(account);
    // The row index returned by `InsertRow` is the one used for the cells and the check box.
    int row = list.InsertRow(index, cells[0]);
    SetRowCells(list, row, cells);
    list.SetCheck(row, account.SvrUse);
}

void SettingsPages::RefreshAccountRow(int index) {
    CEzListView& list = frame_.List(0);
    const ServerAccount& account = frame_.Accounts().Accounts[index];
    auto cells = AccountCells(account);
    // Assumes the list row matches the store slot. The delete methods keep this true by removing
    // the matching row.
    list.SetSubItemText(index, 0, cells[0]);
    SetRowCells(list, index, cells);
    list.SetCheck(index, account.SvrUse);
}

void SettingsPages::FillAddresses() {
    frame_.List(1).DeleteAllRows();
    // With no account selected, the address list stays empty.
    if (const ServerAccount* account = SelectedAccount(frame_.Accounts(), selection_))
        for (int i = 0; i < account->MailCount && i < kMaxAddresses; ++i) InsertAddressRow(i);
}

void SettingsPages::InsertAddressRow(int index) {
    CEzListView& list = frame_.List(1);
    // Callers make sure an account is selected: `FillAddresses` and `AddAddress` check it first.
    const TargetAddress& address = SelectedAccount(frame_.Accounts(), selection_)->Addresses[index];
    auto cells = AddressCells(address);
    int row = list.InsertRow(index, cells[0]);
    SetRowCells(list, row, cells);
    list.SetCheck(row, address.MailUse);
}

void SettingsPages::RefreshAddressRow(int index) {
    CEzListView& list = frame_.List(1);
    const TargetAddress& address = SelectedAccount(frame_.Accounts(), selection_)->Addresses[index];
    auto cells = AddressCells(address);
    list.SetSubItemText(index, 0, cells[0]);
    SetRowCells(list, index, cells);
    list.SetCheck(index, address.MailUse);
}

void SettingsPages::FillLog() {
    CEzListView& log = frame_.List(1);
    log.DeleteAllRows();
    auto rows = LogRows(frame_.Engine().ProtocolLog, frame_.WorkingOptions().CfgProtLog);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) log.InsertRow(i, rows[i]);
}

void SettingsPages::RefreshOptionRow(int row, bool icon) {
    const OptionRow& option = OptionRows()[row];
    CEzListView& list = frame_.List(0);
    const CheckOptions& working = frame_.WorkingOptions();
    if (icon) {
        std::string file = AppFileOfRow(working, option);
        if (!file.empty())
            list.SetRowFileIcon(row, file);
        else
            list.SetRowIcon(row, RowIcon(option));
    }
    wchar_t previous[128] = {};
    // The value now shown, up to 127 characters, is passed along with the options to
    // `OptionValueText`.
    ListView_GetItemText(list.Window(), row, 1, previous, 128);
    list.SetSubItemText(row, 1, OptionValueText(working, option.code, Utf16ToCp932(previous)));
}

// ---------------------------------------------------------------- notifications

void SettingsPages::OnListSelect(int list, int row) {
    // Selection is tracked only on the mail page.
    if (mode_ != kMailPage) return;
    AccountStore& store = frame_.Accounts();
    // Row -1, meaning no row, counts as unchecked.
    bool checked = row >= 0 && frame_.List(list).Check(row);
    if (list == 0) {
        // The address list is rebuilt only when `SelectAccountRow` reports a change.
        if (SelectAccountRow(store, selection_, row, checked)) FillAddresses();
    } else if (list == 1) {
        SelectAddressRow(store, selection_, row, checked);
    }
}

void SettingsPages::OnListOpen(int list, int row) {
    if (mode_ == kAppPage) {
        if (list == 0) EditOption(row);
        return;
    }
    switch (OpenRowAction(list, frame_.Accounts(), selection_, row)) {
        case BarAction::ChangeAccount: ChangeAccount(row); break;
        case BarAction::ChangeAddress: ChangeAddress(row); break;
        default: break;
    }
}

void SettingsPages::OnBarCommand(int bar, int button) {
    switch (BarCommandAction(mode_, bar, button, frame_.Accounts(), selection_)) {
        case BarAction::AddAccount: AddAccount(); break;
        case BarAction::ChangeAccount: ChangeAccount(selection_.account); break;
        case BarAction::DeleteAccount: DeleteAccount(selection_.account); break;
        case BarAction::AccountLimit: Tell(kAccountLimitText); break;
        case BarAction::AddAddress: AddAddress(); break;
        case BarAction::ChangeAddress: ChangeAddress(selection_.address); break;
        case BarAction::DeleteAddress: DeleteAddress(selection_.address); break;
        case BarAction::AddressLimit: Tell(kAddressLimitText); break;
        case BarAction::ResetOptions: ResetOptions(); break;
        // The log toggle goes through the frame's command handling rather than a direct call.
        case BarAction::ToggleLog: SendMessageW(frame_.Window(), WM_COMMAND, ID_LOG_TOGGLE, 0); break;
        case BarAction::ClearLog: ClearLog(); break;
        case BarAction::None: break;
    }
}

void SettingsPages::ToggleLog() {
    frame_.SetLogPaneShown(!frame_.LogPaneShown());
    // On the mail page only the flag changes. The pane is laid out when the application page is
    // next built.
    if (mode_ != kAppPage) return;
    frame_.Relayout();
    FillLog();
}

// ---------------------------------------------------------------- mail page

void SettingsPages::AddAccount() {
    SettingEntry entry = NewAccountEntry();
    // Index -1 marks a new account for the name check. The test timeout comes from the working
    // options.
    if (!RunServerInfoDlg(instance_, frame_.Window(), entry, frame_.Accounts(), -1,
                          ProbeTimeoutSeconds(frame_.WorkingOptions().CfgTimeout)))
        return;
    ServerAccount account = ServerAccount::NewFromList();
    // Only the `SettingEntry` part is overwritten, so the other fields set by `NewFromList`
    // remain.
    static_cast<SettingEntry&>(account) = entry;
    AccountStore& store = frame_.Accounts();
    // A non-zero result means the store refused the account, and no row is added.
    if (store.AddAccount(account) != 0) return;
    InsertAccountRow(store.SvrCount - 1);
}

void SettingsPages::ChangeAccount(int index) {
    AccountStore& store = frame_.Accounts();
    SettingEntry entry = store.Accounts[index];
    if (!RunServerInfoDlg(instance_, frame_.Window(), entry, store, index,
                          ProbeTimeoutSeconds(frame_.WorkingOptions().CfgTimeout)))
        return;
    // Only the `SettingEntry` part of the stored account is replaced; its other fields stay.
    static_cast<SettingEntry&>(store.Accounts[index]) = entry;
    RefreshAccountRow(index);
}

void SettingsPages::DeleteAccount(int index) {
    if (!Ask(kDeleteQuestion)) return;
    CheckEngine& engine = frame_.Engine();
    // A running dialogue holds slot indexes that the delete is about to move.
    if (engine.Checking) engine.AbortCheck();
    AccountStore& store = frame_.Accounts();
    if (store.DeleteAccount(index) != 0) return;
    // The store deletes first. The engine, the counters, both option sets and the list then follow
    // the shifted slots in turn.
    engine.OnAccountDeleted(index);
    ShiftCountersAfterAccountDelete(store, index);
    FollowDeletedAccount(frame_.WorkingOptions(), index);
    FollowDeletedAccount(frame_.StoredOptions(), index);
    frame_.List(0).DeleteRow(index);
    ClearAfterAccountDelete(selection_);
    // Addresses are cleared because the account selection was cleared.
    frame_.List(1).DeleteAllRows();
}

void SettingsPages::AddAddress() {
    ServerAccount* account = SelectedAccount(frame_.Accounts(), selection_);
    TargetAddress address = TargetAddress::NewFromList();
    // The dialog is not shown at all when no account is selected.
    if (!account || !RunMailAddressDlg(instance_, frame_.Window(), address)) return;
    if (account->AddAddress(address) != 0) return;
    InsertAddressRow(account->MailCount - 1);
}

void SettingsPages::ChangeAddress(int index) {
    ServerAccount* account = SelectedAccount(frame_.Accounts(), selection_);
    if (!account) return;
    TargetAddress address = account->Addresses[index];
    if (!RunMailAddressDlg(instance_, frame_.Window(), address)) return;
    account->Addresses[index] = address;
    RefreshAddressRow(index);
}

void SettingsPages::DeleteAddress(int index) {
    ServerAccount* account = SelectedAccount(frame_.Accounts(), selection_);
    if (!account || !Ask(kDeleteQuestion)) return;
    if (account->DeleteAddress(index) != 0) return;
    // Counters are shifted only after the store has accepted the delete.
    ShiftCountersAfterAddressDelete(frame_.Accounts(), selection_.account, index);
    frame_.List(1).DeleteRow(index);
    ClearAfterAddressDelete(selection_);
}

// ---------------------------------------------------------------- application page

void SettingsPages::EditOption(int row) {
    // Rows outside the option table are ignored, including -1.
    if (row < 0 || row >= kOptionRowCount) return;
    const OptionRow& option = OptionRows()[row];
    CheckOptions& options = frame_.WorkingOptions();
    HWND owner = frame_.Window();
    switch (EditorFor(option)) {
        case OptionEditor::None: return;
        case OptionEditor::Choice: {
            bool* field = OnOffField(options, option.code);
            bool state = *field;
            // The editor works on a local copy, and the field is written only when the dialog is
            // confirmed.
            if (RunChoiceDlg(instance_, owner, state, option.text)) {
                *field = state;
                // Switching the startup option on makes sure the shortcut exists. Switching it off
                // does nothing to the shortcut.
                if (field == &options.CfgShortcutSU && state) EnsureStartupShortcut();
            }
            break;
        }
        case OptionEditor::Interval:
            // The timer restarts even when the interval was refused.
            if (EditTimerOption(instance_, owner, options, option.text)) frame_.Engine().ArmCycleTimers();
            break;
        case OptionEditor::StartupPassword: EditStartupPasswordOption(instance_, owner, options, option.text); break;
        case OptionEditor::NumberInput:
            // For number-input rows, `SecondsField` and `SecondsPromptFor` are dereferenced
            // without checks, so both must give a value for such codes.
            EditSecondsOption(instance_, owner, *SecondsField(options, option.code), *SecondsPromptFor(option.code));
            break;
        case OptionEditor::MouseOp:
            if (RunMouseOpDlg(instance_, owner, options, option.sub))
                for (int i = 0; i < kOptionRowCount; ++i)
                    if (OptionRows()[i].kind == kKindMouse) RefreshOptionRow(i, false);
            break;
        case OptionEditor::AppRegister:
            if (RunAppRegisterDlg(instance_, owner, options.MB, frame_.Accounts(), option.sub))
                for (int i = 0; i < kOptionRowCount; ++i)
                    if (OptionRows()[i].kind == kKindApp) RefreshOptionRow(i, true);
            break;
    }
    // The edited row is refreshed even when its editor was cancelled.
    RefreshOptionRow(row, false);
    SetFocus(frame_.List(0).Window());
}

void SettingsPages::ResetOptions() {
    if (!Ask(kResetQuestion)) return;
    CheckOptions& working = frame_.WorkingOptions();
    working.ResetToDefaults();
    // The defaults replace the stored options too and are saved straight away.
    frame_.StoredOptions() = working;
    SaveOptions(frame_.SettingsDir(), frame_.StoredOptions());
    // The automatic check follows its reset interval at once.
    frame_.Engine().ArmCycleTimers();
    // Each row is refreshed with its icon, since application paths may have changed.
    for (int i = 0; i < kOptionRowCount; ++i) RefreshOptionRow(i, true);
}

void SettingsPages::ClearLog() {
    if (!Ask(kClearLogQuestion)) return;
    frame_.List(1).DeleteAllRows();
    // Both the list and the engine's own log are emptied, so a later refill shows nothing old.
    frame_.Engine().ProtocolLog.clear();
}

}  // namespace lw
