/*
 * Shows a modal password prompt and checks what was typed against the expected text. `Run` clears
 * `typed_`, opens the dialog with `this` as the init parameter, and then passes the expected text,
 * the typed text and whether the dialog ended without OK to `PasswordAccepted`. The static
 * `DialogProc` finds the object again through DWLP_USER and forwards messages to `OnMessage`.
 * `OnMessage` sets the caption and label, paints the background and, on OK, captures the edit text
 * as CP932. The secret strings are zeroed in place before they are released.
 */
#include "ui/win32/password_dlg.h"


#include "text/encoding.h"
#include "resource.h"
#include "ui/dialog_control_rules.h"
#include "ui/password_rule.h"

namespace lw {

namespace {
// Zeroes the characters before clearing, so the secret does not stay in the string's buffer;
// SecureZeroMemory is not removed by the optimiser.
void Wipe(std::string& text) {
    SecureZeroMemory(text.data(), text.size());
    text.clear();
}
void Wipe(std::wstring& text) {
    SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}
}  // namespace

CPasswordDlg::CPasswordDlg(std::string_view expectedCp932, std::string_view captionCp932,
                           std::string_view labelCp932)
    : expected_(expectedCp932),
      caption_(captionCp932),
      label_(labelCp932),
      background_(CreateSolidBrush(kPromptBackground)) {}

CPasswordDlg::~CPasswordDlg() {
    Wipe(expected_);
    Wipe(typed_);
    DeleteObject(background_);
}

int CPasswordDlg::Run(HINSTANCE instance, HWND owner) {
    Wipe(typed_);
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_PASSWORD), owner, DialogProc,
                                           reinterpret_cast<LPARAM>(this));
    // The third argument is true when the dialog closed any way other than OK, such as cancel or
    // failure.
    const bool accepted = PasswordAccepted(expected_, typed_, result != IDOK);
    // The typed text is wiped right after the check, so it lives only as long as `Run` does.
    Wipe(typed_);
    return accepted ? 1 : 2;
}

INT_PTR CALLBACK CPasswordDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG carries `this` from DialogParam. Messages that arrive before it find no
    // pointer and get FALSE, the default handling.
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CPasswordDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->OnMessage(window, message, wParam) : FALSE;
}

INT_PTR CPasswordDlg::OnMessage(HWND window, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowTextW(window, Cp932ToUtf16(caption_).c_str());
        SetDlgItemTextW(window, IDC_PASSWORD_LABEL, Cp932ToUtf16(label_).c_str());
        return TRUE;
    // The returned brush paints the dialog and its static and button controls. SetBkColor makes
    // the background behind text match it.
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), kPromptBackground);
        return reinterpret_cast<INT_PTR>(background_);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            HWND edit = GetDlgItem(window, IDC_PASSWORD_EDIT);
            // One extra slot for the terminator. The string is then cut to the number of
            // characters actually copied, so an empty edit gives an empty string.
            std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
            typed_ = Utf16ToCp932(text);
            // The wide copy is zeroed once the CP932 text has been taken from it.
            Wipe(text);
            EndDialog(window, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

int RunPasswordDlg(HINSTANCE instance, HWND owner, std::string_view expectedCp932, std::string_view captionCp932,
                   std::string_view labelCp932) {
    CPasswordDlg dialog(expectedCp932, captionCp932, labelCp932);
    return dialog.Run(instance, owner);
}

}  // namespace lw
