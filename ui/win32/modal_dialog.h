// The common part of the account, address and option dialogs: a modal run over a dialog
// template, a background brush for the dialog and its non-edit controls, and CP932 texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

class CModalDialog {
public:
    CModalDialog(int templateId, std::uint32_t background);
    virtual ~CModalDialog();
    CModalDialog(const CModalDialog&) = delete;
    CModalDialog& operator=(const CModalDialog&) = delete;

    // Runs the dialog modally; IDOK or IDCANCEL.
    INT_PTR Run(HINSTANCE instance, HWND owner);

protected:
    virtual void OnInit() = 0;
    // IDOK: end the dialog with EndDialog when the form is accepted.
    virtual void OnOk() = 0;
    // Other commands; true when handled.
    virtual bool OnCommand(int /*id*/, int /*code*/) { return false; }
    virtual INT_PTR OnOtherMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }
    // Colours of a non-edit control; null keeps the default.
    virtual HBRUSH ControlColour(HDC dc, HWND control);

    HWND Window() const { return window_; }
    HINSTANCE Instance() const { return instance_; }
    std::string ItemText(int id) const;
    void SetItemText(int id, std::string_view textCp932) const;
    bool IsChecked(int id) const;
    void SetChecked(int id, bool on) const;
    void SetCaption(std::string_view textCp932) const;
    // An information box owned by the dialog.
    void Inform(std::string_view textCp932, std::string_view captionCp932) const;
    // The text of a path edit in CP932, or nothing when a character of it has no CP932 form.
    std::optional<std::string> ItemPath(int id) const;
    // The open-file dialog; the chosen path goes into the edit `editId` as it is (wide, so a
    // path CP932 cannot hold is seen, and refused, as itself). False when cancelled.
    bool ChooseFileInto(int editId, const wchar_t* filter) const;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    int templateId_;
    std::uint32_t colour_;
    HBRUSH background_ = nullptr;
    HWND window_ = nullptr;
    HINSTANCE instance_ = nullptr;
};

// Reads the text of a window as CP932.
std::string WindowTextCp932(HWND window);

}  // namespace lw
