/*
 * Builds the configuration window's side bar as a modeless child dialog holding three owner-drawn
 * page buttons, and paints the version name up its foot in a vertical font. Create passes the
 * object as the dialog's creation parameter; DialogProc stores it in DWLP_USER on WM_INITDIALOG so
 * every later message reaches OnMessage. A button click is forwarded to the parent as a page
 * command, and all colour messages share one background brush. The destructor clears the DWLP_USER
 * slot before destroying the window, and frees the brush and font after it.
 */
#include "ui/win32/menu_bar.h"

#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"
#include "resource.h"
#include "ui/frame_control_rules.h"

namespace lw {

namespace {
// The two tables are matched by index: clicking button i sends kButtonCommands[i], and buttons_[i]
// also takes kPageButtonAccents[i].
constexpr int kButtonIds[3] = {IDC_SIDE_MAIL, IDC_SIDE_OPTIONS, IDC_SIDE_ABOUT};
constexpr int kButtonCommands[3] = {ID_PAGE_MAIL, ID_PAGE_OPTIONS, ID_PAGE_ABOUT};
}  // namespace

CDlgMenuBar::CDlgMenuBar(HINSTANCE instance) : instance_(instance), background_(CreateSolidBrush(kSideBarBackground)) {}

CDlgMenuBar::~CDlgMenuBar() {
    if (window_) {
        // Clearing the pointer first makes messages sent during DestroyWindow get FALSE from
        // DialogProc instead of reaching an object being destroyed.
        SetWindowLongPtrW(window_, DWLP_USER, 0);
        DestroyWindow(window_);
    }
    DeleteObject(background_);
    if (verticalFont_) DeleteObject(verticalFont_);
}

std::unique_ptr<CDlgMenuBar> CDlgMenuBar::Create(HINSTANCE instance, HWND parent) {
    std::unique_ptr<CDlgMenuBar> bar(new CDlgMenuBar(instance));
    // On failure the returned null destroys `bar`; its window_ is still null, so the destructor
    // only frees the brush.
    if (!CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MENU_BAR), parent, DialogProc,
                            reinterpret_cast<LPARAM>(bar.get())))
        return nullptr;
    return bar;
}

INT_PTR CALLBACK CDlgMenuBar::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CDlgMenuBar*>(lParam)->window_ = window;
    }
    // Messages that arrive before WM_INITDIALOG find DWLP_USER still zero and get FALSE.
    auto* self = reinterpret_cast<CDlgMenuBar*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

void CDlgMenuBar::OnInitDialog() {
    for (int i = 0; i < 3; ++i) {
        buttons_[i].Attach(GetDlgItem(window_, kButtonIds[i]));
        buttons_[i].SetAccentColor(kPageButtonAccents[i]);
        buttons_[i].SetTextColor(RGB(0, 0, 0));
        buttons_[i].SetFont("ＭＳ ゴシック", 10, false, false, false);
    }
    LOGFONTW lf{};
    // The height is 20 at 96 DPI, so 30 at 144 DPI.
    lf.lfHeight = ScaleToDpi(20, SystemDpi());
    // GDI counts escapement in tenths of a degree: 900 turns the text 90 degrees
    // counter-clockwise, so it runs upward.
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = FIXED_PITCH;
    lstrcpynW(lf.lfFaceName, L"ＭＳ Ｐ明朝", LF_FACESIZE);
    verticalFont_ = CreateFontIndirectW(&lf);
    wchar_t text[64] = {};
    // A text longer than 63 characters is cut to fit the buffer.
    LoadStringW(instance_, IDS_VERSION_NAME, text, 64);
    version_ = text;
}

void CDlgMenuBar::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    SetBkMode(dc, TRANSPARENT);
    // The old font is put back before EndPaint so verticalFont_ is not left selected in the DC
    // when the destructor deletes it.
    HGDIOBJ old = SelectObject(dc, verticalFont_);
    const int length = static_cast<int>(version_.size());
    const int dpi = SystemDpi();
    // The shadow is drawn first at its own offset, then the black text over it, so only the offset
    // edge of the shadow shows.
    SetTextColor(dc, kSideBarTextShadow);
    TextOutW(dc, ScaleToDpi(kSideBarTextShadowAt.x, dpi), ScaleToDpi(kSideBarTextShadowAt.y, dpi), version_.c_str(), length);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, ScaleToDpi(kSideBarTextAt.x, dpi), ScaleToDpi(kSideBarTextAt.y, dpi), version_.c_str(), length);
    SelectObject(dc, old);
    EndPaint(window_, &ps);
}

INT_PTR CDlgMenuBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        // FALSE keeps the dialog manager from setting the focus on a control.
        return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        // The background colour matches the brush, so opaque text cells blend into the ground.
        SetBkColor(reinterpret_cast<HDC>(wParam), kSideBarBackground);
        return reinterpret_cast<INT_PTR>(background_);
    case WM_PAINT:
        Paint();
        return TRUE;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        for (CPageButton& button : buttons_) {
            if (button.Window() == item.hwndItem) {
                button.Draw(item);
                return TRUE;
            }
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            for (int i = 0; i < 3; ++i) {
                if (LOWORD(wParam) == kButtonIds[i]) {
                    // Sent, not posted, so the parent has switched the page before this returns;
                    // lParam 0 makes the parent see a menu-style command rather than a control
                    // notification.
                    SendMessageW(GetParent(window_), WM_COMMAND, kButtonCommands[i], 0);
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
