/*
 * A modal dialog that edits a target address, made of a name, a mail address and a wave file path.
 * The dialog keeps its own copy of the address and fills the three edit boxes from AddressFormFrom
 * on init. On OK it builds a form from the boxes and lets ApplyAddressForm check it against a
 * scratch copy. Only a form without problems is written back and ends the dialog;
 * RunMailAddressDlg then copies the result into the caller's address.
 */
#include "ui/win32/mail_address_dlg.h"

#include "resource.h"
#include "ui/dialog_rules.h"
#include "ui/win32/modal_dialog.h"

namespace lw {

namespace {

// By AddressFormField.
constexpr int kFieldControls[] = {IDC_ADDR_NAME, IDC_ADDR_MAIL, IDC_ADDR_WAVE};

class CMailAddressDlg final : public CModalDialog {
public:
    explicit CMailAddressDlg(const TargetAddress& address)
        : CModalDialog(IDD_MAIL_ADDRESS, kEntryDialogBackground), address_(address) {}
    const TargetAddress& Address() const { return address_; }

private:
    // Limits the name and mail boxes to 50 characters and the wave box to 260, then fills all
    // three from the stored address.
    void OnInit() override {
        const AddressForm form = AddressFormFrom(address_);
        SendDlgItemMessageW(Window(), IDC_ADDR_NAME, EM_LIMITTEXT, 50, 0);
        SendDlgItemMessageW(Window(), IDC_ADDR_MAIL, EM_LIMITTEXT, 50, 0);
        SendDlgItemMessageW(Window(), IDC_ADDR_WAVE, EM_LIMITTEXT, 260, 0);
        SetItemText(IDC_ADDR_NAME, form.name);
        SetItemText(IDC_ADDR_MAIL, form.address);
        SetItemText(IDC_ADDR_WAVE, form.wave);
    }

    bool OnCommand(int id, int) override {
        if (id != IDC_ADDR_WAVE_BROWSE) return false;
        // The filter holds one description and one pattern; the literal's own terminator after the
        // explicit \0 gives the double null that ends a file-dialog filter.
        ChooseFileInto(IDC_ADDR_WAVE, L"Waveファイル\0*.wav\0");
        return true;
    }

    void OnOk() override {
        // When ItemPath yields a value, that value is the form's wave and the last flag is false;
        // otherwise the raw box text goes in and the flag is true.
        const std::optional<std::string> wave = ItemPath(IDC_ADDR_WAVE);
        const AddressForm form{ItemText(IDC_ADDR_NAME), ItemText(IDC_ADDR_MAIL), wave ? *wave : ItemText(IDC_ADDR_WAVE), !wave};
        TargetAddress edited = address_;
        // The check edits a scratch copy, so a rejected form leaves address_ as it was and the
        // dialog stays open.
        const FieldProblem problem = ApplyAddressForm(form, edited);
        if (!problem.ok()) {
            Inform(problem.message, kMessageCaption);
            // problem.field indexes kFieldControls, so the focus lands on the box that failed the
            // check.
            SetFocus(GetDlgItem(Window(), kFieldControls[problem.field]));
            return;
        }
        address_ = edited;
        EndDialog(Window(), IDOK);
    }

    TargetAddress address_;
};

}  // namespace

bool RunMailAddressDlg(HINSTANCE instance, HWND owner, TargetAddress& address) {
    CMailAddressDlg dialog(address);
    // Any result other than IDOK, such as a cancel, returns before the caller's address is
    // touched.
    if (dialog.Run(instance, owner) != IDOK) return false;
    address = dialog.Address();
    return true;
}

}  // namespace lw
