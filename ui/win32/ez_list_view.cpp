/*
 * Wraps a Win32 list view for the settings lists, subclassing both the list and its parent with
 * the object's address as the subclass data. The list's subclass turns mouse clicks, double clicks
 * and key presses into notices from the frame control rules. It sends or posts each notice to the
 * main window with the list's index as lParam. The parent's subclass answers the list's
 * custom-draw notifications with striped rows and gives empty text to text requests. Styles,
 * columns, rows, icons and check boxes are set by messages to the list, so Create must succeed
 * before any of them is called.
 */
#include "ui/win32/ez_list_view.h"
#include "ui/win32/stripe_list.h"

#include <shellapi.h>
#include <windowsx.h>

#include <string>

#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"
#include "text/encoding.h"
#include "ui/frame_control_rules.h"

namespace lw {

CEzListView::~CEzListView() {
    // Both subclasses are removed first, so that neither procedure runs on this object while
    // DestroyWindow sends the list its last messages.
    if (parent_) RemoveWindowSubclass(parent_, ParentProc, reinterpret_cast<UINT_PTR>(this));
    if (list_) {
        RemoveWindowSubclass(list_, ListProc, reinterpret_cast<UINT_PTR>(this));
        DestroyWindow(list_);  // the list destroys the image list it holds
    }
}

bool CEzListView::Create(HWND parent, int id, HWND mainWindow) {
    list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_SHOWSELALWAYS,
                            0, 0, 100, 100, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!list_) return false;
    parent_ = parent;
    main_ = mainWindow;
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // The subclass id and the reference data are both `this`, so several lists can subclass the
    // same parent and each removal takes away only its own.
    SetWindowSubclass(list_, ListProc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(parent_, ParentProc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
    return true;
}

void CEzListView::Tell(unsigned message, int wParam, bool post) const {
    // A notice whose message is 0 means there is nothing to report.
    if (message == 0) return;
    if (post) {
        // A posted notice returns at once. A sent one runs the main window's handler before the
        // list's default processing of the same input.
        PostMessageW(main_, message, static_cast<WPARAM>(wParam), index_);
    } else {
        SendMessageW(main_, message, static_cast<WPARAM>(wParam), index_);
    }
}

int CEzListView::HitRow(LPARAM point) const {
    LVHITTESTINFO hit{};
    hit.pt = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    // LVM_HITTEST returns the row under the point, or -1; the point is in the list's client
    // coordinates, as mouse messages carry it.
    return static_cast<int>(SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

LRESULT CALLBACK CEzListView::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR selfData) {
    auto* self = reinterpret_cast<CEzListView*>(selfData);
    switch (message) {
    case WM_LBUTTONDOWN: {
        const ListNotice notice = ListNoticeOfClick(self->HitRow(lParam));
        self->Tell(notice.message, notice.wParam, notice.post);
        break;
    }
    case WM_LBUTTONDBLCLK: {
        const ListNotice notice = ListNoticeOfDoubleClick(self->HitRow(lParam));
        self->Tell(notice.message, notice.wParam, notice.post);
        break;
    }
    case WM_KEYDOWN: {
        // Key notices use the selection mark, the row selected last, which is -1 when there is
        // none.
        const ListNotice notice = ListNoticeOfKeyDown(static_cast<int>(wParam), self->SelectionMark());
        self->Tell(notice.message, notice.wParam, notice.post);
        // Tab is swallowed after the notice, so the list's default handling never sees it.
        if (wParam == VK_TAB) return 0;
        break;
    }
    case WM_KEYUP: {
        const ListNotice notice = ListNoticeOfKeyUp(static_cast<int>(wParam), self->SelectionMark());
        self->Tell(notice.message, notice.wParam, notice.post);
        break;
    }
    // WM_NCDESTROY is the window's last message. Clearing list_ keeps the destructor from
    // unsubclassing or destroying a window that is already gone.
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, ListProc, id);
        self->list_ = nullptr;
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK CEzListView::ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR selfData) {
    auto* self = reinterpret_cast<CEzListView*>(selfData);
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Only this list's notifications are answered; all others pass through to the parent's own
        // procedure.
        if (header->hwndFrom == self->list_) {
            if (header->code == NM_CUSTOMDRAW) return self->OnCustomDraw(lParam);
            if (header->code == LVN_GETDISPINFOW) {
                auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
                // Requests for callback text get an empty string, written only when a buffer with
                // room is given.
                if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0)
                    info->item.pszText[0] = L'\0';
                return 0;
            }
        }
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, ParentProc, id);
        // parent_ is cleared so that the destructor does not touch a parent that has already been
        // destroyed.
        self->parent_ = nullptr;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CEzListView::OnCustomDraw(LPARAM lParam) const {
    return AnswerStripeDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam), EzListDrawForStage);
}

void CEzListView::SetViewStyle(int style) {
    const int bits = EzListViewTypeBits(style);
    // A style that EzListViewTypeBits rejects, with negative bits, leaves the list unchanged.
    if (bits < 0) return;
    const LONG_PTR old = GetWindowLongPtrW(list_, GWL_STYLE);
    // Only the LVS_TYPEMASK bits are replaced; all other style bits are kept.
    SetWindowLongPtrW(list_, GWL_STYLE, (old & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | bits);
}

void CEzListView::ApplyExtendedStyles() {
    // The wParam mask limits the change to the bits in kExOwnMask, so other extended styles stay
    // as they are.
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, kExOwnMask, EzListExtendedStyle(fullRowSelect_, checkBoxes_, gridLines_));
}

void CEzListView::SetFullRowSelect(bool on) {
    fullRowSelect_ = on;
    ApplyExtendedStyles();
}

void CEzListView::SetCheckBoxes(bool on) {
    checkBoxes_ = on;
    ApplyExtendedStyles();
}

void CEzListView::SetGridLines(bool on) {
    gridLines_ = on;
    ApplyExtendedStyles();
}

void CEzListView::UseImageList(bool on) {
    imagesInUse_ = on;
    if (!on) {
        // Turning images off keeps any image list already set; AddImage simply stops adding icons.
        SendMessageW(list_, LVM_SETICONSPACING, 0, MAKELPARAM(-1, -1));
        return;
    }
    const int size = ScaleToDpi(iconSize_, SystemDpi());  // the icon size is given at 96 DPI
    // Each call creates a new image list. For example, 16 pixels at 120 DPI gives 20.
    images_ = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 1);
    // The list destroys the image list it holds at the end; one it gives back is ours to destroy.
    auto old = reinterpret_cast<HIMAGELIST>(SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_)));
    // A different list handed back by the view is no longer held by it, so it is destroyed here.
    if (old && old != images_) ImageList_Destroy(old);
}

int CEzListView::InsertColumn(int index, std::string_view titleCp932, int width, int alignment) {
    if (index >= kMaxColumns) return -1;
    // Any index below -1 is passed on as -1, and a negative result from ColumnInsertIndex refuses
    // the insert.
    if (index < -1) index = -1;
    const int count = Header_GetItemCount(ListView_GetHeader(list_));
    const int at = ColumnInsertIndex(index, count);
    if (at < 0) return -1;
    std::wstring title = Cp932ToUtf16(titleCp932);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = alignment == 1 ? LVCFMT_CENTER : alignment == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.cx = width;
    column.pszText = title.data();
    column.iSubItem = at;
    // LVM_INSERTCOLUMN returns the new column's index, or -1 on failure.
    const int inserted = static_cast<int>(SendMessageW(list_, LVM_INSERTCOLUMNW, at, reinterpret_cast<LPARAM>(&column)));
    if (inserted >= 0) {
        SendMessageW(list_, LVM_SETCOLUMNWIDTH, inserted, width);
        SendMessageW(list_, LVM_SETCOLUMNW, inserted, reinterpret_cast<LPARAM>(&column));
        if (inserted > lastColumn_) lastColumn_ = inserted;
    }
    return inserted;
}

void CEzListView::DeleteAllColumns() {
    // Column 0 is deleted until the message fails, which happens once no column is left.
    while (SendMessageW(list_, LVM_DELETECOLUMN, 0, 0)) {
    }
    lastColumn_ = -1;
}

int CEzListView::AddImage(HICON icon) {
    // Returns -1, meaning no image, when there is no icon, images are off, or no image list
    // exists.
    if (!icon || !imagesInUse_ || !images_) return -1;
    return ImageList_AddIcon(images_, icon);
}

int CEzListView::InsertRow(int index, std::string_view textCp932, HICON icon) {
    std::wstring text = Cp932ToUtf16(textCp932);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = text.data();
    const int image = AddImage(icon);
    if (image >= 0) {
        item.mask |= LVIF_IMAGE;
        item.iImage = image;
    }
    // Returns the row's actual index, or -1 on failure.
    return static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

namespace {
HICON FileIcon(std::string_view pathCp932) {
    SHFILEINFOW info{};
    // A zero return gives no icon. An icon it does return belongs to the caller, who must destroy
    // it.
    if (!SHGetFileInfoW(Cp932ToUtf16(pathCp932).c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON)) return nullptr;
    return info.hIcon;
}
}  // namespace

int CEzListView::InsertRowWithFileIcon(int index, std::string_view textCp932, std::string_view pathCp932) {
    HICON icon = FileIcon(pathCp932);
    const int row = InsertRow(index, textCp932, icon);
    // The image list holds its own copy, so the shell icon is destroyed right after the insert.
    if (icon) DestroyIcon(icon);
    return row;
}

void CEzListView::SetRowIcon(int row, HICON icon) {
    if (!icon || !images_) return;
    ImageList_ReplaceIcon(images_, row, icon);
    const int count = RowCount();
    // LVM_REDRAWITEMS redraws rows 0 to count - 1, so every row shows the new image.
    if (count > 0) SendMessageW(list_, LVM_REDRAWITEMS, 0, count - 1);
}

void CEzListView::SetRowFileIcon(int row, std::string_view pathCp932) {
    HICON icon = FileIcon(pathCp932);
    SetRowIcon(row, icon);
    if (icon) DestroyIcon(icon);
}

void CEzListView::SetSubItemText(int row, int column, std::string_view textCp932) {
    std::wstring text = Cp932ToUtf16(textCp932);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    // LVM_SETITEMTEXT reads only iSubItem and pszText; column 0 is the row's main text.
    SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

bool CEzListView::Check(int row) const {
    const auto state = SendMessageW(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK);
    // The state image index sits in bits 12 to 15: 1 is unchecked and 2 is checked, as SetCheck
    // writes them.
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void CEzListView::SetCheck(int row, bool on) {
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void CEzListView::DeleteRow(int row) { SendMessageW(list_, LVM_DELETEITEM, static_cast<WPARAM>(row), 0); }
void CEzListView::DeleteAllRows() { SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0); }
int CEzListView::RowCount() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
int CEzListView::SelectionMark() const { return static_cast<int>(SendMessageW(list_, LVM_GETSELECTIONMARK, 0, 0)); }

}  // namespace lw
