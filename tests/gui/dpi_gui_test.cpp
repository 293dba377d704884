// The layout at the prefix's DPI. tests/gui/run_at_dpi.sh runs these tests at 96 DPI, which
// writes the figures measured there to LW_DPI_FIGURES, and then at another DPI (LW_EXPECT_DPI),
// which compares its own figures with those grown by DPI/96. Run alone, the tests check the
// figures that do not need the other run.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "gui_support.h"
#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"
#include "notify/win32/result_window.h"
#include "notify/win32/tray_menu.h"
#include "resource.h"
#include "settings/account_store.h"
#include "settings/options_store.h"
#include "ui/frame_layout_rules.h"
#include "ui/win32/info_bar.h"
#include "ui/win32/main_frame.h"
#include "ui/win32/menu_bar.h"

namespace lw {
namespace {

struct Figures {
    int clientWidth = 0, clientHeight = 0, resultWidth = 0, resultHeight = 0;
};

class DpiLayout : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / "lw-dpi";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        AccountStore accounts;
        ServerAccount account = ServerAccount::NewFromList();
        account.SvrName = "自宅";
        account.SvrAddr = "pop.example.jp";
        accounts.AddAccount(account);
        ASSERT_TRUE(SaveAccounts(dir_, accounts));
        CheckOptions options;
        options.CfgTimer = false;
        ASSERT_TRUE(SaveOptions(dir_, options));
        frame_ = std::make_unique<CMainFrame>(GetModuleHandleW(nullptr), dir_);
        ASSERT_TRUE(frame_->Start());
        if (const char* expected = std::getenv("LW_EXPECT_DPI")) {
            ASSERT_EQ(SystemDpi(), std::atoi(expected)) << "the prefix's LogPixels did not take";
        }
    }
    void TearDown() override {
        frame_.reset();
        gui::PumpFor(50);
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(DpiLayout, FrameClientAndResultWindowGrowByDpiOver96) {
    const int dpi = SystemDpi();
    Figures now;
    RECT client;
    GetClientRect(frame_->Window(), &client);
    now.clientWidth = client.right;
    now.clientHeight = client.bottom;
    // At 96 DPI the window is the 600 × 600 frame itself.
    if (dpi == kBaseDpi) {
        RECT window;
        GetWindowRect(frame_->Window(), &window);
        EXPECT_EQ(window.right - window.left, kFrameSize);
        EXPECT_EQ(window.bottom - window.top, kFrameSize);
    }
    // The pane figures of the frame and the tray menu's items.
    RECT side;
    GetWindowRect(frame_->MenuBar().Window(), &side);
    EXPECT_EQ(side.right - side.left, ScaleToDpi(kSideBarWidth, dpi));
    RECT bar;
    GetWindowRect(frame_->InfoBar(0).Window(), &bar);
    EXPECT_EQ(bar.bottom - bar.top, ScaleToDpi(kInfoBarHeight, dpi));
    MEASUREITEMSTRUCT item{};
    item.CtlType = ODT_MENU;
    ASSERT_TRUE(frame_->Menu().OnMeasureItem(item));
    EXPECT_EQ(static_cast<int>(item.itemWidth), ScaleToDpi(110, dpi));
    EXPECT_EQ(static_cast<int>(item.itemHeight), ScaleToDpi(18, dpi));

    // The result window, and its column widths: shown grown, stored back in 96-DPI units.
    std::vector<ReceivedMail> rows;
    int widths[3] = {150, 200, 120};
    CResultListDlg* results =
        CResultListDlg::Create(GetModuleHandleW(nullptr), frame_->Window(), rows, widths, false, 60);
    ASSERT_NE(results, nullptr);
    HWND window = results->Window();
    RECT r;
    GetClientRect(window, &r);  // the one-pixel border stays one pixel
    now.resultWidth = r.right;
    now.resultHeight = r.bottom;
    HWND list = GetDlgItem(window, IDC_RESULT_LIST);
    EXPECT_EQ(ListView_GetColumnWidth(list, 1), ScaleToDpi(200, dpi));
    SendMessageW(window, WM_CLOSE, 0, 0);
    gui::PumpFor(50);
    EXPECT_EQ(widths[0], 150);
    EXPECT_EQ(widths[1], 200);
    EXPECT_EQ(widths[2], 120);

    const char* path = std::getenv("LW_DPI_FIGURES");
    if (path == nullptr) return;
    if (dpi == kBaseDpi) {
        std::ofstream(path) << now.clientWidth << ' ' << now.clientHeight << ' ' << now.resultWidth << ' ' << now.resultHeight;
        return;
    }
    Figures at96;
    std::ifstream in(path);
    ASSERT_TRUE(in >> at96.clientWidth >> at96.clientHeight >> at96.resultWidth >> at96.resultHeight) << path;
    EXPECT_EQ(now.clientWidth, ScaleToDpi(at96.clientWidth, dpi));
    EXPECT_EQ(now.clientHeight, ScaleToDpi(at96.clientHeight, dpi));
    EXPECT_EQ(now.resultWidth, ScaleToDpi(at96.resultWidth, dpi));
    EXPECT_EQ(now.resultHeight, ScaleToDpi(at96.resultHeight, dpi));
}

// The image sizes an icon resource holds, from its group directory.
std::vector<int> IconSizes(int id) {
    std::vector<int> sizes;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    if (found == nullptr) return sizes;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const int count = bytes[4] | (bytes[5] << 8);
    for (int i = 0; i < count; ++i) {
        const int width = bytes[6 + 14 * i];  // each entry is 14 bytes; 0 stands for 256
        sizes.push_back(width == 0 ? 256 : width);
    }
    return sizes;
}

TEST(IconSizes, EveryIconHasAnImageForEachScaleSoNoneIsEverScaledUp) {
    const int tray[] = {IDI_TRAY_IDLE, IDI_TRAY_NEWMAIL, IDI_TRAY_CHECKING, IDI_TRAY_ERROR};
    const int small[] = {IDI_MENU_CHECK,    IDI_MENU_RECHECK, IDI_MENU_APPS,     IDI_MENU_SETTINGS, IDI_MENU_RESULTS,
                         IDI_MENU_ERASED,   IDI_MENU_HOMEPAGE, IDI_MENU_VERSION, IDI_MENU_EXIT};
    for (int id : tray) EXPECT_EQ(IconSizes(id), (std::vector<int>{16, 20, 24, 32, 48})) << id;
    for (int id : small) EXPECT_EQ(IconSizes(id), (std::vector<int>{16, 20, 24, 32})) << id;
    // The tray's icon at this DPI is drawn from an image of exactly the asked size.
    const int size = GetSystemMetrics(SM_CXSMICON);
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TRAY_IDLE), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(size, ScaleToDpi(16, SystemDpi()));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

}  // namespace
}  // namespace lw
