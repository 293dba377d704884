/*
 * Implements the result popup as a modeless dialog that owns itself. Create allocates the object
 * and passes it through WM_INITDIALOG, where DialogProc stores it in DWLP_USER, and WM_NCDESTROY
 * deletes it. OnInit lays out the controls from 96-DPI dialog units, adds three columns and builds
 * a ResultSlide model. Timer ticks and close requests go to that model; SyncTimers then starts or
 * stops the two Win32 timers to match it, and MoveToSlidePosition moves the window to the model's
 * coordinates. Rows and widths are references into the caller's data, so that vector and array
 * must outlive the dialog.
 */
#include "notify/win32/result_window.h"

#include <commctrl.h>

#include "notify/dpi_scale.h"
#include "notify/messages.h"
#include "notify/win32/dpi.h"
#include "resource.h"

namespace lw {

CResultListDlg* CResultListDlg::Create(HINSTANCE instance, HWND frame, std::vector<ReceivedMail>& rows,
                                       int (&widths)[3], bool autoClose, int closeSeconds) {
    // The object is allocated before the window exists so that DialogProc can reach it through
    // lParam during WM_INITDIALOG.
    auto* dialog = new CResultListDlg(instance, frame, rows, widths, autoClose, closeSeconds);
    HWND window = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_RESULTS), frame, DialogProc,
                                     reinterpret_cast<LPARAM>(dialog));
    if (!window) {
        // Without WM_INITDIALOG nothing refers to the object yet.
        if (!dialog->window_) delete dialog;
        return nullptr;
    }
    // SW_SHOWNOACTIVATE shows the window without taking focus. The WM_SHOWWINDOW that follows
    // fills the list.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return dialog;
}

CResultListDlg::CResultListDlg(HINSTANCE instance, HWND frame, std::vector<ReceivedMail>& rows, int (&widths)[3],
                               bool autoClose, int closeSeconds)
    : instance_(instance),
      frame_(frame),
      rows_(rows),
      widths_(widths),
      autoClose_(autoClose),
      closeSeconds_(closeSeconds),
      background_(CreateSolidBrush(kResultBackground)) {}

CResultListDlg::~CResultListDlg() {
    DeleteObject(background_);
}

INT_PTR CALLBACK CResultListDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CResultListDlg*>(lParam);
        // The pointer is stored before OnInit, so messages sent during OnInit already find the
        // object.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->OnInit();
        return FALSE;  // no focus: the window must not take the activation
    }
    auto* self = reinterpret_cast<CResultListDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, or after WM_NCDESTROY find no
    // object and get default handling.
    if (!self) return FALSE;
    switch (message) {
    case WM_SHOWWINDOW:
        // The list is refilled from rows_ only when the window becomes visible, that is, when
        // wParam is nonzero.
        if (wParam) self->Fill();
        return FALSE;
    case WM_TIMER:
        if (wParam == static_cast<WPARAM>(IDT_SLIDE)) self->OnSlideTick();
        else if (wParam == static_cast<WPARAM>(IDT_AUTOCLOSE)) self->OnAutoCloseTick();
        return TRUE;
    case WM_COMMAND:
        // Only button clicks are handled; other command notifications get default handling.
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_RESULT_CLOSE:
        case IDOK: self->OnCloseRequest(CloseRequest::Dismiss); return TRUE;
        case IDC_RESULT_CLEAR: self->OnCloseRequest(CloseRequest::Clear); return TRUE;
        case IDCANCEL: self->OnCloseRequest(CloseRequest::Escape); return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY: {
        // Enter and Esc reach the list itself when the owner's loop does no dialog navigation.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Keys are taken only from the result list's own keydown notifications.
        if (header->hwndFrom == self->list_.Window() && header->code == LVN_KEYDOWN) {
            const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
            if (key == VK_RETURN) self->OnCloseRequest(CloseRequest::Dismiss);
            if (key == VK_ESCAPE) self->OnCloseRequest(CloseRequest::Escape);
        }
        return FALSE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // The returned brush paints the dialog, static text and buttons in kResultBackground, and
        // SetBkColor gives text backgrounds the same colour.
        SetBkColor(reinterpret_cast<HDC>(wParam), kResultBackground);
        return reinterpret_cast<INT_PTR>(self->background_);
    case WM_CLOSE:
        // Goes through Close, so the widths are stored and the frame is notified before
        // DestroyWindow.
        self->Close();
        return TRUE;
    case WM_DESTROY:
        // Also reached when the owner goes first: the widths still come back.
        KillTimer(window, IDT_SLIDE);
        KillTimer(window, IDT_AUTOCLOSE);
        // Child controls still exist at WM_DESTROY, so the list's column widths can still be read.
        self->StoreWidths();
        return FALSE;
    case WM_NCDESTROY:
        // NotifyClosed sends only once. It does nothing after Close, and covers a destruction
        // started elsewhere, such as by the owner.
        self->NotifyClosed();
        // Cleared before the delete so that any later message finds no object.
        SetWindowLongPtrW(window, DWLP_USER, 0);
        delete self;
        return FALSE;
    default:
        return FALSE;
    }
}

namespace {

// The base units of `window`'s dialog font at 96 DPI: the font made again at its 96-DPI height
// and measured as the dialog manager measures it.
SIZE BaseUnitsAt96(HWND window) {
    LOGFONTW lf{};
    auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    // Falls back to 6 by 12 base units when the dialog has no font or the font cannot be read.
    if (font == nullptr || GetObjectW(font, sizeof lf, &lf) == 0) return SIZE{6, 12};
    // Brings the height back to 96 DPI; for example, -15 at 144 DPI becomes -10.
    lf.lfHeight = UnscaleFromDpi(lf.lfHeight, SystemDpi());
    HFONT font96 = CreateFontIndirectW(&lf);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font96);
    static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32W(dc, kLetters, 52, &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    DeleteObject(font96);
    // Average width is the extent of 52 letters divided by 26, then halved with rounding up. For
    // example, an extent of 312 gives (12 + 1) / 2 = 6.
    return SIZE{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

void Place(HWND window, const PixelRect& r) {
    // The move does not repaint (FALSE), and a control that is missing (null handle) is skipped.
    if (window != nullptr) MoveWindow(window, r.x, r.y, r.width, r.height, FALSE);
}

}  // namespace

// The dialog manager's own layout grows with the font, which is not exactly DPI/96: the window
// and its controls are placed from their dialog units at 96 DPI, scaled.
void CResultListDlg::LayOut() {
    // Measures the base units at 96 DPI and then scales once by dpi, so the font's own scaling
    // does not enter the layout.
    const SIZE base = BaseUnitsAt96(window_);
    const int dpi = SystemDpi();
    auto pixels = [&](DialogUnitRect units) { return DialogUnitsToPixels(units, base.cx, base.cy, dpi); };
    const PixelRect client = pixels(kResultClientUnits);
    // Turns the client size from the dialog units into a window size using the window's real
    // styles before resizing.
    RECT frame{0, 0, client.width, client.height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Id -1 is the static label; GetDlgItem returns a child with that id.
    Place(GetDlgItem(window_, -1), pixels(kResultLabelUnits));
    Place(GetDlgItem(window_, IDC_RESULT_LIST), pixels(kResultListUnits));
    Place(GetDlgItem(window_, IDC_RESULT_CLOSE), pixels(kResultCloseUnits));
    Place(GetDlgItem(window_, IDC_RESULT_CLEAR), pixels(kResultClearUnits));
}

void CResultListDlg::OnInit() {
    LayOut();
    // The list must be attached before columns are inserted; stored 96-DPI widths are scaled to
    // the system DPI for each column.
    list_.Attach(instance_, window_, IDC_RESULT_LIST);
    // The widths travel (and are stored) in 96-DPI units.
    for (int i = 0; i < 3; ++i) list_.InsertColumn(i, kResultColumnHeadings[i], ScaleToDpi(widths_[i], SystemDpi()), 0);
    list_.SetFullRowSelect(true);

    RECT frame;
    GetWindowRect(window_, &frame);
    // Defaults to the full screen in case SPI_GETWORKAREA fails.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The model gets the work area and the window size after LayOut, which it needs to compute its
    // positions.
    slide_ = std::make_unique<ResultSlide>(SlideArea{work.left, work.top, work.right, work.bottom},
                                           frame.right - frame.left, frame.bottom - frame.top, autoClose_,
                                           closeSeconds_, SystemDpi());
    MoveToSlidePosition();
    // Starts whichever timers the new model wants. restartSlide is false because nothing is
    // running yet.
    SyncTimers(false);
}

void CResultListDlg::Fill() {
    HWND list = list_.Window();
    // Drawing is switched off while the rows are deleted and inserted again, so the list is not
    // repainted row by row.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    list_.DeleteAllRows();
    int index = 0;
    for (const auto& cells : ResultListRows(rows_)) {
        // The row index that InsertRow returns is the one the subitems are written to.
        const int row = list_.InsertRow(index++, cells[0]);
        list_.SetSubItemText(row, 1, cells[1]);
        list_.SetSubItemText(row, 2, cells[2]);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Drawing is switched back on and the whole list invalidated, since changes made while it was
    // off were not painted.
    InvalidateRect(list, nullptr, TRUE);
}

void CResultListDlg::OnSlideTick() {
    const SlideAction action = slide_->OnSlideTick();
    // Timers are synced while window_ is still valid, before the action may destroy it.
    SyncTimers(false);
    if (action == SlideAction::Close) {
        // No member may be touched after this, because DestroyWindow reaches WM_NCDESTROY, which
        // deletes the object.
        Close();  // deletes this
        return;
    }
    MoveToSlidePosition();
}

void CResultListDlg::OnAutoCloseTick() {
    slide_->OnAutoCloseTick();
    SyncTimers(false);
}

void CResultListDlg::OnCloseRequest(CloseRequest request) {
    // Widths are saved first, since the request may clear the list or lead to the close.
    StoreWidths();
    // A true result means the model clears: the caller's rows and the shown list are both emptied.
    if (slide_->OnCloseRequest(request)) {
        rows_.clear();
        list_.DeleteAllRows();
    }
    // Passes true so a running slide timer restarts a full interval from this request.
    SyncTimers(true);
}

void CResultListDlg::SyncTimers(bool restartSlide) {
    // SetTimer with an id that is already running replaces that timer, which is how a restart
    // works. Slide steps run every 10 ms and the countdown every 1 s.
    if (slide_->SlideTimerOn() && (!slideTimerOn_ || restartSlide)) SetTimer(window_, IDT_SLIDE, 10, nullptr);
    if (!slide_->SlideTimerOn() && slideTimerOn_) KillTimer(window_, IDT_SLIDE);
    if (slide_->AutoCloseTimerOn() && !autoCloseTimerOn_) SetTimer(window_, IDT_AUTOCLOSE, 1000, nullptr);
    if (!slide_->AutoCloseTimerOn() && autoCloseTimerOn_) KillTimer(window_, IDT_AUTOCLOSE);
    // The flags record what is actually running, so each timer is set or killed only when its
    // wanted state changes.
    slideTimerOn_ = slide_->SlideTimerOn();
    autoCloseTimerOn_ = slide_->AutoCloseTimerOn();
}

void CResultListDlg::MoveToSlidePosition() {
    SetWindowPos(window_, nullptr, slide_->X(), slide_->Y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CResultListDlg::StoreWidths() {
    if (!list_.Window()) return;
    // Widths are stored at 96 DPI; for example, 150 pixels at 144 DPI are stored as 100.
    for (int i = 0; i < 3; ++i) widths_[i] = UnscaleFromDpi(list_.ColumnWidth(i), SystemDpi());
}

void CResultListDlg::Close() {
    // Order matters: the widths are stored and the frame notified while the window still exists,
    // then the window is destroyed, which deletes this object.
    StoreWidths();
    NotifyClosed();
    DestroyWindow(window_);
}

void CResultListDlg::NotifyClosed() {
    if (closedSent_) return;
    closedSent_ = true;
    // SendMessageW makes the frame handle the message before the dialog is destroyed; nothing is
    // sent if the frame is gone. wParam is 1 when the model marks the close as acknowledged.
    if (IsWindow(frame_)) SendMessageW(frame_, WM_RESULTS_CLOSED, slide_ && slide_->AckOnClose() ? 1 : 0, 0);
}

}  // namespace lw
