// A static text that works as a hyperlink: drawn in the link colour, showing a hand cursor,
// and opening its target (a web address or a "MailTo:" address) with the shell when clicked.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace lw {

class CLinkStatic {
public:
    CLinkStatic() = default;
    ~CLinkStatic();
    CLinkStatic(const CLinkStatic&) = delete;
    CLinkStatic& operator=(const CLinkStatic&) = delete;

    // Attaches to the static `itemId` of `parent`; `cursorId` -1 keeps the arrow.
    bool Attach(int itemId, HINSTANCE instance, HWND parent, COLORREF linkColor, int cursorId);
    void SetTarget(std::string_view targetCp932) { target_ = targetCp932; }
    HWND Window() const { return static_; }

private:
    static LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    void Detach();

    HINSTANCE instance_ = nullptr;
    HWND parent_ = nullptr;
    HWND static_ = nullptr;
    COLORREF color_ = 0;
    HBRUSH brush_ = nullptr;
    HCURSOR cursor_ = nullptr;
    std::string target_;
};

}  // namespace lw
