/*
 * Edits the tray mouse-action codes in CheckOptions and the application they may start, through a
 * grid of radio buttons: one row button per mouse event, one code button per action. The
 * constructor copies each event's code into codes_. SelectRow shows one row at a time and enables
 * only the codes that row allows, OnCommand records clicks, and RunMouseOpDlg writes Result back
 * only after IDOK. The application combo starts with a none entry, so combo position p stands for
 * MBAppIndex p-1.
 */
#include "ui/win32/mouse_op_dlg.h"

#include "notify/mouse_actions.h"
#include "text/encoding.h"
#include "resource.h"
#include "ui/dialog_rules.h"
#include "ui/win32/modal_dialog.h"

namespace lw {

namespace {

// Codes below the last map to consecutive ids from IDC_MOUSE_CODE_FIRST; the last code has its own
// id, IDC_MOUSE_CODE_LAST.
int CodeControl(int code) { return code == kMouseCodeCount - 1 ? IDC_MOUSE_CODE_LAST : IDC_MOUSE_CODE_FIRST + code; }

int ControlCode(int id) {
    // The inverse of CodeControl, giving -1 for any id that is not a code button.
    if (id == IDC_MOUSE_CODE_LAST) return kMouseCodeCount - 1;
    if (id >= IDC_MOUSE_CODE_FIRST && id < IDC_MOUSE_CODE_FIRST + kMouseCodeCount - 1) return id - IDC_MOUSE_CODE_FIRST;
    return -1;
}

class CMouseOpDlg final : public CModalDialog {
public:
    CMouseOpDlg(const CheckOptions& options, int row)
        : CModalDialog(IDD_MOUSE_OP, kPromptBackground), options_(options), row_(row >= 0 && row < kMouseEventCount ? row : 0) {
        for (int i = 0; i < kMouseEventCount; ++i) codes_[i] = MouseRowCode(i, MouseActionCode(options, i));
        appPosition_ = AppComboPosition(options.MBAppIndex, options.MB.MBCount);
    }
    // The options with the dialog's codes and application.
    CheckOptions Result() const {
        CheckOptions result = options_;
        for (int i = 0; i < kMouseEventCount; ++i) *MouseActionField(result, i) = codes_[i];
        // Position 0, the none entry, gives MBAppIndex -1.
        result.MBAppIndex = appPosition_ - 1;
        return result;
    }

private:
    void OnInit() override {
        SetCaption(kMouseOpCaption);
        for (int code = 0; code < kMouseCodeCount; ++code) {
            wchar_t label[128] = {};
            LoadStringW(Instance(), MouseActionLabelId(code), label, 128);
            SetDlgItemTextW(Window(), CodeControl(code), label);
        }
        HWND combo = GetDlgItem(Window(), IDC_MOUSE_APP);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp932ToUtf16(kNoneText).c_str()));
        // The kMaxApps cap keeps a larger MBCount from reading past Apps, so the combo holds at
        // most kMaxApps+1 entries.
        for (int i = 0; i < options_.MB.MBCount && i < kMaxApps; ++i)
            SendMessageW(combo, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(Cp932ToUtf16(options_.MB.Apps[i].K_MB_NAME.view()).c_str()));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(appPosition_), 0);
        SelectRow(row_);
    }

    void SelectRow(int row) {
        row_ = row;
        // The row's code passes through MouseRowCode again each time its row is shown.
        codes_[row] = MouseRowCode(row, codes_[row]);
        for (int i = 0; i < kMouseEventCount; ++i) SetChecked(IDC_MOUSE_ROW_FIRST + i, i == row);
        for (int code = 0; code < kMouseCodeCount; ++code) {
            // Disallowed codes are greyed out, and OnCommand checks MouseCodeAllowed again before
            // storing a click.
            EnableWindow(GetDlgItem(Window(), CodeControl(code)), MouseCodeAllowed(row, code));
            SetChecked(CodeControl(code), code == codes_[row]);
        }
        EnableWindow(GetDlgItem(Window(), IDC_MOUSE_APP), MouseAppChoiceEnabled(row));
    }

    bool OnCommand(int id, int code) override {
        if (id >= IDC_MOUSE_ROW_FIRST && id < IDC_MOUSE_ROW_FIRST + kMouseEventCount) {
            // Returning true for other notifications too keeps row-button commands from reaching
            // anything else.
            if (code == BN_CLICKED) SelectRow(id - IDC_MOUSE_ROW_FIRST);
            return true;
        }
        if (const int action = ControlCode(id); action >= 0) {
            if (code == BN_CLICKED && MouseCodeAllowed(row_, action)) codes_[row_] = action;
            return true;
        }
        if (id == IDC_MOUSE_APP && code == CBN_SELCHANGE) {
            const LRESULT position = SendDlgItemMessageW(Window(), IDC_MOUSE_APP, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected, which is stored as 0, the
            // none entry.
            appPosition_ = position < 0 ? 0 : static_cast<int>(position);
            return true;
        }
        return false;
    }

    HBRUSH ControlColour(HDC dc, HWND control) override {
        // Only the header is drawn blue on white; every other control keeps the dialog's
        // background.
        if (GetDlgCtrlID(control) != IDC_MOUSE_HEADER) return CModalDialog::ControlColour(dc, control);
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkColor(dc, RGB(255, 255, 255));
        return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    }

    // There is nothing to validate: every combination the grid allows is accepted.
    void OnOk() override { EndDialog(Window(), IDOK); }

    // A reference, so the options passed in must outlive the dialog; RunMouseOpDlg holds them for
    // the whole Run.
    const CheckOptions& options_;
    int row_;
    int codes_[kMouseEventCount] = {};
    int appPosition_ = 0;
};

}  // namespace

bool RunMouseOpDlg(HINSTANCE instance, HWND owner, CheckOptions& options, int eventIndex) {
    CMouseOpDlg dialog(options, eventIndex);
    if (dialog.Run(instance, owner) != IDOK) return false;
    options = dialog.Result();
    return true;
}

}  // namespace lw
