// The side bar of the configuration window (dialog 171): three page buttons on a dark ground
// and the version name running up its foot. The buttons run the frame's page commands.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/win32/page_button.h"

namespace lw {

class CDlgMenuBar {
public:
    // A child of `parent`, which receives the page commands 32775-32777.
    static std::unique_ptr<CDlgMenuBar> Create(HINSTANCE instance, HWND parent);
    ~CDlgMenuBar();
    CDlgMenuBar(const CDlgMenuBar&) = delete;
    CDlgMenuBar& operator=(const CDlgMenuBar&) = delete;

    HWND Window() const { return window_; }
    // 0 mail, 1 options, 2 about.
    CPageButton& Button(int index) { return buttons_[index]; }

private:
    explicit CDlgMenuBar(HINSTANCE instance);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void Paint();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    CPageButton buttons_[3];
    HBRUSH background_;
    HFONT verticalFont_ = nullptr;
    std::wstring version_;
};

}  // namespace lw
