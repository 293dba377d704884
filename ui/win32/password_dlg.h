// The start-up password prompt, dialog 132.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace lw {

class CPasswordDlg {
public:
    CPasswordDlg(std::string_view expectedCp932, std::string_view captionCp932, std::string_view labelCp932);
    ~CPasswordDlg();
    CPasswordDlg(const CPasswordDlg&) = delete;
    CPasswordDlg& operator=(const CPasswordDlg&) = delete;

    // Runs the dialog modally: 1 when the typed text is accepted, else 2.
    int Run(HINSTANCE instance, HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam);

    std::string expected_;
    std::string caption_;
    std::string label_;
    std::string typed_;
    HBRUSH background_;
};

// Runs dialog 132 modally with the caption and label; 1 when PasswordAccepted, else 2.
int RunPasswordDlg(HINSTANCE instance, HWND owner, std::string_view expectedCp932,
                   std::string_view captionCp932, std::string_view labelCp932);

}  // namespace lw
