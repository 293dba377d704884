// A side-bar page button: an owner-drawn push button drawn as a white tab with a coloured
// stripe and a caption that reads upwards. The side bar passes its WM_DRAWITEM on.
#pragma once

#include <windows.h>

#include <string_view>

namespace lw {

class CPageButton {
public:
    CPageButton();
    ~CPageButton();
    CPageButton(const CPageButton&) = delete;
    CPageButton& operator=(const CPageButton&) = delete;

    void Attach(HWND button) { button_ = button; }
    HWND Window() const { return button_; }

    void SetAccentColor(COLORREF color);
    COLORREF AccentColor() const { return accent_; }
    void SetTextColor(COLORREF color) { text_ = color; }
    // Face name in CP932; the font runs bottom to top.
    void SetFont(std::string_view faceCp932, int points, bool bold, bool italic, bool underline);
    void Enable() { EnableWindow(button_, TRUE); }
    void Disable() { EnableWindow(button_, FALSE); }

    void Draw(const DRAWITEMSTRUCT& item) const;

private:
    HWND button_ = nullptr;
    COLORREF accent_;
    HBRUSH accentBrush_ = nullptr;
    COLORREF text_ = 0;
    HFONT font_ = nullptr;
    HBRUSH white_ = nullptr;
    HBRUSH black_ = nullptr;
};

}  // namespace lw
