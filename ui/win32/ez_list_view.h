// A settings list of the configuration window: a list view with light-yellow odd rows whose
// clicks, double clicks and keys become UM_LIST* messages to the main window, carrying the
// list's index. It subclasses itself and its parent, so no help from the parent is needed.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string_view>

namespace lw {

class CEzListView {
public:
    CEzListView() = default;
    ~CEzListView();
    CEzListView(const CEzListView&) = delete;
    CEzListView& operator=(const CEzListView&) = delete;

    // Creates the list as child `id` of `parent`; `mainWindow` receives the notifications.
    bool Create(HWND parent, int id, HWND mainWindow);
    HWND Window() const { return list_; }

    void SetListIndex(int index) { index_ = index; }
    int ListIndex() const { return index_; }
    // 0 icon, 1 small icon, 2 list, 3 report; the other style bits stay.
    void SetViewStyle(int style);
    // Each re-applies all three extended styles from the three flags.
    void SetFullRowSelect(bool on);
    void SetCheckBoxes(bool on);
    void SetGridLines(bool on);
    void SetIconSize(int pixels) { iconSize_ = pixels; }
    // On: a fresh small-icon image list of the icon size; off: the default icon spacing.
    void UseImageList(bool on);

    // Alignment 0 left, 1 centre, 2 right; index 100 or more is refused (-1).
    int InsertColumn(int index, std::string_view titleCp932, int width, int alignment = 0);
    void DeleteAllColumns();
    // The icon (the caller keeps it) shows only while an image list is in use.
    int InsertRow(int index, std::string_view textCp932, HICON icon = nullptr);
    int InsertRowWithFileIcon(int index, std::string_view textCp932, std::string_view pathCp932);
    // Image slot `row` takes the icon; all rows are redrawn.
    void SetRowIcon(int row, HICON icon);
    void SetRowFileIcon(int row, std::string_view pathCp932);
    void SetSubItemText(int row, int column, std::string_view textCp932);
    bool Check(int row) const;
    void SetCheck(int row, bool on);
    void DeleteRow(int row);
    void DeleteAllRows();
    int RowCount() const;
    int SelectionMark() const;

private:
    static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    void ApplyExtendedStyles();
    int HitRow(LPARAM point) const;
    int AddImage(HICON icon);
    void Tell(unsigned message, int wParam, bool post) const;
    LRESULT OnCustomDraw(LPARAM lParam) const;

    HWND list_ = nullptr;
    HWND parent_ = nullptr;
    HWND main_ = nullptr;
    int index_ = -1;
    bool fullRowSelect_ = false, checkBoxes_ = false, gridLines_ = false;
    int iconSize_ = 16;
    bool imagesInUse_ = false;
    HIMAGELIST images_ = nullptr;
    int lastColumn_ = -1;
};

}  // namespace lw
