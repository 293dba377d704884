/*
 * Turns an existing dialog static into a clickable link by subclassing both the static and its
 * parent, each subclass keyed by the object's own address. Attach must come first, and it begins
 * with Detach, so one object serves one static at a time. The static's subclass sets the cursor
 * and opens the target on a left click. The parent's subclass sets the text colour whenever the
 * parent answers WM_CTLCOLORSTATIC for that static. Either subclass removes itself and clears its
 * handle when its window is destroyed, so a later Detach skips it.
 */
#include "ui/win32/link_static.h"

#include <commctrl.h>
#include <shellapi.h>

#include "text/encoding.h"

namespace lw {

CLinkStatic::~CLinkStatic() { Detach(); }

// Removes both subclasses and frees the brush and cursor; every field that is already null is
// skipped, so a second call, or a call before any Attach, only resets the fields.
void CLinkStatic::Detach() {
    if (static_) RemoveWindowSubclass(static_, StaticProc, reinterpret_cast<UINT_PTR>(this));
    if (parent_) RemoveWindowSubclass(parent_, ParentProc, reinterpret_cast<UINT_PTR>(this));
    static_ = nullptr;
    parent_ = nullptr;
    if (brush_) DeleteObject(brush_);
    brush_ = nullptr;
    if (cursor_) DestroyCursor(cursor_);
    cursor_ = nullptr;
}

// Returns false, leaving the object detached, when `parent` has no child `itemId`; the brush and
// the optional cursor made here are freed by Detach.
bool CLinkStatic::Attach(int itemId, HINSTANCE instance, HWND parent, COLORREF linkColor, int cursorId) {
    Detach();
    HWND item = GetDlgItem(parent, itemId);
    if (!item) return false;
    instance_ = instance;
    parent_ = parent;
    static_ = item;
    color_ = linkColor;
    brush_ = CreateSolidBrush(linkColor);
    if (cursorId >= 0)
        cursor_ = static_cast<HCURSOR>(LoadImageW(instance, MAKEINTRESOURCEW(cursorId), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    // A static without SS_NOTIFY is transparent to the mouse.
    SetWindowLongPtrW(static_, GWL_STYLE, GetWindowLongPtrW(static_, GWL_STYLE) | SS_NOTIFY);
    // The object's address is both the subclass id and its reference data, so each procedure finds
    // the object without a lookup; the destructor's Detach removes both subclasses before the
    // object goes away.
    SetWindowSubclass(static_, StaticProc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(parent_, ParentProc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
    return true;
}

LRESULT CALLBACK CLinkStatic::StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR selfData) {
    auto* self = reinterpret_cast<CLinkStatic*>(selfData);
    switch (message) {
    // Returning TRUE keeps the default handler from putting back the class cursor; with no cursor
    // loaded, the default handling runs and the arrow stays.
    case WM_SETCURSOR:
        if (self->cursor_) {
            SetCursor(self->cursor_);
            return TRUE;
        }
        break;
    // While no target is set, nothing is opened; either way the click still goes on to the default
    // handler.
    case WM_LBUTTONDOWN:
        if (!self->target_.empty())
            ShellExecuteW(nullptr, L"open", Cp932ToUtf16(self->target_).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        break;
    // The static is being destroyed, so its subclass is removed here and static_ is cleared, and
    // Detach later skips the dead handle.
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, StaticProc, id);
        self->static_ = nullptr;
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK CLinkStatic::ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR selfData) {
    auto* self = reinterpret_cast<CLinkStatic*>(selfData);
    // Only the attached static is recoloured; WM_CTLCOLORSTATIC for any other static of the parent
    // passes through unchanged.
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == self->static_) {
        // The parent's own colouring decides the background; the link only sets its text colour.
        LRESULT brush = DefSubclassProc(window, message, wParam, lParam);
        SetTextColor(reinterpret_cast<HDC>(wParam), self->color_);
        return brush;
    }
    // The parent is being destroyed: the subclass is removed and parent_ is cleared for the same
    // reason as in StaticProc.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, ParentProc, id);
        self->parent_ = nullptr;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace lw
