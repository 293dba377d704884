/*
 * Prompts for a whole number of seconds, using the caption and label of a SecondsPrompt, and keeps
 * the dialog open until CheckSecondsText finds no problem with the typed text. RunNumberInputDlg
 * writes the number back only on IDOK, while EditSecondsOption stores a value into the field
 * through SecondsOrFallback whether or not the user confirmed.
 */
#include "ui/win32/number_input_dlg.h"

#include <string>

#include "resource.h"
#include "ui/win32/modal_dialog.h"

namespace lw {

namespace {

class CNumberInputDlg final : public CModalDialog {
public:
    CNumberInputDlg(int seconds, const SecondsPrompt& prompt)
        : CModalDialog(IDD_NUMBER_INPUT, kPromptBackground), prompt_(prompt), seconds_(seconds) {}
    int Seconds() const { return seconds_; }

private:
    void OnInit() override {
        SetCaption(prompt_.caption);
        SetItemText(IDC_NUMBER_LABEL, prompt_.label);
        SetItemText(IDC_NUMBER_EDIT, std::to_string(seconds_));
    }

    void OnOk() override {
        const std::string text = ItemText(IDC_NUMBER_EDIT);
        const std::string problem = CheckSecondsText(text);
        if (!problem.empty()) {
            // The dialog stays open, and the edit gets the focus back with all its text selected,
            // so typing replaces it.
            Inform(problem, prompt_.caption);
            HWND edit = GetDlgItem(Window(), IDC_NUMBER_EDIT);
            SetFocus(edit);
            SendMessageW(edit, EM_SETSEL, 0, -1);
            return;
        }
        // This is reached only when CheckSecondsText reported no problem.
        seconds_ = *ParseWholeNumber(text);
        EndDialog(Window(), IDOK);
    }

    SecondsPrompt prompt_;
    int seconds_;
};

}  // namespace

bool RunNumberInputDlg(HINSTANCE instance, HWND owner, int& seconds, const SecondsPrompt& prompt) {
    CNumberInputDlg dialog(seconds, prompt);
    if (dialog.Run(instance, owner) != IDOK) return false;
    seconds = dialog.Seconds();
    return true;
}

bool EditSecondsOption(HINSTANCE instance, HWND owner, std::int32_t& field, const SecondsPrompt& prompt) {
    int seconds = field;
    const bool confirmed = RunNumberInputDlg(instance, owner, seconds, prompt);
    // After Cancel, `seconds` still holds the field's old value, which SecondsOrFallback then
    // checks as it would a typed one.
    field = SecondsOrFallback(seconds, prompt);
    return confirmed;
}

}  // namespace lw
