// The info bar above a settings list (dialog 101): a caption and three buttons on a coloured
// ground. Its buttons tell the main window, with the bar's index; the main window moves the
// focus on Tab (UM_BARTAB when it leaves the bar for its list).
#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

namespace lw {

class CZevInfoBar {
public:
    // A child of `parent`; `mainWindow` receives UM_BARCOMMAND.
    static std::unique_ptr<CZevInfoBar> Create(HINSTANCE instance, HWND parent, HWND mainWindow);
    ~CZevInfoBar();
    CZevInfoBar(const CZevInfoBar&) = delete;
    CZevInfoBar& operator=(const CZevInfoBar&) = delete;

    HWND Window() const { return window_; }

    void SetCaption(std::string_view textCp932);
    void SetColor(COLORREF color);
    COLORREF Color() const { return color_; }
    // Index 0, 1, 2 labels button 1001, 1002, 1003; other indexes are ignored.
    void SetButtonLabel(int index, std::string_view textCp932);
    void SetBarIndex(int index) { index_ = index; }
    int BarIndex() const { return index_; }

private:
    CZevInfoBar() = default;
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout(int cx);

    HWND window_ = nullptr;
    HWND main_ = nullptr;
    HBRUSH brush_ = nullptr;
    COLORREF color_ = RGB(255, 255, 255);
    int index_ = -1;
};

}  // namespace lw
