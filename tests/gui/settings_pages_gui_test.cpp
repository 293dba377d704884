// The settings pages in a real main frame: accounts added through the account dialog, a delete
// refused at its question, and the option list of the application page. The modal dialogs and
// message boxes are answered by a thread timer that runs inside their modal loops.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui_support.h"
#include "text/encoding.h"
#include "resource.h"
#include "settings/account_store.h"
#include "settings/options_store.h"
#include "ui/option_rows.h"
#include "ui/win32/ez_list_view.h"
#include "ui/win32/main_frame.h"
#include "ui/win32/settings_pages.h"

namespace lw {
namespace {

// Drives a real CMainFrame over a temporary settings folder and checks the settings pages through
// their list views, the in-memory stores and the files on disk. Dialogs and message boxes are
// answered by RunScripted. It starts a thread timer whose DriveScript callback runs on 50 ms ticks
// inside the action's modal loop. On each tick it takes the next visible dialog-class window not
// yet handled, records that window's longest static text and runs the next step on it. g_script is
// reset on each RunScripted call and is left in place afterwards, so the tests read its texts once
// the call has returned. Each test first calls Start, which writes the account and option files
// before the frame is built.
std::string ListText(HWND list, int row, int column) {
    wchar_t buffer[512] = {};
    ListView_GetItemText(list, row, column, buffer, 512);
    return Utf16ToCp932(buffer);
}

// Answers the next modal windows of this thread, one step per window, in order.
struct DialogScript {
    // One callback per expected modal window, run in the order the windows are found.
    std::vector<std::function<void(HWND)>> steps;
    // Windows already given a step; its size is the index of the next step, and NextModalWindow
    // skips these so a dialog that is still closing is not answered twice.
    std::vector<HWND> handled;
    std::vector<std::string> texts;  // what each answered window showed (its longest static)
};
// A timer callback has no parameter for user state, so the script lives in this global.
DialogScript g_script;

// Returns the first visible window of this thread with the dialog class "#32770" that has not been
// answered; message boxes use that class too. Returning FALSE stops the enumeration at the first
// match, and the result is null when nothing matches.
HWND NextModalWindow() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            // The 16-character buffer holds "#32770"; a longer class name is cut short and then
            // cannot compare equal to it.
            wchar_t cls[16] = {};
            GetClassNameW(window, cls, 16);
            if (!IsWindowVisible(window) || lstrcmpW(cls, L"#32770") != 0) return TRUE;
            for (HWND done : g_script.handled)
                if (done == window) return TRUE;
            reinterpret_cast<Search*>(data)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Walks only the direct children and keeps the longest "Static" text, matching the class name
// case-insensitively; only a strictly longer text replaces the current one, so on a tie the first
// one found stays. The result is CP932 so it compares with the test's narrow strings.
std::string LongestStatic(HWND window) {
    std::wstring longest;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16] = {};
        GetClassNameW(child, cls, 16);
        if (lstrcmpiW(cls, L"Static") != 0) continue;
        wchar_t text[512] = {};
        GetWindowTextW(child, text, 512);
        if (wcslen(text) > longest.size()) longest = text;
    }
    return Utf16ToCp932(longest);
}

void CALLBACK DriveScript(HWND, UINT, UINT_PTR, DWORD) {
    // Once every step has run, later ticks do nothing.
    if (g_script.handled.size() >= g_script.steps.size()) return;
    HWND window = NextModalWindow();
    // The window may not be up yet on this tick; the next tick tries again.
    if (window == nullptr) return;
    size_t step = g_script.handled.size();
    // The window and its text are taken before the step runs, since the step normally closes the
    // window.
    g_script.handled.push_back(window);
    g_script.texts.push_back(LongestStatic(window));
    g_script.steps[step](window);
}

// Runs `action` (which opens modal windows) while the steps answer them; true when every step ran.
bool RunScripted(std::vector<std::function<void(HWND)>> steps, const std::function<void()>& action) {
    g_script = DialogScript{};
    g_script.steps = std::move(steps);
    // A null window with id 0 makes a thread timer with a fresh id; its WM_TIMER is dispatched by
    // whatever message loop is running, including the modal loop action() enters, which is how
    // DriveScript gets to the dialog.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveScript);
    action();
    KillTimer(nullptr, timer);
    // With no steps the result is always true; such a call can only return if action opens no
    // modal window, since nothing would answer one.
    return g_script.handled.size() == g_script.steps.size();
}

void Press(HWND dialog, int id) {
    // Sends the same WM_COMMAND with BN_CLICKED that a click would send, with the button's handle
    // as lParam, so the dialog procedure treats it as a press.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The test strings are CP932 and the dialog controls are wide, so the text is converted before it
// is set.
void SetText(HWND dialog, int id, const char* cp932) { SetDlgItemTextW(dialog, id, Cp932ToUtf16(cp932).c_str()); }

class SettingsPagesTest : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, emptied first so files left by an earlier run
    // cannot be loaded.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("lw-pages-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // Writes the given accounts and options to dir_ before building the frame, so the frame loads
    // them when it starts; the settings command then opens the pages and pumping lets them lay
    // out. A failed ASSERT here returns from Start only, not from the calling test.
    void Start(const std::vector<const char*>& accountNames) {
        auto accounts = std::make_unique<AccountStore>();
        for (const char* name : accountNames) {
            // Each account keeps the NewFromList defaults apart from the four fields set below.
            ServerAccount account = ServerAccount::NewFromList();
            account.SvrName = name;
            account.SvrAddr = "127.0.0.1";
            account.SvrUser = "user";
            account.SvrPswd = "pass";
            accounts->AddAccount(account);
        }
        ASSERT_TRUE(SaveAccounts(dir_, *accounts));
        CheckOptions options;
        options.CfgTimer = false;  // no check runs during the test
        ASSERT_TRUE(SaveOptions(dir_, options));
        frame_ = std::make_unique<CMainFrame>(GetModuleHandleW(nullptr), dir_);
        ASSERT_TRUE(frame_->Start());
        ASSERT_NE(frame_->Pages(), nullptr);
        SendMessageW(frame_->Window(), WM_COMMAND, ID_TRAY_SETTINGS, 0);
        gui::PumpFor(100);
    }
    void TearDown() override {
        // The frame goes first and messages are pumped so its windows finish closing before the
        // folder is removed.
        frame_.reset();
        gui::PumpFor(50);
        std::filesystem::remove_all(dir_);
    }
    // Which list index 0 or 1 refers to depends on the current page: index 0 is the account list
    // on the account page and the option list on the application page.
    HWND List(int index) { return frame_->List(index).Window(); }

    std::filesystem::path dir_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(SettingsPagesTest, AddedAccountAndAddressShowInTheListsAndReachTheFileOnAPageSwitch) {
    // No accounts, so the account list starts empty.
    Start({});
    EXPECT_EQ(ListView_GetItemCount(List(0)), 0);
    // Bar command (0, 0) opens the account dialog; the single step fills it and confirms.
    ASSERT_TRUE(RunScripted({[](HWND dialog) {
                                 SetText(dialog, IDC_SVR_NAME, "仕事");
                                 SetText(dialog, IDC_SVR_ADDR, "pop.example.jp");
                                 SetText(dialog, IDC_SVR_USER, "taro");
                                 SetText(dialog, IDC_SVR_PSWD, "secret");
                                 Press(dialog, IDOK);
                             }},
                            [&] { frame_->Pages()->OnBarCommand(0, 0); }));
    ASSERT_EQ(frame_->Accounts().SvrCount, 1);
    ASSERT_EQ(ListView_GetItemCount(List(0)), 1);
    EXPECT_EQ(ListText(List(0), 0, 0), "仕事");
    EXPECT_EQ(ListText(List(0), 0, 1), "pop.example.jp");
    // Columns 3 and 6 hold values the step never typed, so they come from defaults rather than
    // from the dialog input.
    EXPECT_EQ(ListText(List(0), 0, 3), "指 定");
    EXPECT_EQ(ListText(List(0), 0, 6), "110");
    EXPECT_TRUE(frame_->List(0).Check(0));

    // Without a selected account the address bar does nothing; with one, it adds.
    frame_->Pages()->OnBarCommand(1, 0);
    // The address bar command without a selection added nothing to the account.
    EXPECT_EQ(frame_->Accounts().Accounts[0].MailCount, 0);
    // Selecting row 0 makes it the account the address bar adds to.
    frame_->Pages()->OnListSelect(0, 0);
    ASSERT_TRUE(RunScripted({[](HWND dialog) {
                                 SetText(dialog, IDC_ADDR_NAME, "上司");
                                 SetText(dialog, IDC_ADDR_MAIL, "boss@example.jp");
                                 Press(dialog, IDOK);
                             }},
                            [&] { frame_->Pages()->OnBarCommand(1, 0); }));
    ASSERT_EQ(frame_->Accounts().Accounts[0].MailCount, 1);
    EXPECT_EQ(ListText(List(1), 0, 1), "boss@example.jp");
    // Pumping lets the lists repaint before the screenshot.
    gui::PumpFor(200);
    EXPECT_TRUE(gui::SaveScreenshot(frame_->Window(), "page_mail"));

    // Nothing is written until the application page is chosen.
    auto before = std::make_unique<AccountStore>();
    // A fresh store read straight from dir_ still holds the empty account file Start wrote,
    // showing the edits so far live only in the frame.
    LoadAccounts(dir_, *before);
    EXPECT_EQ(before->SvrCount, 0);
    // Switching to the application page is what writes the accounts to disk.
    SendMessageW(frame_->Window(), WM_COMMAND, ID_PAGE_OPTIONS, 0);
    auto saved = std::make_unique<AccountStore>();
    // LoadAccounts returns 0 on success here.
    ASSERT_EQ(LoadAccounts(dir_, *saved), 0);
    ASSERT_EQ(saved->SvrCount, 1);
    EXPECT_EQ(saved->Accounts[0].SvrName, "仕事");
    EXPECT_EQ(saved->Accounts[0].SvrPswd, "secret");
    ASSERT_EQ(saved->Accounts[0].MailCount, 1);
    EXPECT_EQ(saved->Accounts[0].Addresses[0].MailAddr, "boss@example.jp");
}

TEST_F(SettingsPagesTest, DeleteAsksOnceAndCancelChangesNothing) {
    Start({"first", "second"});
    ASSERT_EQ(ListView_GetItemCount(List(0)), 2);
    // No selection: no question, nothing deleted.
    ASSERT_TRUE(RunScripted({}, [&] { frame_->Pages()->OnBarCommand(0, 2); }));
    EXPECT_EQ(frame_->Accounts().SvrCount, 2);

    frame_->Pages()->OnListSelect(0, 0);
    // The question box is answered with Cancel.
    ASSERT_TRUE(RunScripted({[](HWND box) { Press(box, IDCANCEL); }}, [&] { frame_->Pages()->OnBarCommand(0, 2); }));
    // The longest static of the box is the delete question constant.
    EXPECT_EQ(g_script.texts[0], kDeleteQuestion);
    EXPECT_EQ(frame_->Accounts().SvrCount, 2);
    EXPECT_EQ(ListView_GetItemCount(List(0)), 2);
    EXPECT_EQ(frame_->Accounts().Accounts[0].SvrName, "first");

    // Confirming deletes the selected first account, leaving "second" as the only row.
    ASSERT_TRUE(RunScripted({[](HWND box) { Press(box, IDOK); }}, [&] { frame_->Pages()->OnBarCommand(0, 2); }));
    EXPECT_EQ(frame_->Accounts().SvrCount, 1);
    ASSERT_EQ(ListView_GetItemCount(List(0)), 1);
    EXPECT_EQ(ListText(List(0), 0, 0), "second");
    // After the delete the page holds no account selection.
    EXPECT_EQ(frame_->Pages()->Selection().account, -1);
}

TEST_F(SettingsPagesTest, OptionListShowsAll39RowsWithTheirValues) {
    Start({});
    SendMessageW(frame_->Window(), WM_COMMAND, ID_PAGE_OPTIONS, 0);
    // The option command switches the page mode, and list 0 then shows the option rows.
    ASSERT_EQ(frame_->Pages()->PageMode(), kAppPage);
    HWND list = List(0);
    // kOptionRowCount rows, 39 by this test's name.
    ASSERT_EQ(ListView_GetItemCount(list), kOptionRowCount);
    EXPECT_EQ(ListText(list, 38, 0), "  アプリケーション登録 １０");
    EXPECT_EQ(ListText(list, 9, 1), " 自動チェック なし  15 分毎");
    EXPECT_EQ(ListText(list, 11, 1), " 120 秒");
    EXPECT_EQ(ListText(list, 22, 1), " 設定画面を開く");
    // Row 0 has an empty value column.
    EXPECT_EQ(ListText(list, 0, 1), "");
    // The string table holds the same row texts.
    for (const OptionRow& row : OptionRows()) {
        wchar_t text[256] = {};
        LoadStringW(GetModuleHandleW(nullptr), row.stringId, text, 256);
        EXPECT_EQ(Utf16ToCp932(text), row.text) << row.stringId;
    }
    // A heading opens nothing.
    ASSERT_TRUE(RunScripted({}, [&] { frame_->Pages()->OnListOpen(0, 0); }));
    gui::PumpFor(200);
    EXPECT_TRUE(gui::SaveScreenshot(frame_->Window(), "page_options"));
}

TEST_F(SettingsPagesTest, ChoiceEditorSetsItsOptionAndResetWritesTheDefaults) {
    Start({});
    SendMessageW(frame_->Window(), WM_COMMAND, ID_PAGE_OPTIONS, 0);
    // Opening row 1 shows the choice editor; the step picks the yes radio button and confirms.
    ASSERT_TRUE(RunScripted({[](HWND dialog) {
                                 CheckRadioButton(dialog, IDC_CHOICE_YES, IDC_CHOICE_NO, IDC_CHOICE_YES);
                                 Press(dialog, IDOK);
                             }},
                            [&] { frame_->Pages()->OnListOpen(0, 1); }));
    // The choice changes the frame's working options, and row 1's value text is redrawn.
    EXPECT_TRUE(frame_->WorkingOptions().CfgBeep);
    EXPECT_EQ(ListText(List(0), 1, 1), " あり");

    // On the application page bar command (0, 0) is the reset, confirmed with OK here.
    ASSERT_TRUE(RunScripted({[](HWND box) { Press(box, IDOK); }}, [&] { frame_->Pages()->OnBarCommand(0, 0); }));
    EXPECT_EQ(g_script.texts[0], kResetQuestion);
    EXPECT_FALSE(frame_->WorkingOptions().CfgBeep);
    EXPECT_EQ(ListText(List(0), 1, 1), " なし");
    // Row 9 now shows automatic check on, although Start saved CfgTimer as false.
    EXPECT_EQ(ListText(List(0), 9, 1), " 自動チェック あり  15 分毎");
    CheckOptions saved;
    // The file on disk now holds CfgTimer true, unlike the false that Start wrote.
    ASSERT_EQ(LoadOptions(dir_, saved), 0);
    EXPECT_TRUE(saved.CfgTimer) << "Config.ini is written at once";
}

TEST_F(SettingsPagesTest, LogPaneShowsTheLogNewestFirstAndClearEmptiesIt) {
    Start({});
    // Two log entries are set directly on the engine, oldest first.
    frame_->Engine().ProtocolLog = {"older", "newer"};
    SendMessageW(frame_->Window(), WM_COMMAND, ID_PAGE_OPTIONS, 0);
    // With the protocol log option off the pane opens empty.
    SendMessageW(frame_->Window(), WM_COMMAND, ID_LOG_TOGGLE, 0);
    ASSERT_TRUE(frame_->LogPaneShown());
    EXPECT_EQ(ListView_GetItemCount(List(1)), 0);
    // A second toggle closes the pane again.
    SendMessageW(frame_->Window(), WM_COMMAND, ID_LOG_TOGGLE, 0);
    EXPECT_FALSE(frame_->LogPaneShown());

    // The option is changed only in the working options, not in any saved file.
    frame_->WorkingOptions().CfgProtLog = true;
    frame_->Pages()->OnBarCommand(0, 2);  // the "ロ グ" button
    ASSERT_TRUE(frame_->LogPaneShown());
    // The rows come out reversed: newest first.
    ASSERT_EQ(ListView_GetItemCount(List(1)), 2);
    EXPECT_EQ(ListText(List(1), 0, 0), "newer");
    EXPECT_EQ(ListText(List(1), 1, 0), "older");

    // Bar command (1, 0) asks before clearing; Cancel keeps both entries.
    ASSERT_TRUE(RunScripted({[](HWND box) { Press(box, IDCANCEL); }}, [&] { frame_->Pages()->OnBarCommand(1, 0); }));
    EXPECT_EQ(g_script.texts[0], kClearLogQuestion);
    EXPECT_EQ(frame_->Engine().ProtocolLog.size(), 2u);
    // Confirming empties both the engine's log and the pane's list.
    ASSERT_TRUE(RunScripted({[](HWND box) { Press(box, IDOK); }}, [&] { frame_->Pages()->OnBarCommand(1, 0); }));
    EXPECT_TRUE(frame_->Engine().ProtocolLog.empty());
    EXPECT_EQ(ListView_GetItemCount(List(1)), 0);
}

}  // namespace
}  // namespace lw
