// A dialog's report-style list view with striped rows. Attaching subclasses the parent window,
// so the list's custom-draw notifications are answered without help from the parent.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string_view>

#include "ui/dialog_control_rules.h"

namespace lw {

// Answers a list view's NM_CUSTOMDRAW by a striped-row rule: sets the colours it names and
// returns the reply code.
LRESULT AnswerStripeDraw(NMLVCUSTOMDRAW& draw, StripeDraw (*rule)(DrawStage stage, int row));

class CStripeListCtrl {
public:
    CStripeListCtrl() = default;
    ~CStripeListCtrl();
    CStripeListCtrl(const CStripeListCtrl&) = delete;
    CStripeListCtrl& operator=(const CStripeListCtrl&) = delete;

    // Attaches to the list view `itemId` of the dialog `parent`; false when there is none.
    bool Attach(HINSTANCE instance, HWND parent, int itemId);
    HWND Window() const { return list_; }

    void SetFullRowSelect(bool on);
    // Rows get icons of `size` pixels from an image list of the control's own.
    void UseImageList(int size);
    // Alignment 0 left, 1 centre, 2 right. Index 100 or more is refused (-1); the new index.
    int InsertColumn(int index, std::string_view titleCp932, int width, int alignment = 0);
    int ColumnWidth(int column) const;
    // `iconId` is an icon resource of the module, or -1 for none; the new row's index or -1.
    int InsertRow(int index, std::string_view textCp932, int iconId = -1);
    void SetSubItemText(int row, int column, std::string_view textCp932);
    void DeleteAllRows();

private:
    static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
    LRESULT OnCustomDraw(LPARAM lParam) const;
    void Detach();

    HINSTANCE instance_ = nullptr;
    HWND parent_ = nullptr;
    HWND list_ = nullptr;
    HIMAGELIST images_ = nullptr;
    int iconSize_ = 16;
};

}  // namespace lw
