/*
 * Wraps a dialog's list view so that its rows are drawn striped. Attach subclasses the parent
 * dialog, and ParentProc picks this list's NM_CUSTOMDRAW out of the parent's WM_NOTIFY.
 * AnswerStripeDraw turns each draw stage into a DrawStage, asks the rule (StripeForStage) for
 * colours and a reply, and maps the reply back to a CDRF code. The other methods send list-view
 * messages to list_, converting CP932 text to UTF-16 first; they need a successful Attach, because
 * list_ is null before it. The subclass id is the object's address, so several lists on one dialog
 * each keep their own subclass.
 */
#include "ui/win32/stripe_list.h"

#include <commctrl.h>

#include <string>

#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"
#include "text/encoding.h"
#include "ui/dialog_control_rules.h"

namespace lw {

// Removing the subclass here stops ParentProc from being called with a pointer to a destroyed
// object.
CStripeListCtrl::~CStripeListCtrl() {
    Detach();
}

bool CStripeListCtrl::Attach(HINSTANCE instance, HWND parent, int itemId) {
    // Attaching again first drops the subclass installed by an earlier Attach.
    Detach();
    HWND list = GetDlgItem(parent, itemId);
    if (!list) return false;
    instance_ = instance;
    // A list attached again starts without icons until UseImageList is called.
    images_ = nullptr;
    parent_ = parent;
    list_ = list;
    SetWindowSubclass(parent_, ParentProc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
    return true;
}

void CStripeListCtrl::Detach() {
    // After WM_NCDESTROY parent_ is already null, so there is nothing left to remove.
    if (parent_) RemoveWindowSubclass(parent_, ParentProc, reinterpret_cast<UINT_PTR>(this));
    parent_ = nullptr;
    list_ = nullptr;
}

LRESULT CALLBACK CStripeListCtrl::ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                             DWORD_PTR self) {
    auto* list = reinterpret_cast<CStripeListCtrl*>(self);
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only this list's custom-draw notification is answered here; every other notification and
        // message goes on through DefSubclassProc to the dialog.
        if (header->hwndFrom == list->list_ && header->code == NM_CUSTOMDRAW) return list->OnCustomDraw(lParam);
    } else if (message == WM_NCDESTROY) {
        // The parent goes first: the list object may be deleted while this message is handled.
        list->parent_ = nullptr;
        list->list_ = nullptr;
        // Removing by id drops only this object's subclass, leaving those of other lists on the
        // same dialog in place.
        RemoveWindowSubclass(window, ParentProc, id);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// The rule sees the item index (dwItemSpec) together with the stage. For example,
// CDDS_ITEMPREPAINT|CDDS_SUBITEM becomes SubItemPrePaint, and a rule that answers NotifySubItems
// at the item stage then gets a call for each column. Stages that are not listed arrive as Other.
LRESULT AnswerStripeDraw(NMLVCUSTOMDRAW& draw, StripeDraw (*rule)(DrawStage stage, int row)) {
    DrawStage stage = DrawStage::Other;
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: stage = DrawStage::PrePaint; break;
    case CDDS_ITEMPREPAINT: stage = DrawStage::ItemPrePaint; break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: stage = DrawStage::SubItemPrePaint; break;
    default: break;
    }
    const StripeDraw stripe = rule(stage, static_cast<int>(draw.nmcd.dwItemSpec));
    // Each colour is written only when the rule asks for it; otherwise the list view's own colour
    // stays.
    if (stripe.setBackground) draw.clrTextBk = stripe.background;
    if (stripe.setText) draw.clrText = stripe.text;
    switch (stripe.reply) {
    case DrawReply::NotifyItems: return CDRF_NOTIFYITEMDRAW;
    case DrawReply::NotifySubItems: return CDRF_NOTIFYSUBITEMDRAW;
    case DrawReply::NewFont: return CDRF_NEWFONT;
    case DrawReply::Default: break;
    }
    return CDRF_DODEFAULT;
}

LRESULT CStripeListCtrl::OnCustomDraw(LPARAM lParam) const {
    return AnswerStripeDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam), StripeForStage);
}

void CStripeListCtrl::SetFullRowSelect(bool on) {
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, on ? LVS_EX_FULLROWSELECT : 0);
}

void CStripeListCtrl::UseImageList(int size) {
    size = ScaleToDpi(size, SystemDpi());  // given at 96 DPI
    // iconSize_ keeps the scaled size, because InsertRow loads every icon at that size.
    iconSize_ = size;
    images_ = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 1);
    // The list destroys the image list it holds at the end; one it gives back is ours to destroy.
    auto old = reinterpret_cast<HIMAGELIST>(
        SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_)));
    // The comparison guards against destroying the image list that was just installed.
    if (old && old != images_) ImageList_Destroy(old);
}

int CStripeListCtrl::InsertColumn(int index, std::string_view titleCp932, int width, int alignment) {
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
    const int count = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    // ColumnInsertIndex decides from the requested index and the header's current count; a
    // negative answer means nothing is sent to the list.
    const int at = ColumnInsertIndex(index, count);
    if (at < 0) return -1;
    std::wstring title = Cp932ToUtf16(titleCp932);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // Any alignment other than 1 or 2 falls back to left.
    column.fmt = alignment == 1 ? LVCFMT_CENTER : alignment == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.cx = width;
    column.pszText = title.data();
    column.iSubItem = at;
    return static_cast<int>(SendMessageW(list_, LVM_INSERTCOLUMNW, at, reinterpret_cast<LPARAM>(&column)));
}

int CStripeListCtrl::ColumnWidth(int column) const {
    return static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, column, 0));
}

int CStripeListCtrl::InsertRow(int index, std::string_view textCp932, int iconId) {
    std::wstring text = Cp932ToUtf16(textCp932);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = text.data();
    // Each row loads its icon again and appends a new image, storing that image's index in iImage.
    // The icon is destroyed after adding because the image list keeps its own copy. Without an
    // image list, or when loading fails, the row gets text only.
    if (iconId >= 0 && images_) {
        HICON icon = static_cast<HICON>(
            LoadImageW(instance_, MAKEINTRESOURCEW(iconId), IMAGE_ICON, iconSize_, iconSize_, LR_DEFAULTCOLOR));
        if (icon) {
            item.iImage = ImageList_AddIcon(images_, icon);
            item.mask |= LVIF_IMAGE;
            DestroyIcon(icon);
        }
    }
    // The list places the row at iItem and returns its actual index, or -1.
    return static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void CStripeListCtrl::SetSubItemText(int row, int column, std::string_view textCp932) {
    std::wstring text = Cp932ToUtf16(textCp932);
    LVITEMW item{};
    // LVM_SETITEMTEXTW reads only iSubItem and pszText, so no mask is needed; column 0 is the
    // row's main text.
    item.iSubItem = column;
    item.pszText = text.data();
    SendMessageW(list_, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void CStripeListCtrl::DeleteAllRows() {
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
}

}  // namespace lw
