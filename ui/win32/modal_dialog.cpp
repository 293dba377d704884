/*
 * Runs a dialog template modally for a subclass that supplies OnInit, OnOk and optional command,
 * message and colour hooks, and converts between the dialogs' wide texts and CP932 strings. Run
 * creates the background brush, DialogProc ties the window to the object through DWLP_USER on
 * WM_INITDIALOG, and OnMessage sends IDOK to OnOk, IDCANCEL to EndDialog and everything else to
 * the hooks. When the dialog ends, Run frees the brush and forgets the window, so the item helpers
 * act on a window only while Run is active.
 */
#include "ui/win32/modal_dialog.h"

#include <commdlg.h>

#include "text/encoding.h"

namespace lw {

std::string WindowTextCp932(HWND window) {
    // One extra slot holds the terminator; the resize then keeps only the count GetWindowTextW
    // reports, dropping the terminator.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    std::string result = Utf16ToCp932(text);
    // The wide copy is zeroed before the string frees it; only the CP932 result remains.
    SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    return result;
}

CModalDialog::CModalDialog(int templateId, std::uint32_t background)
    : templateId_(templateId), colour_(background) {}

CModalDialog::~CModalDialog() {
    if (background_) DeleteObject(background_);
}

INT_PTR CModalDialog::Run(HINSTANCE instance, HWND owner) {
    instance_ = instance;
    // A fresh brush per Run, so one object can be run again after it ends.
    background_ = CreateSolidBrush(colour_);
    // Blocks until EndDialog and returns its value: IDOK or IDCANCEL from this class.
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId_), owner, DialogProc,
                                           reinterpret_cast<LPARAM>(this));
    DeleteObject(background_);
    background_ = nullptr;
    window_ = nullptr;
    return result;
}

INT_PTR CALLBACK CModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CModalDialog*>(lParam)->window_ = window;
    }
    auto* self = reinterpret_cast<CModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

HBRUSH CModalDialog::ControlColour(HDC dc, HWND) {
    SetBkColor(dc, colour_);
    return background_;
}

INT_PTR CModalDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInit();
        // TRUE lets the system put the focus on the first tab-stop control.
        return TRUE;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(background_);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // Read-only and disabled edits report as statics: they keep the system colours too.
        wchar_t className[16] = {};
        GetClassNameW(reinterpret_cast<HWND>(lParam), className, 16);
        // FALSE leaves such edits to the default colour handling.
        if (lstrcmpiW(className, L"Edit") == 0) return FALSE;
        return reinterpret_cast<INT_PTR>(ControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // OnOk decides whether to end the dialog, so a rejected form keeps it open.
            OnOk();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // Escape and the close box end the dialog here without calling OnOk.
            EndDialog(window_, IDCANCEL);
            return TRUE;
        }
        return OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    default:
        return OnOtherMessage(message, wParam, lParam);
    }
}

std::string CModalDialog::ItemText(int id) const { return WindowTextCp932(GetDlgItem(window_, id)); }

void CModalDialog::SetItemText(int id, std::string_view textCp932) const {
    SetDlgItemTextW(window_, id, Cp932ToUtf16(textCp932).c_str());
}

bool CModalDialog::IsChecked(int id) const { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }

void CModalDialog::SetChecked(int id, bool on) const { CheckDlgButton(window_, id, on ? BST_CHECKED : BST_UNCHECKED); }

void CModalDialog::SetCaption(std::string_view textCp932) const {
    SetWindowTextW(window_, Cp932ToUtf16(textCp932).c_str());
}

void CModalDialog::Inform(std::string_view textCp932, std::string_view captionCp932) const {
    MessageBoxW(window_, Cp932ToUtf16(textCp932).c_str(), Cp932ToUtf16(captionCp932).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

std::optional<std::string> CModalDialog::ItemPath(int id) const {
    HWND edit = GetDlgItem(window_, id);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    // Unlike ItemText, the exact conversion yields nothing when a character has no CP932 form, so
    // the caller can refuse the path.
    return Utf16ToCp932Exact(text);
}

bool CModalDialog::ChooseFileInto(int editId, const wchar_t* filter) const {
    // The buffer starts empty so the dialog opens with no file name, and nMaxFile limits the
    // choice to MAX_PATH characters.
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = L"アプリケーションの選択";
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_LONGNAMES | OFN_EXPLORER;
    // Loaded when needed: the only use of the common dialogs library.
    HMODULE library = LoadLibraryW(L"comdlg32.dll");
    // The empty braces convert to false, so a library that fails to load counts as a cancel.
    if (!library) return {};
    using OpenFn = BOOL(WINAPI*)(OPENFILENAMEW*);
    auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameW")));
    // A missing export also counts as a cancel.
    const BOOL chosen = open && open(&dialog);
    FreeLibrary(library);
    if (!chosen) return false;
    SetDlgItemTextW(window_, editId, path);
    return true;
}

}  // namespace lw
