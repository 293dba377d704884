/*
 * Runs a coloured bar with a caption and three buttons as a modeless dialog child. Create passes
 * the object's address through WM_INITDIALOG into the dialog's user data, and DialogProc uses it
 * to route messages to OnMessage. The bar paints its background and static controls with one solid
 * brush in its colour. It lays out the caption and buttons with InfoBarLayoutFor on creation and
 * on each resize. Button clicks are posted to the main window as UM_BARCOMMAND, with the button's
 * position, 0 to 2, as wParam.
 */
#include "ui/win32/info_bar.h"

#include "notify/messages.h"
#include "notify/win32/dpi.h"
#include "text/encoding.h"
#include "resource.h"
#include "ui/frame_control_rules.h"

namespace lw {

namespace {
constexpr int kButtonIds[3] = {IDC_INFO_BUTTON1, IDC_INFO_BUTTON2, IDC_INFO_BUTTON3};
}

std::unique_ptr<CZevInfoBar> CZevInfoBar::Create(HINSTANCE instance, HWND parent, HWND mainWindow) {
    std::unique_ptr<CZevInfoBar> bar(new CZevInfoBar());
    bar->main_ = mainWindow;
    // The brush exists before the dialog is created, so the first colour request already has it.
    bar->brush_ = CreateSolidBrush(bar->color_);
    if (!CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_INFO_BAR), parent, DialogProc,
                            reinterpret_cast<LPARAM>(bar.get())))
        return nullptr;
    return bar;
}

CZevInfoBar::~CZevInfoBar() {
    if (window_) {
        // The user data is cleared first, so messages sent during DestroyWindow find no object and
        // get FALSE.
        SetWindowLongPtrW(window_, DWLP_USER, 0);
        DestroyWindow(window_);
    }
    DeleteObject(brush_);
}

INT_PTR CALLBACK CZevInfoBar::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        // window_ is set before OnMessage handles WM_INITDIALOG, whose layout needs it. Messages
        // that arrive before WM_INITDIALOG find no user data and get FALSE.
        reinterpret_cast<CZevInfoBar*>(lParam)->window_ = window;
    }
    auto* self = reinterpret_cast<CZevInfoBar*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

void CZevInfoBar::SetCaption(std::string_view textCp932) {
    SetDlgItemTextW(window_, IDC_INFO_CAPTION, Cp932ToUtf16(textCp932).c_str());
}

void CZevInfoBar::SetColor(COLORREF color) {
    color_ = color;
    DeleteObject(brush_);
    brush_ = CreateSolidBrush(color);
    // The whole bar and its children are erased and repainted with the new brush.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CZevInfoBar::SetButtonLabel(int index, std::string_view textCp932) {
    // Only positions 0 to 2 name a button; any other index is ignored.
    if (index < 0 || index > 2) return;
    SetDlgItemTextW(window_, kButtonIds[index], Cp932ToUtf16(textCp932).c_str());
}

void CZevInfoBar::Layout(int cx) {
    const InfoBarLayout layout = InfoBarLayoutFor(cx, SystemDpi());
    const BarRect& c = layout.caption;
    // Controls are moved without repainting, and one redraw of the whole bar follows the loop.
    MoveWindow(GetDlgItem(window_, IDC_INFO_CAPTION), c.x, c.y, c.width, c.height, FALSE);
    for (int i = 0; i < 3; ++i) {
        const BarRect& b = layout.buttons[i];
        MoveWindow(GetDlgItem(window_, kButtonIds[i]), b.x, b.y, b.width, b.height, FALSE);
    }
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

INT_PTR CZevInfoBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        RECT r;
        GetClientRect(window_, &r);
        Layout(r.right);
        // Returning FALSE from WM_INITDIALOG tells the system not to set the default focus.
        return FALSE;
    }
    case WM_SIZE:
        Layout(LOWORD(lParam));
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), color_);
        // For the WM_CTLCOLOR messages, a dialog procedure returns the brush itself rather than
        // TRUE or FALSE.
        return reinterpret_cast<INT_PTR>(brush_);
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            for (int i = 0; i < 3; ++i) {
                if (LOWORD(wParam) == kButtonIds[i]) {
                    // The click is posted with the button's position as wParam and the bar's
                    // index_ as lParam.
                    PostMessageW(main_, UM_BARCOMMAND, i, index_);
                    return TRUE;
                }
            }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace lw
