// The tray program's main frame in-process: a check against a POP3 server on 127.0.0.1 opens
// the result window, and the user's acknowledgements and the exit act on the real windows.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/settings_notices.h"
#include "gui_support.h"
#include "notify/dpi_scale.h"
#include "notify/messages.h"
#include "notify/win32/dpi.h"
#include "notify/win32/tray_icon.h"
#include "text/encoding.h"
#include "text/files.h"
#include "pop3_test_server.h"
#include "resource.h"
#include "settings/account_store.h"
#include "settings/options_store.h"
#include "ui/win32/connection_test.h"
#include "ui/win32/main_frame.h"

namespace lw {
namespace {

// Reads one cell of a list view into a 512-character buffer, so longer text comes back cut. It
// converts the text to CP932 so it can be compared with the test's narrow literals.
std::string ListText(HWND list, int row, int column) {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Utf16ToCp932(buffer);
}

// Each test gets a fresh settings directory, a POP3 server with two messages, and one account
// pointing at it. It then starts the real frame with these settings.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is named after the test and emptied first, so files left by an earlier run
        // or another test cannot leak in.
        dir_ = std::filesystem::temp_directory_path() / ("lw-frame-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // These become messages 1 and 2 on the server, with the uids uid-1 and uid-2.
        server_ = std::make_unique<gui::Pop3TestServer>(std::vector<std::string>{
            "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <yamada@example.jp>\r\nSubject: =?ISO-2022-JP?B?GyRCJEskWyRzGyhC?=",
            "From: sato@example.jp\r\nSubject: second"});
        auto accounts = std::make_unique<AccountStore>();
        ServerAccount account = ServerAccount::NewFromList();
        account.SvrName = "ホーム";
        account.SvrAddr = "127.0.0.1";
        account.SvrPort = server_->port();
        account.SvrUser = "user";
        account.SvrPswd = "pass";
        account.SvrAll = false;
        accounts->AddAccount(account);
        ASSERT_TRUE(SaveAccounts(dir_, *accounts));
        CheckOptions options;
        // CfgTimer on lets the frame run its check; the start-up test below turns it off to get no
        // check.
        options.CfgTimer = true;
        options.CfgMsg = true;
        options.CfgErrMsg = true;
        ASSERT_TRUE(SaveOptions(dir_, options));
        frame_ = std::make_unique<CMainFrame>(GetModuleHandleW(nullptr), dir_);
        ASSERT_TRUE(frame_->Start());
    }
    void TearDown() override {
        // The frame goes first and its last messages are pumped. A server session waiting in recv
        // ends only when the client's socket closes, so the server's join would wait on a live
        // frame connection.
        frame_.reset();
        gui::PumpFor(50);
        server_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Waits for the first check's result window to finish sliding in: its place unchanged
    // for a while (the slide moves it every 10 ms).
    HWND ResultWindowShown() {
        // `stillSince` 0 forces the first sample to be recorded. After that, any move restarts the
        // 300 ms wait, which is 30 steps of the slide.
        RECT last{};
        ULONGLONG stillSince = 0;
        HWND results = nullptr;
        gui::PumpUntil(
            [&] {
                results = frame_->ResultWindow();
                // No result window yet, or a check still running, counts as not shown.
                if (results == nullptr || frame_->Engine().Checking) return false;
                RECT now;
                GetWindowRect(results, &now);
                if (!EqualRect(&now, &last) || stillSince == 0) {
                    last = now;
                    stillSince = GetTickCount64();
                }
                return GetTickCount64() - stillSince >= 300;
            },
            15000);
        // On timeout this returns whatever handle was last seen, which may be null or still
        // moving.
        return results;
    }

    std::filesystem::path dir_;
    std::unique_ptr<gui::Pop3TestServer> server_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MainFrameTest, FirstCheckOpensTheResultWindowNewestFirst) {
    EXPECT_FALSE(IsWindowVisible(frame_->Window()));  // the program starts hidden in the tray
    HWND results = ResultWindowShown();
    ASSERT_NE(results, nullptr);
    HWND list = GetDlgItem(results, IDC_RESULT_LIST);
    // Rows are shown newest first, so the second served message is row 0.
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(ListText(list, 0, 1), " second");
    EXPECT_EQ(ListText(list, 0, 2), " sato@example.jp");
    EXPECT_EQ(ListText(list, 1, 1), " にほん");
    EXPECT_EQ(ListText(list, 1, 2), " 山田 <yamada@example.jp>");
    EXPECT_NE(ListText(list, 1, 0).find("ホーム"), std::string::npos);
    RECT r, work;
    GetWindowRect(results, &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(r.bottom, work.bottom);
    // The right edge sits 10 pixels in from the work area, scaled to the system DPI.
    EXPECT_EQ(r.right, work.right - ScaleToDpi(10, SystemDpi()));
    gui::SaveScreenshot(results, "frame_result_window");
    // The frame's first command is USER, so it sends no CAPA before logging in.
    EXPECT_EQ(server_->Commands().front(), "USER user");

    // The notice blinks: the tray shows both states in turn.
    ASSERT_TRUE(frame_->Engine().NewMailNotice);
    // Indexed by tray state; states other than 0 and 1 are ignored.
    bool seen[2] = {false, false};
    gui::PumpUntil(
        [&] {
            int state = frame_->Tray().State();
            if (state == 0 || state == 1) seen[state] = true;
            return seen[0] && seen[1];
        },
        3000);
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(MainFrameTest, AConnectionTestDuringACheckLeavesTheCheckAlone) {
    // A second server with four messages on its own free port. The wait below makes the connection
    // test start while the frame's check is under way.
    gui::Pop3TestServer other({"Subject: x", "Subject: y", "Subject: z", "Subject: w"});
    ASSERT_TRUE(gui::PumpUntil([&] { return frame_->Engine().Checking; }, 5000));
    SettingEntry account = ServerAccount::NewFromList();
    account.SvrAddr = "127.0.0.1";
    account.SvrPort = other.port();
    account.SvrUser = "tester";
    account.SvrPswd = "pw";
    ProbeOutcome outcome;
    // Its loop carries the frame's socket and timer messages while it waits for its own.
    ASSERT_TRUE(RunConnectionTest(account, 10, outcome));
    EXPECT_TRUE(outcome.succeeded) << Cp932ToUtf8(outcome.text);
    EXPECT_EQ(outcome.messageCount, 4);
    // The connection test logs in, asks only STAT and quits.
    EXPECT_EQ(other.Commands(), (std::vector<std::string>{"USER tester", "PASS pw", "STAT", "QUIT"}));
    HWND results = ResultWindowShown();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(frame_->Engine().ErrorOccurred);
    // The frame's check still ends with the two rows from its own server.
    ASSERT_EQ(frame_->Engine().ResultList.size(), 2u);
    EXPECT_NE(frame_->Engine().ResultList[1].Subject.find("second"), std::string::npos);
    EXPECT_EQ(server_->Commands().front(), "USER user");
}

TEST_F(MainFrameTest, CloseKeepsTheNoticeAndClearAcknowledges) {
    HWND results = ResultWindowShown();
    ASSERT_NE(results, nullptr);
    SendMessageW(results, WM_COMMAND, IDC_RESULT_CLOSE, 0);
    ASSERT_TRUE(gui::PumpUntil([&] { return !frame_->ResultsOpen(); }, 10000));
    EXPECT_TRUE(frame_->Engine().NewMailNotice);
    // Closing is not an acknowledgement: the count and the rows stay.
    EXPECT_EQ(frame_->Accounts().NewCount[0], 2);
    EXPECT_EQ(frame_->Engine().ResultList.size(), 2u);

    frame_->ShowResultWindow();  // as tray command 3003 does
    results = frame_->ResultWindow();
    ASSERT_NE(results, nullptr);
    // Gives the reopened window time to come up before Clear is sent.
    gui::PumpFor(300);
    SendMessageW(results, WM_COMMAND, IDC_RESULT_CLEAR, 0);
    ASSERT_TRUE(gui::PumpUntil([&] { return !frame_->ResultsOpen(); }, 10000));
    EXPECT_FALSE(frame_->Engine().NewMailNotice);
    EXPECT_EQ(frame_->Accounts().NewCount[0], 0);
    EXPECT_TRUE(frame_->Engine().ResultList.empty());
    EXPECT_EQ(frame_->Tray().State(), TRAY_IDLE);
}

TEST_F(MainFrameTest, LeftClickOnTheBlinkingIconAcknowledges) {
    ASSERT_NE(ResultWindowShown(), nullptr);
    ASSERT_TRUE(frame_->Engine().NewMailNotice);
    // The mouse message travels in lParam, as the tray icon's callback sends it.
    PostMessageW(frame_->Window(), WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);  // the tray's callback
    ASSERT_TRUE(gui::PumpUntil([&] { return !frame_->Engine().NewMailNotice; }, 3000));
    EXPECT_EQ(frame_->Accounts().NewCount[0], 0);
    EXPECT_EQ(frame_->Tray().Tip(), "Larkwhistler");
}

TEST_F(MainFrameTest, ExitSavesEverything) {
    ASSERT_NE(ResultWindowShown(), nullptr);
    // Removed so that finding it again proves the exit wrote it.
    RemoveFile(dir_ / "Config.ini");
    SendMessageW(frame_->Window(), WM_COMMAND, ID_TRAY_EXIT, 0);
    ASSERT_TRUE(gui::PumpUntil([&] { return frame_->Window() == nullptr; }, 10000));
    // The seen-mail file lists both served uids, each ending in CR LF.
    EXPECT_EQ(ReadFileBytes(SettingsFilePath(dir_, "ホーム.dat")).value_or(""), "uid-1\r\nuid-2\r\n");
    CheckOptions reloaded;
    EXPECT_EQ(LoadOptions(dir_, reloaded), 0);
    EXPECT_TRUE(reloaded.CfgMsg);
    auto accounts = std::make_unique<AccountStore>();
    EXPECT_EQ(LoadAccounts(dir_, *accounts), 0);
    EXPECT_EQ(accounts->Accounts[0].SvrName, "ホーム");
}

// Two names differing only in case map to one seen-mail file on Windows' case-insensitive file
// system. Start-up reports this once, as a single error row naming both accounts.
TEST(MainFrameStart, AccountsSharingASeenFileAreToldOnceAtStartUp) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lw-frame-shared-name";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto accounts = std::make_unique<AccountStore>();
    for (const char* server : {"pop.a.example", "pop.b.example"}) {
        ServerAccount account = ServerAccount::NewFromList();
        // server[4] is the letter after "pop.", which picks which case the name gets.
        account.SvrName = server[4] == 'a' ? "Home" : "HOME";  // one seen-mail file on Windows
        account.SvrAddr = server;
        account.SvrUser = "u";
        account.SvrPswd = "p";
        accounts->AddAccount(account);
    }
    ASSERT_TRUE(SaveAccounts(dir, *accounts));
    CheckOptions options;
    options.CfgTimer = false;  // no check: only what start-up did
    ASSERT_TRUE(SaveOptions(dir, options));
    {
        CMainFrame frame(GetModuleHandleW(nullptr), dir);
        ASSERT_TRUE(frame.Start());
        const auto& rows = frame.Engine().ResultList;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Subject, kSharedNameText);
        EXPECT_EQ(rows[0].Sender, "1番目(pop.a.example)、2番目(pop.b.example)");
        EXPECT_TRUE(frame.Engine().ErrorOccurred);
    }
    gui::PumpFor(50);
    std::filesystem::remove_all(dir);
}

// Message boxes the frame shows while a test runs: their texts, each answered with OK by a
// thread timer, which the box's own modal loop dispatches.
std::vector<std::wstring> g_boxes;
HWND g_boxOwner = nullptr;

// Runs on each thread-timer tick. It answers every visible dialog owned by the frame that has a
// message-box text control, records its text and posts OK so the box's modal loop ends.
void CALLBACK AnswerBoxes(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(window, cls, 16);
            // The result window is a dialog of the frame too, but it has no message text.
            if (lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != g_boxOwner ||
                GetDlgItem(window, 0xFFFF) == nullptr)
                return TRUE;
            wchar_t text[1024] = {};
            GetDlgItemTextW(window, 0xFFFF, text, 1024);  // the static of a message box
            g_boxes.push_back(text);
            PostMessageW(window, WM_COMMAND, IDOK, 0);
            return TRUE;
        },
        0);
}

TEST_F(MainFrameTest, AFailedSaveIsToldOnceAndKeepsTheOldFiles) {
    ASSERT_NE(ResultWindowShown(), nullptr);
    const std::string config = ReadFileBytes(dir_ / "Config.ini").value_or("");
    // No temporary file can be made beside Config.ini or the seen-mail file.
    std::filesystem::create_directories(dir_ / "Config.ini.tmp");
    std::filesystem::create_directories(SettingsFilePath(dir_, "ホーム.dat.tmp"));
    g_boxes.clear();
    g_boxOwner = frame_->Window();
    // A thread timer with no window fires in any message loop on this thread, including the box's
    // own modal loop, every 100 ms.
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerBoxes);
    const std::size_t rowsBefore = frame_->Engine().ResultList.size();

    for (int i = 0; i < 2; ++i) {  // switching to the mail page saves the options, twice
        SendMessageW(frame_->Window(), WM_COMMAND, 32775, 0);
        gui::PumpFor(400);
    }
    SendMessageW(frame_->Window(), WM_COMMAND, ID_TRAY_EXIT, 0);  // fails again, seen-mail file too
    ASSERT_TRUE(gui::PumpUntil([&] { return frame_->Window() == nullptr; }, 10000));
    // The timer is killed only after the frame is gone, so boxes shown during the exit are
    // answered too.
    KillTimer(nullptr, timer);

    // Three failed saves produce one box only.
    ASSERT_EQ(g_boxes.size(), 1u);
    // The box names Config.ini alone.
    EXPECT_EQ(g_boxes[0], Cp932ToUtf16(SaveFailedMessage({"Config.ini"})));
    const auto& rows = frame_->Engine().ResultList;
    // Exactly one error row is added, naming the file in its sender column.
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    EXPECT_EQ(rows.back().Subject, kSaveFailedRowText);
    EXPECT_EQ(rows.back().Sender, "Config.ini");
    // The failed saves leave Config.ini byte for byte as before.
    EXPECT_EQ(ReadFileBytes(dir_ / "Config.ini").value_or(""), config);
}

}  // namespace
}  // namespace lw
