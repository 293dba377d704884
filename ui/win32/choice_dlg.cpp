/*
 * Runs the yes/no radio dialog of a plain option row. The dialog keeps its own state, taken from
 * the caller's value on open and from the yes button on OK, and the caller's value changes only
 * when the dialog is confirmed.
 */
#include "ui/win32/choice_dlg.h"

#include <string>

#include "resource.h"
#include "ui/dialog_rules.h"
#include "ui/win32/modal_dialog.h"

namespace lw {

namespace {

class CChoiceDlg final : public CModalDialog {
public:
    CChoiceDlg(bool state, std::string_view caption)
        : CModalDialog(IDD_CHOICE, kPromptBackground), caption_(caption), state_(state) {}
    bool State() const { return state_; }

private:
    void OnInit() override {
        SetCaption(caption_);
        SetItemText(IDC_CHOICE_YES, kChoiceYesText);
        SetItemText(IDC_CHOICE_NO, kChoiceNoText);
        // The two buttons form one group, with exactly one of them checked according to the
        // current state.
        CheckRadioButton(Window(), IDC_CHOICE_YES, IDC_CHOICE_NO, state_ ? IDC_CHOICE_YES : IDC_CHOICE_NO);
    }

    void OnOk() override {
        // With yes unchecked the answer is no.
        state_ = IsChecked(IDC_CHOICE_YES);
        EndDialog(Window(), IDOK);
    }

    std::string caption_;
    bool state_;
};

}  // namespace

bool RunChoiceDlg(HINSTANCE instance, HWND owner, bool& state, std::string_view captionCp932) {
    CChoiceDlg dialog(state, captionCp932);
    if (dialog.Run(instance, owner) != IDOK) return false;
    state = dialog.State();
    return true;
}

}  // namespace lw
