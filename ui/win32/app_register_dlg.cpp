/*
 * Runs the modal dialog that registers applications: a list view of the registered entries with
 * their shell icons, and a form for name, path, auto-start flag and target account. The dialog
 * edits a copy of the application block held in AppRegisterModel. Add, Update and Delete go to the
 * model, which returns a problem text or null, and each success rebuilds the list and clears the
 * form. A single click on a row selects it in the model; a double click also loads it into the
 * form. RunAppRegisterDlg copies the model's block back to the caller only when the dialog ends
 * with OK.
 */
#include "ui/win32/app_register_dlg.h"

#include <commctrl.h>

#include "notify/win32/launcher.h"
#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"
#include "text/encoding.h"
#include "resource.h"
#include "ui/dialog_rules.h"
#include "ui/win32/modal_dialog.h"

namespace lw {

namespace {

class CAppRegisterDlg final : public CModalDialog {
public:
    // initial_ keeps the opening selection so that OnInit can load it into the form once the
    // controls exist.
    CAppRegisterDlg(const CheckOptions::AppBlock& block, const AccountStore& accounts, int selected)
        : CModalDialog(IDD_APP_REGISTER, kPromptBackground), accounts_(accounts), model_(block, selected),
          initial_(selected) {}
    ~CAppRegisterDlg() override {
        if (images_) ImageList_Destroy(images_);
    }
    const CheckOptions::AppBlock& Block() const { return model_.Block(); }

private:
    HWND List() const { return GetDlgItem(Window(), IDC_APP_LIST); }

    void OnInit() override {
        HWND list = List();
        ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        const int dpi = SystemDpi();
        // Icons are 16 pixels at 96 DPI, scaled to the system DPI: at 144 DPI they are 24 pixels.
        images_ = ImageList_Create(ScaleToDpi(16, dpi), ScaleToDpi(16, dpi), ILC_COLOR32 | ILC_MASK, 2, 1);
        ListView_SetImageList(list, images_, LVSIL_SMALL);
        const struct {
            const char* title;
            int width;
        } columns[] = {{"登録名称", 100}, {"アプリケーションパス", 256}, {"対象アカウント", 100}};
        // Column widths are also given at 96 DPI and scaled the same way, so 256 becomes 384 at
        // 144 DPI.
        for (int i = 0; i < 3; ++i) {
            std::wstring title = Cp932ToUtf16(columns[i].title);
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = title.data();
            column.cx = ScaleToDpi(columns[i].width, dpi);
            column.iSubItem = i;
            ListView_InsertColumn(list, i, &column);
        }
        HWND combo = GetDlgItem(Window(), IDC_APP_ACCOUNT);
        // The combo's position 0 is the "none" entry, so account i is at position i + 1, and the
        // form's accountPosition counts in this numbering.
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp932ToUtf16(kNoneText).c_str()));
        for (int i = 0; i < accounts_.SvrCount; ++i)
            SendMessageW(combo, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(Cp932ToUtf16(accounts_.Accounts[i].SvrName.view()).c_str()));
        SendDlgItemMessageW(Window(), IDC_APP_NAME, EM_LIMITTEXT, kEntryTextLimit, 0);
        SendDlgItemMessageW(Window(), IDC_APP_PATH, EM_LIMITTEXT, kAppPathEditLimit, 0);
        // An opening index outside the block's rows is passed on as -1: for example, 5 with
        // MBCount 3.
        ShowForm(model_.FormOf(initial_ >= 0 && initial_ < model_.Block().MBCount ? initial_ : -1));
        FillRows();
    }

    void ShowForm(const AppForm& form) const {
        SetItemText(IDC_APP_NAME, form.name);
        SetItemText(IDC_APP_PATH, form.path);
        SetChecked(IDC_APP_AUTO, form.autoStart);
        ShowAutoText();
        const int count = static_cast<int>(SendDlgItemMessageW(Window(), IDC_APP_ACCOUNT, CB_GETCOUNT, 0, 0));
        // A position past the combo's entries selects position 0: for example, 4 with 3 entries.
        const int position = form.accountPosition < count ? form.accountPosition : 0;
        SendDlgItemMessageW(Window(), IDC_APP_ACCOUNT, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }

    void ShowAutoText() const { SetItemText(IDC_APP_AUTO, ToggleText(EntryToggle::AutoStart, IsChecked(IDC_APP_AUTO))); }

    AppForm ReadForm() const {
        AppForm form;
        form.name = ItemText(IDC_APP_NAME);
        const std::optional<std::string> path = ItemPath(IDC_APP_PATH);
        form.path = path ? *path : ItemText(IDC_APP_PATH);  // a stand-in, refused below
        // The flag lets the model tell a path that CP932 cannot hold apart from an ordinary typed
        // one.
        form.pathOutsideCp932 = !path;
        form.autoStart = IsChecked(IDC_APP_AUTO);
        const LRESULT position = SendDlgItemMessageW(Window(), IDC_APP_ACCOUNT, CB_GETCURSEL, 0, 0);
        // With no selection, CB_GETCURSEL returns CB_ERR (negative), which reads as position 0.
        form.accountPosition = position < 0 ? 0 : static_cast<int>(position);
        return form;
    }

    // Rows, with their icons, from the block: after every change the list is rebuilt.
    void FillRows() {
        HWND list = List();
        // Rows and images are cleared together, so the icons are added again from slot 0 in row
        // order.
        ListView_DeleteAllItems(list);
        ImageList_RemoveAll(images_);
        const CheckOptions::AppBlock& block = model_.Block();
        for (int i = 0; i < block.MBCount; ++i) {
            const AppEntry& app = block.Apps[i];
            HICON icon = SmallShellIcon(app.K_MB_PATH.view());
            // When the shell gives no icon for the path, the program's own icon is loaded in its
            // place.
            const bool own = icon == nullptr;
            if (own)
                icon = static_cast<HICON>(
                    LoadImageW(Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
            const int image = ImageList_AddIcon(images_, icon);
            // ImageList_AddIcon keeps its own copy, so the icon is destroyed at once, whether it
            // came from the shell or was loaded.
            DestroyIcon(icon);
            std::wstring name = Cp932ToUtf16(app.K_MB_NAME.view());
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = i;
            item.pszText = name.data();
            item.iImage = image;
            ListView_InsertItem(list, &item);
            std::wstring path = Cp932ToUtf16(app.K_MB_PATH.view());
            // The third column shows the account name that AppAccountName finds for the entry
            // among the accounts.
            std::wstring account = Cp932ToUtf16(AppAccountName(app, accounts_));
            ListView_SetItemText(list, i, 1, path.data());
            ListView_SetItemText(list, i, 2, account.data());
        }
    }

    void Report(const char* problem) { Inform(problem, kAppDialogCaption); }

    void AfterChange() {
        FillRows();
        // After a successful change the form is reset to an empty AppForm.
        ShowForm(AppForm{});
    }

    bool OnCommand(int id, int code) override {
        switch (id) {
        case IDC_APP_ADD:
        case IDC_APP_UPDATE: {
            const AppForm form = ReadForm();
            // Add and Update both read the whole form. On a non-null problem text the message is
            // shown, and the list and the form stay as they were.
            const char* problem = id == IDC_APP_ADD ? model_.Add(form) : model_.Update(form);
            if (problem) Report(problem);
            else AfterChange();
            return true;
        }
        case IDC_APP_DELETE:
            // Delete acts on the row the model has selected.
            if (const char* problem = model_.Delete()) Report(problem);
            else AfterChange();
            return true;
        case IDC_APP_BROWSE: {
            // A cancelled choice keeps the path that was there.
            ChooseFileInto(IDC_APP_PATH, L"実行ファイル\0*.EXE;*.COM\0");
            return true;
        }
        case IDC_APP_AUTO:
            // The auto-start check box's label follows its checked state on every click.
            if (code == BN_CLICKED) ShowAutoText();
            return true;
        default:
            return false;
        }
    }

    INT_PTR OnOtherMessage(UINT message, WPARAM, LPARAM lParam) override {
        if (message != WM_NOTIFY) return FALSE;
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only clicks and double clicks on the application list are handled; every other
        // notification gets the default handling.
        if (header->idFrom != IDC_APP_LIST || (header->code != NM_CLICK && header->code != NM_DBLCLK)) return FALSE;
        const int row = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        // A click on empty space reports iItem -1, which is ignored.
        if (row < 0) return FALSE;
        model_.Select(row);
        if (header->code == NM_DBLCLK) ShowForm(model_.FormOf(row));
        return TRUE;
    }

    // OK closes without reading the form, so only changes made with Add, Update or Delete reach
    // the block.
    void OnOk() override { EndDialog(Window(), IDOK); }

    const AccountStore& accounts_;
    AppRegisterModel model_;
    int initial_;
    HIMAGELIST images_ = nullptr;
};

}  // namespace

bool RunAppRegisterDlg(HINSTANCE instance, HWND owner, CheckOptions::AppBlock& block, const AccountStore& accounts,
                       int selectedIndex) {
    // The list view class is registered before the dialog that contains one is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    CAppRegisterDlg dialog(block, accounts, selectedIndex);
    if (dialog.Run(instance, owner) != IDOK) return false;
    // The edited copy replaces the caller's block only on OK.
    block = dialog.Block();
    return true;
}

}  // namespace lw
