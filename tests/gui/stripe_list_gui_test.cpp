// The striped list on a window of the test: columns, rows, icons and the custom-draw replies
// that reach the list through the parent it subclasses.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "resource.h"
#include "ui/win32/stripe_list.h"

namespace lw {
namespace {

// Tests a CStripeListCtrl attached to a report-mode list view that SetUp puts on a hidden popup
// "STATIC" parent. Draw fakes the list's NM_CUSTOMDRAW notifications by sending WM_NOTIFY to the
// parent. The reply, and the background colour written back into the structure, show what the
// control decides for each draw stage and row. The other tests call the control's own methods and
// read the results back with list view messages.
constexpr int kListId = 500;

class StripeListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list view class must be registered before a list view can be created.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        // WS_POPUP without WS_VISIBLE, so the parent is never shown.
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 200, parent_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), GetModuleHandleW(nullptr), nullptr);
        // Attach finds the list by its id among parent_'s children.
        ASSERT_TRUE(list_.Attach(GetModuleHandleW(nullptr), parent_, kListId));
    }
    void TearDown() override {
        // Guarded because one test destroys the parent itself.
        if (IsWindow(parent_)) DestroyWindow(parent_);
    }
    // Sends the parent a custom-draw notification as the list would.
    LRESULT Draw(DWORD stage, int row, HWND from, COLORREF* background = nullptr) {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr.hwndFrom = from;
        draw.nmcd.hdr.idFrom = kListId;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = stage;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
        // Recognisable starting colours show whether the handler changed clrTextBk.
        draw.clrTextBk = RGB(1, 2, 3);
        draw.clrText = RGB(4, 5, 6);
        // The reply is whatever the handler returned for WM_NOTIFY.
        const LRESULT reply = SendMessageW(parent_, WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&draw));
        if (background) *background = draw.clrTextBk;
        return reply;
    }

    HWND parent_ = nullptr;
    CStripeListCtrl list_;
};

TEST_F(StripeListTest, AttachesOnlyToAnExistingItem) {
    CStripeListCtrl other;
    // No child has id kListId + 1, so the attach fails and the object is left with no window.
    EXPECT_FALSE(other.Attach(GetModuleHandleW(nullptr), parent_, kListId + 1));
    EXPECT_EQ(other.Window(), nullptr);
    EXPECT_EQ(list_.Window(), GetDlgItem(parent_, kListId));
}

TEST_F(StripeListTest, CustomDrawStripesEvenRowsThroughTheParent) {
    COLORREF background = 0;
    EXPECT_EQ(Draw(CDDS_PREPAINT, 0, list_.Window()), CDRF_NOTIFYITEMDRAW);
    // Row 2 is even, so it gets RGB(250, 230, 230) and asks for sub-item notifications.
    EXPECT_EQ(Draw(CDDS_ITEMPREPAINT, 2, list_.Window(), &background), CDRF_NOTIFYSUBITEMDRAW);
    EXPECT_EQ(background, RGB(250, 230, 230));
    // Item 1 is an odd row: the reply is CDRF_NEWFONT and the colour is left as it was.
    EXPECT_EQ(Draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1, list_.Window(), &background), CDRF_NEWFONT);
    EXPECT_EQ(background, RGB(1, 2, 3));  // odd rows keep the list's colour
    EXPECT_EQ(Draw(CDDS_POSTPAINT, 0, list_.Window(), &background), CDRF_DODEFAULT);
    EXPECT_EQ(background, RGB(255, 255, 255));
    // Another control's notification is not answered here.
    Draw(CDDS_ITEMPREPAINT, 0, parent_, &background);
    EXPECT_EQ(background, RGB(1, 2, 3));
}

TEST_F(StripeListTest, ColumnsAndRows) {
    // Position 100 in an empty list fails with -1, while -1 appends at 0, 0 inserts in front and 7
    // ends up appended at index 2; the widths 60, 50, 70 confirm that order.
    EXPECT_EQ(list_.InsertColumn(100, "x", 10), -1);
    EXPECT_EQ(list_.InsertColumn(-1, "件 名", 50), 0);
    // The extra argument 2 yields right justification, checked on column 0 below.
    EXPECT_EQ(list_.InsertColumn(0, "内 容", 60, 2), 0);
    EXPECT_EQ(list_.InsertColumn(7, "差出人", 70), 2);
    EXPECT_EQ(list_.ColumnWidth(0), 60);
    EXPECT_EQ(list_.ColumnWidth(1), 50);
    EXPECT_EQ(list_.ColumnWidth(2), 70);
    wchar_t title[32] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = title;
    column.cchTextMax = 32;
    SendMessageW(list_.Window(), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    EXPECT_STREQ(title, L"内 容");
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);

    // Inserting at 0 again pushes "二行目" to index 1, the row whose sub-item 2 is set next.
    EXPECT_EQ(list_.InsertRow(0, "二行目"), 0);
    EXPECT_EQ(list_.InsertRow(0, "一行目"), 0);
    list_.SetSubItemText(1, 2, "送信者");
    wchar_t text[32] = {};
    LVITEMW item{};
    item.iSubItem = 2;
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(list_.Window(), LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, L"送信者");
    list_.DeleteAllRows();
    EXPECT_EQ(SendMessageW(list_.Window(), LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(StripeListTest, RowIconsComeFromTheModulesResources) {
    // Without the icon resources there is nothing to load, so the test is skipped.
    if (!FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TRAY_IDLE), RT_GROUP_ICON))
        GTEST_SKIP() << "no icon resource linked";
    list_.InsertColumn(0, "a", 50);
    // A 16-pixel small image list is set before any row asks for an icon.
    list_.UseImageList(16);
    EXPECT_EQ(list_.InsertRow(0, "icon", IDI_TRAY_IDLE), 0);
    EXPECT_EQ(list_.InsertRow(1, "none"), 1);
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(list_.Window(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    // Only the row given an icon id adds an image, so the count is 1.
    EXPECT_EQ(ImageList_GetImageCount(images), 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
}

TEST_F(StripeListTest, ParentDestroyedBeforeTheObject) {
    DestroyWindow(parent_);
    // Destroying the parent already clears Window().
    EXPECT_EQ(list_.Window(), nullptr);  // the destructor then has nothing left to undo
}

}  // namespace
}  // namespace lw
