/*
 * Runs the check-box-plus-text dialog and the two option edits built on it. The dialog works on
 * its own copy of CheckInputSetup. On OK it cuts the typed text to fit the caller's buffer and
 * stores it with the check state, and RunCheckInputDlg copies that back only when the dialog was
 * confirmed. The timer and password edits build the setup from the options, run the dialog and
 * pass the result to their apply rules, showing any refusal. Strings that may hold the password
 * are zeroed before they are released.
 */
#include "ui/win32/check_input_dlg.h"

#include "text/encoding.h"
#include "resource.h"
#include "text/cp932.h"
#include "ui/win32/modal_dialog.h"

namespace lw {

namespace {

void Wipe(std::string& text) {
    // SecureZeroMemory is not removed by the optimiser as a plain fill could be, so the bytes are
    // cleared before the string is emptied.
    SecureZeroMemory(text.data(), text.size());
    text.clear();
}

class CCheckInputDlg final : public CModalDialog {
public:
    explicit CCheckInputDlg(const CheckInputSetup& setup) : CModalDialog(IDD_CHECK_INPUT, kPromptBackground), setup_(setup) {}
    // The dialog's copy is wiped whether the dialog was confirmed or cancelled.
    ~CCheckInputDlg() override { Wipe(setup_.text); }
    const CheckInputSetup& Setup() const { return setup_; }

private:
    void OnInit() override {
        SetCaption(setup_.caption);
        SetItemText(IDC_CHECKIN_LABEL, setup_.label);
        SetItemText(IDC_CHECKIN_CHECK, setup_.checkText);
        SetChecked(IDC_CHECKIN_CHECK, setup_.checked);
        HWND edit = GetDlgItem(Window(), IDC_CHECKIN_EDIT);
        SendMessageW(edit, EM_LIMITTEXT, kCheckInputBufferSize - 1, 0);
        if (setup_.passwordMode) SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
        SetItemText(IDC_CHECKIN_EDIT, setup_.text);
        // The edit is enabled only while the box is checked; OnCommand keeps it in step with each
        // click.
        EnableWindow(edit, setup_.checked);
    }

    bool OnCommand(int id, int code) override {
        if (id != IDC_CHECKIN_CHECK || code != BN_CLICKED) return false;
        EnableWindow(GetDlgItem(Window(), IDC_CHECKIN_EDIT), IsChecked(IDC_CHECKIN_CHECK));
        return true;
    }

    void OnOk() override {
        std::string text = ItemText(IDC_CHECKIN_EDIT);
        // The caller's buffer holds 511 bytes and a NUL.
        text.resize(PrefixAtCharBoundary(text, kCheckInputBufferSize - 1));
        // The previous text is zeroed before it is replaced, so it is not left in freed memory.
        Wipe(setup_.text);
        setup_.text = std::move(text);
        setup_.checked = IsChecked(IDC_CHECKIN_CHECK);
        EndDialog(Window(), IDOK);
    }

    CheckInputSetup setup_;
};

void Refuse(HWND owner, const char* message) {
    MessageBoxW(owner, Cp932ToUtf16(message).c_str(), Cp932ToUtf16(kMessageCaption).c_str(),
                MB_OKCANCEL | MB_ICONQUESTION);
}

}  // namespace

bool RunCheckInputDlg(HINSTANCE instance, HWND owner, CheckInputSetup& setup) {
    CCheckInputDlg dialog(setup);
    if (dialog.Run(instance, owner) != IDOK) return false;
    // The caller's old text is zeroed before the confirmed copy overwrites it.
    Wipe(setup.text);
    setup = dialog.Setup();
    return true;
}

bool EditTimerOption(HINSTANCE instance, HWND owner, CheckOptions& options, std::string_view rowLabelCp932) {
    CheckInputSetup setup = TimerCheckInput(options, rowLabelCp932);
    if (!RunCheckInputDlg(instance, owner, setup)) return false;
    // A refused value shows its message but still returns true, because the dialog itself was
    // confirmed.
    if (const char* message = ApplyTimerInput(options, setup.checked, setup.text)) Refuse(owner, message);
    return true;
}

bool EditStartupPasswordOption(HINSTANCE instance, HWND owner, CheckOptions& options, std::string_view rowLabelCp932) {
    CheckInputSetup setup = PasswordCheckInput(options, rowLabelCp932);
    const bool confirmed = RunCheckInputDlg(instance, owner, setup);
    if (confirmed) {
        if (const char* message = ApplyPasswordInput(options, setup.checked, setup.text)) Refuse(owner, message);
    }
    // The setup held the typed password, so it is wiped on both the confirmed and the cancelled
    // path.
    Wipe(setup.text);
    return confirmed;
}

}  // namespace lw
