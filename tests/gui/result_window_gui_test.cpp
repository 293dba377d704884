// The result window in this process, owned by a hidden frame of the test that records what
// the window reports when it closes.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_support.h"
#include "notify/messages.h"
#include "notify/win32/result_window.h"
#include "text/encoding.h"
#include "resource.h"

namespace lw {
namespace {

std::vector<WPARAM> g_closed;  // wParam of every WM_RESULTS_CLOSED the frame received

// Records the wParam of each close report; everything else gets default handling.
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RESULTS_CLOSED) {
        g_closed.push_back(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class ResultWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static makes registration happen once per process, since registering the same class
        // again would fail.
        static const bool registered = [] {
            INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
            InitCommonControlsEx(&controls);
            WNDCLASSW frameClass{};
            frameClass.lpfnWndProc = FrameProc;
            frameClass.hInstance = GetModuleHandleW(nullptr);
            frameClass.lpszClassName = L"LwTestResultFrame";
            return RegisterClassW(&frameClass) != 0;
        }();
        ASSERT_TRUE(registered);
        // Without WS_VISIBLE the owner frame stays hidden.
        frame_ = CreateWindowExW(0, L"LwTestResultFrame", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame_, nullptr);
        g_closed.clear();
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_, 0);
    }
    void TearDown() override {
        // The window may already have destroyed itself when it closed.
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        DestroyWindow(frame_);
    }

    // `rows_` and `widths_` are handed over by reference. The tests below show the window emptying
    // the rows on Clear and writing the column widths back.
    HWND Open(bool autoClose = false, int closeSeconds = 60) {
        CResultListDlg* dialog = CResultListDlg::Create(GetModuleHandleW(nullptr), frame_, rows_, widths_, autoClose,
                                                        closeSeconds);
        window_ = dialog ? dialog->Window() : nullptr;
        return window_;
    }
    HWND List() const { return GetDlgItem(window_, IDC_RESULT_LIST); }
    int Count() const { return static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0)); }
    std::wstring Cell(int row, int column) const {
        wchar_t buffer[600] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 600;
        SendMessageW(List(), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    RECT Rect() const {
        RECT r{};
        GetWindowRect(window_, &r);
        return r;
    }
    bool SlidIn() const {
        RECT r = Rect();
        // True once the whole height is at or above the work area's bottom.
        return r.top <= work_.bottom - (r.bottom - r.top);
    }
    // Slid in and at rest: the slide has stopped at the first position at or above the bottom.
    void WaitUntilShown() {
        ASSERT_TRUE(gui::PumpUntil([&] { return SlidIn(); }));
        gui::PumpFor(150);
        RECT r = Rect();
        // At rest, the top lies less than 20 pixels above the fully shown position.
        EXPECT_GT(r.top, work_.bottom - (r.bottom - r.top) - 20);
        EXPECT_EQ(r.right, work_.right - 10);
    }
    void Command(int id) { SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool WaitClosed(int timeoutMs = 5000) {
        // Both the report and the window's destruction are required.
        return gui::PumpUntil([&] { return !g_closed.empty() && !IsWindow(window_); }, timeoutMs);
    }

    HWND frame_ = nullptr;
    HWND window_ = nullptr;
    RECT work_{};
    // Stored oldest first, so the window shows the error row as row 0.
    std::vector<ReceivedMail> rows_ = {
        {"09:12  仕事用", "会議の資料について", "山田 太郎 <yamada@example.jp>"},
        {"09:12  自宅", "週末の予定", "佐藤 花子 <hanako@example.jp>"},
        {"", "タイムアウトエラー", "STAT"},
    };
    int widths_[3] = {110, 190, 200};
};

TEST_F(ResultWindowTest, OpensNewestFirstAtTheCornerWithoutActivationAndSlidesIn) {
    ASSERT_NE(Open(), nullptr);
    // The window opens without taking activation or the foreground.
    EXPECT_NE(GetActiveWindow(), window_);
    EXPECT_NE(GetForegroundWindow(), window_);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Cell(0, 0), L"");
    EXPECT_EQ(Cell(0, 1), L"タイムアウトエラー");
    EXPECT_EQ(Cell(0, 2), L"STAT");
    EXPECT_EQ(Cell(1, 0), L"09:12  自宅");
    EXPECT_EQ(Cell(2, 1), L"会議の資料について");
    EXPECT_EQ(Cell(2, 2), L"山田 太郎 <yamada@example.jp>");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessageW(List(), LVM_GETCOLUMNWIDTH, i, 0), widths_[i]);

    // It starts below the work area, 10 pixels in from the right.
    RECT start = Rect();
    EXPECT_GE(start.top, work_.bottom);
    EXPECT_EQ(start.right, work_.right - 10);
    WaitUntilShown();
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_TRUE(g_closed.empty());
}

TEST_F(ResultWindowTest, RowsStripedAndScreenshot) {
    ASSERT_NE(Open(), nullptr);
    WaitUntilShown();
    UpdateWindow(window_);
    gui::PumpFor(100);
    // Pixels at the end of the first column, right of its short texts: row 0 pink, row 1 white.
    HDC screen = GetDC(nullptr);
    COLORREF colours[2];
    for (int row = 0; row < 2; ++row) {
        RECT cell{};
        // LVM_GETSUBITEMRECT takes the subitem index in `top` and the rectangle kind in `left`.
        // Four pixels left of column 1 falls in the empty end of column 0.
        cell.top = 1;  // the second column: its left edge ends the first
        cell.left = LVIR_BOUNDS;
        SendMessageW(List(), LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
        POINT p{cell.left - 4, (cell.top + cell.bottom) / 2};
        ClientToScreen(List(), &p);
        colours[row] = GetPixel(screen, p.x, p.y);
    }
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(colours[0], RGB(250, 230, 230));
    EXPECT_EQ(colours[1], RGB(255, 255, 255));
    // The window's own background beside the label.
    HDC windowDc = GetDC(nullptr);
    RECT r = Rect();
    // A point 6 pixels below the top, halfway across the window.
    EXPECT_EQ(GetPixel(windowDc, r.left + (r.right - r.left) / 2, r.top + 6), RGB(225, 215, 175));
    ReleaseDC(nullptr, windowDc);
    EXPECT_TRUE(gui::SaveScreenshot(window_, "result_window"));
}

TEST_F(ResultWindowTest, ClosesItselfAfterTheGivenSecondsSlidingOut) {
    ASSERT_NE(Open(true, 1), nullptr);
    WaitUntilShown();
    EXPECT_TRUE(g_closed.empty());
    // It sinks before it closes.
    ASSERT_TRUE(gui::PumpUntil([&] { return !IsWindow(window_) || Rect().top > work_.bottom - 100; }, 5000));
    ASSERT_TRUE(WaitClosed());
    ASSERT_EQ(g_closed.size(), 1u);
    // A timed close reports 0, no acknowledgement.
    EXPECT_EQ(g_closed[0], 0u);
    EXPECT_EQ(rows_.size(), 3u);
}

TEST_F(ResultWindowTest, CloseKeepsTheRowsAndClearEmptiesThemAndAcknowledges) {
    struct Case {
        int command;  // a command id, or a key pressed in the list when `key`
        bool key;
        WPARAM ack;
        std::size_t rowsLeft;
    };
    // Only Clear reports 1 and empties the rows. Enter and Esc pressed in the list act like Close.
    const Case cases[] = {
        {IDC_RESULT_CLOSE, false, 0, 3}, {IDOK, false, 0, 3},      {IDCANCEL, false, 0, 3},
        {IDC_RESULT_CLEAR, false, 1, 0}, {VK_RETURN, true, 0, 3}, {VK_ESCAPE, true, 0, 3},
    };
    const std::vector<ReceivedMail> original = rows_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        rows_ = original;
        g_closed.clear();
        ASSERT_NE(Open(), nullptr);
        WaitUntilShown();
        if (c.key) {
            SendMessageW(List(), WM_KEYDOWN, static_cast<WPARAM>(c.command), 0);
        } else {
            Command(c.command);
        }
        // Checked right after the command, before the close has finished.
        EXPECT_EQ(rows_.size(), c.rowsLeft);
        EXPECT_EQ(Count(), static_cast<int>(c.rowsLeft));
        ASSERT_TRUE(WaitClosed());
        ASSERT_EQ(g_closed.size(), 1u);
        EXPECT_EQ(g_closed[0], c.ack);
    }
}

TEST_F(ResultWindowTest, CloseWhileSlidingInLetsItArriveAndStay) {
    ASSERT_NE(Open(), nullptr);
    // A Clear during the slide-in empties the rows, but the window still arrives and stays open.
    Command(IDC_RESULT_CLEAR);
    EXPECT_TRUE(rows_.empty());
    WaitUntilShown();
    gui::PumpFor(400);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_TRUE(g_closed.empty());
    // The report stays 1 because the earlier Clear already acknowledged.
    Command(IDCANCEL);  // Esc keeps the acknowledgement of the clear
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(g_closed[0], 1u);
}

TEST_F(ResultWindowTest, RefreshRefillsFromTheRowsAndWidthsComeBack) {
    ASSERT_NE(Open(), nullptr);
    WaitUntilShown();
    rows_.push_back({"09:30  仕事用", "新しい件名", "new@example.jp"});
    // On this message the window refills its list from `rows_`, newest first, so the added row
    // becomes row 0.
    PostMessageW(window_, WM_SHOWWINDOW, 4, 0);
    ASSERT_TRUE(gui::PumpUntil([&] { return Count() == 4; }));
    EXPECT_EQ(Cell(0, 1), L"新しい件名");
    EXPECT_EQ(Cell(3, 1), L"会議の資料について");

    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 0, 77);
    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 2, 150);
    Command(IDC_RESULT_CLOSE);
    // The widths are written back when the close is requested, and again when the window finishes
    // closing, as the 99 below shows.
    EXPECT_EQ(widths_[0], 77);  // stored at the request already
    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 1, 99);  // changed while it slides out
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(widths_[0], 77);
    EXPECT_EQ(widths_[1], 99);
    EXPECT_EQ(widths_[2], 150);
}

TEST_F(ResultWindowTest, LongCellsAreCutAndAnEmptyListStillOpens) {
    // The 600-character cell comes back as 511 characters. The mixed cell keeps its 509 'b' and
    // only the first of its two kanji.
    rows_ = {{std::string(600, 'a'), std::string(509, 'b') + "漢字", "x"}};
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Cell(0, 0).size(), 511u);
    EXPECT_EQ(Cell(0, 1), std::wstring(509, L'b') + L"漢");
    Command(IDC_RESULT_CLEAR);
    EXPECT_EQ(Count(), 0);
    WaitUntilShown();
    // The rows are empty after Clear, so the refill shows nothing.
    PostMessageW(window_, WM_SHOWWINDOW, 4, 0);  // refreshing the cleared window shows nothing
    gui::PumpFor(50);
    EXPECT_EQ(Count(), 0);
    Command(IDC_RESULT_CLOSE);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(g_closed[0], 0u);
}

TEST_F(ResultWindowTest, OwnerDestroyedFirstStillReportsTheClose) {
    ASSERT_NE(Open(), nullptr);
    SendMessageW(List(), LVM_SETCOLUMNWIDTH, 1, 123);
    // Destroying the owner destroys the result window within this call. The widths and the close
    // report arrive before it returns.
    DestroyWindow(frame_);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(widths_[1], 123);
    ASSERT_EQ(g_closed.size(), 1u);
    EXPECT_EQ(g_closed[0], 0u);
    // A new frame is created so that TearDown has a window to destroy.
    frame_ = CreateWindowExW(0, L"LwTestResultFrame", L"frame", 0, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
}  // namespace lw
