// The account, address, seconds and option dialogs, run modally in this process. A thread timer
// finds the dialog and runs the test's script on it; message boxes that the script's clicks
// open are read and closed by the same timer from inside their own modal loops.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui_support.h"
#include "pop3_test_server.h"
#include "text/encoding.h"
#include "resource.h"
#include "ui/dialog_rules.h"
#include "ui/win32/app_register_dlg.h"
#include "ui/win32/check_input_dlg.h"
#include "ui/win32/choice_dlg.h"
#include "ui/win32/mail_address_dlg.h"
#include "ui/win32/mouse_op_dlg.h"
#include "ui/win32/number_input_dlg.h"
#include "ui/win32/server_info_dlg.h"

namespace lw {
namespace {

// Turns a CP932 byte string into UTF-16, so that expected texts built from the shared CP932
// message constants can be compared with what the windows show.
std::wstring W(const std::string& cp932) { return Cp932ToUtf16(cp932); }

// Reads at most 1023 characters plus the terminator; the zeroed buffer makes the result empty when
// the window has no text or the call fails.
std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// State shared by Drive, the timer callback DriveTick and the click helpers. Drive resets it at
// the start of each run but not at the end, so a test can still read the recorded boxes and
// captions after its dialog has closed, until the next Drive.
struct Driver {
    int markerId = 0;  // a control only the dialog under test has
    std::function<void(HWND)> script;
    // Stays null until DriveTick finds the dialog; FindMessageBox skips this handle so that the
    // dialog itself is never taken for a message box.
    HWND dialog = nullptr;
    // Set once the script has started; the script then runs once per Drive even though DriveTick
    // keeps firing inside the nested modal loops that the script's clicks open.
    bool started = false;
    std::vector<std::wstring> boxes;  // texts of the message boxes, in order
    std::vector<std::wstring> boxCaptions;
    // Posted to each message box as a WM_COMMAND id; the certificate tests set IDYES or IDNO just
    // before the click that asks, then put IDOK back.
    int boxAnswer = IDOK;  // the button that closes each message box
    const char* boxScreenshot = nullptr;  // saves the next message box under this name first
    int boxTicks = 0;
};
// Global because a thread timer's callback gets no user data, and this is the only way for
// DriveTick to reach the test's script and records.
Driver g_driver;

// A visible dialog-class window of this thread other than the dialog under test.
HWND FindMessageBox() {
    // Carries the handle to skip in and the found handle out through the LPARAM, because the
    // lambda must capture nothing to convert to an enumeration callback.
    struct Search {
        HWND exclude, found;
    } search{g_driver.dialog, nullptr};
    // Message boxes and dialogs are both top-level windows of this thread with the class "#32770",
    // so the exclusion is all that tells a box from the dialog under test.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t cls[16] = {};
            GetClassNameW(window, cls, 16);
            if (window != s->exclude && IsWindowVisible(window) && lstrcmpW(cls, L"#32770") == 0) {
                s->found = window;
                // Returning FALSE ends the enumeration at the first match, so only one box is
                // handled per tick.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The longest static text of a message box: its message (the icon's static has none).
std::wstring MessageText(HWND box) {
    // Strict greater-than keeps the earlier text on a tie; an icon static has an empty text and so
    // never wins over the message.
    std::wstring longest;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16] = {};
        GetClassNameW(child, cls, 16);
        // The class comparison ignores case, so any capitalisation of the class name matches.
        if (lstrcmpiW(cls, L"Static") != 0) continue;
        std::wstring text = TextOf(child);
        if (text.size() > longest.size()) longest = text;
    }
    return longest;
}

// Fires every 30 ms from whichever message loop of this thread is running, including the dialog's
// modal loop and each message box's. It first answers a box when the dialog is known, then, until
// the script has started, looks for the dialog.
void CALLBACK DriveTick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_driver.dialog) {
        if (HWND box = FindMessageBox()) {
            // A box to photograph is given a few ticks to be drawn first.
            if (g_driver.boxScreenshot && ++g_driver.boxTicks < 8) return;
            g_driver.boxes.push_back(MessageText(box));
            g_driver.boxCaptions.push_back(TextOf(box));
            if (g_driver.boxScreenshot) {
                EXPECT_TRUE(gui::SaveScreenshot(box, g_driver.boxScreenshot)) << g_driver.boxScreenshot;
                g_driver.boxScreenshot = nullptr;
            }
            // Posting lets the box's own modal loop handle the answer after this tick returns.
            // WM_TIMER is only produced when no other message waits, so the posted answer ends the
            // box before a later tick could record it a second time.
            PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(g_driver.boxAnswer), 0);
        }
    }
    if (g_driver.started) return;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            // The first visible top-level window that has a child with the marker id is taken as
            // the dialog.
            if (IsWindowVisible(window) && GetDlgItem(window, g_driver.markerId)) {
                g_driver.dialog = window;
                return FALSE;
            }
            return TRUE;
        },
        0);
    // The dialog is not shown yet; the next tick looks again.
    if (!g_driver.dialog) return;
    // Set before the script runs: its clicks open message boxes whose modal loops re-enter
    // DriveTick, and without the flag the script would start again inside itself.
    g_driver.started = true;
    // The script runs inside this callback while the dialog's modal loop is below it on the stack;
    // the scripts end with OK or Cancel, which lets run return.
    g_driver.script(g_driver.dialog);
}

// Runs `run` (which opens a modal dialog) with `script` driving the dialog found by `markerId`.
template <typename Run>
auto Drive(int markerId, std::function<void(HWND)> script, Run run) {
    // Clears the boxes, captions, answer and screenshot name left by the previous Drive.
    g_driver = Driver{};
    g_driver.markerId = markerId;
    g_driver.script = std::move(script);
    // A thread timer with no window is dispatched by any message loop of this thread, including
    // the modal loop inside run.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveTick);
    // Returns only when the dialog has closed; its result is handed back unchanged.
    auto result = run();
    // Killed so that no later tick drives a dialog opened by another test.
    KillTimer(nullptr, timer);
    return result;
}

// The test executable's own handle, passed as the instance the dialogs are created from.
HINSTANCE Module() { return GetModuleHandleW(nullptr); }

// BM_CLICK makes the button send its notification synchronously, so the dialog's handler, and any
// message box it shows together with that box's whole modal loop, run before Click returns.
void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
// A limit set on an edit does not cap text placed with WM_SETTEXT, which is how the 51-character
// passwords and the text with a line break reach the dialogs' checks.
void Type(HWND dialog, int id, const std::wstring& text) { SetDlgItemTextW(dialog, id, text.c_str()); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// Clicks OK and returns the message it showed (empty when none).
std::wstring ConfirmAndRead(HWND dialog) {
    // Because a box is shown and answered within the Click call, any growth in the count means OK
    // showed a box; the newest one is returned.
    const std::size_t before = g_driver.boxes.size();
    Click(dialog, IDOK);
    return g_driver.boxes.size() > before ? g_driver.boxes.back() : L"";
}

void Shoot(HWND dialog, const char* name) {
    // Repaints the dialog and all its children at once, then pumps 200 ms so that late drawing
    // lands before the capture.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    gui::PumpFor(200);
    EXPECT_TRUE(gui::SaveScreenshot(dialog, name)) << name;
}

// The starting account: in use, port 110, all mail. The tests compare against these values, for
// example SvrAll going from true to false after one click on its box.
SettingEntry NewAccount() {
    SettingEntry entry;
    entry.SvrUse = true;
    entry.SvrPort = 110;
    entry.SvrAll = true;
    return entry;
}

TEST(ServerInfoDialog, RefusesInOrderThenHandsBackTheEditedEntry) {
    SettingEntry entry = NewAccount();
    auto others = std::make_unique<AccountStore>();
    ServerAccount home = ServerAccount::NewFromList();
    home.SvrName = "home";  // its seen-mail file is the one "HOME" would use on Windows
    ASSERT_EQ(others->AddAccount(home), 0);
    std::wstring caption, apopText;
    bool passwordHidden = false;
    std::vector<std::wstring> seen;
    // IDC_SVR_WAVE_BROWSE serves only as the marker that picks out the account dialog among the
    // thread's windows.
    const bool confirmed = Drive(IDC_SVR_WAVE_BROWSE, [&](HWND d) {
        caption = TextOf(d);
        // ES_PASSWORD is the edit style that hides the typed characters.
        passwordHidden = (GetWindowLongW(GetDlgItem(d, IDC_SVR_PSWD), GWL_STYLE) & ES_PASSWORD) != 0;
        Type(d, IDC_SVR_NAME, L"会社のメール");
        Type(d, IDC_SVR_ADDR, L"pop.example.org");
        Type(d, IDC_SVR_USER, L"taro");
        Type(d, IDC_SVR_PSWD, L"pw");
        Shoot(d, "dlg_server_info");
        // A group of edits applied together before one click on OK.
        struct Step {
            std::vector<std::pair<int, std::wstring>> edits;
        };
        // Each step leaves exactly one refusal; the last makes the form valid.
        const std::vector<Step> steps = {
            {{{IDC_SVR_NAME, L"   "}, {IDC_SVR_PORT, L"10001"}}},  // the port is reported first
            {{{IDC_SVR_PORT, L"1a"}}},
            {{{IDC_SVR_PORT, L"0"}}},
            {{{IDC_SVR_NAME, L"会社のメール"}, {IDC_SVR_ADDR, L""}}},
            {{{IDC_SVR_ADDR, L"pop.example.org"}, {IDC_SVR_USER, L""}, {IDC_SVR_PSWD, L""}}},
            {{{IDC_SVR_USER, L"taro"}}},
            {{{IDC_SVR_PSWD, std::wstring(51, L'p')}}},
            {{{IDC_SVR_PSWD, L"允許"}}},                                 // its stored form would hold a CR
            {{{IDC_SVR_PSWD, L"会員"}, {IDC_SVR_NAME, L"HOME"}}},        // the name is checked first
            {{{IDC_SVR_NAME, L"会社のメール"}}},                          // now the LF of "員"
            {{{IDC_SVR_PSWD, std::wstring(50, L'p')}, {IDC_SVR_WAVE, L"C:\\Zo\u00EB\\\u0395\u03BB\\a.wav"}}},
            {{{IDC_SVR_WAVE, L"C:\\Zoe\\a.wav"}}},
        };
        // Edits carry over from step to step, so each step repairs only what the last refusal
        // named. Step one blanks the name and sets port 10001, and the port is refused; "1a" is
        // refused too; "0" is accepted, and the still-blank name is refused next.
        for (const Step& s : steps) {
            for (const auto& [id, text] : s.edits) Type(d, id, text);
            // The APOP and all-mail buttons are clicked just before the accepted OK; the APOP
            // click changes the button's caption, which is read back, and the all-mail click turns
            // SvrAll from true to false.
            if (&s == &steps.back()) {
                Click(d, IDC_SVR_APOP);
                apopText = TextOf(GetDlgItem(d, IDC_SVR_APOP));
                Click(d, IDC_SVR_ALL);
            }
            // The last step's OK is accepted, closes the dialog and shows no box, so the final
            // recorded text is empty.
            seen.push_back(ConfirmAndRead(d));
        }
    }, [&] { return RunServerInfoDlg(Module(), nullptr, entry, *others, -1); });
    EXPECT_EQ(caption, L"サーバー情報入力");
    EXPECT_TRUE(passwordHidden);
    // The port's refusal text, built from the same rule with the bounds 0 and 10000.
    const std::wstring port = W(NumberRangeMessage(0, 10000));
    const std::vector<std::wstring> expected = {
        port,
        port,
        L"登録名称が入力されていません。必ず入力してください。",
        L"サーバーアドレスが入力されていません。必ず入力してください。",
        L"ユーザー名が入力されていません。必ず入力してください。",
        L"パスワードが入力されていません。必ず入力してください。",
        L"パスワードが長すぎます。50バイト(全角25文字)までにしてください。",
        W(kPasswordNotStorableText),
        W(kNameTakenText),
        W(kPasswordNotStorableText),
        W(PathOutsideCp932Message("音声ファイルパス")),
        L"",
    };
    // The whole list is compared, so the order in which the dialog checks its fields is part of
    // what is tested.
    EXPECT_EQ(seen, expected);
    // Every refusal box carries the program's name as its caption.
    for (const std::wstring& c : g_driver.boxCaptions) EXPECT_EQ(c, L"Larkwhistler");
    EXPECT_EQ(apopText, L"ON ：APOP");
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(entry.SvrName, "会社のメール");
    EXPECT_EQ(entry.SvrAddr, "pop.example.org");
    // Port 0 lies inside 0..10000 and is stored as typed.
    EXPECT_EQ(entry.SvrPort, 0);
    EXPECT_EQ(entry.SvrUser, "taro");
    EXPECT_EQ(entry.SvrPswd.size(), 50u);
    EXPECT_TRUE(entry.SvrApop);
    EXPECT_FALSE(entry.SvrAll);
    EXPECT_TRUE(entry.SvrUse) << "the dialog does not show SvrUse";
    // The path with non-CP932 letters was refused; the plain ASCII path from the last step is the
    // one stored.
    EXPECT_EQ(entry.SvrWave, "C:\\Zoe\\a.wav");
}

// The dialog starts with the stored name, is refused on OK, then cancelled; the entry must keep
// every old field.
TEST(ServerInfoDialog, CancelAfterARefusalChangesNothing) {
    SettingEntry entry = NewAccount();
    entry.SvrName = "old";
    entry.SvrAddr = "old.example.org";
    entry.SvrPort = 995;
    std::wstring shownName, refusal;
    const bool confirmed = Drive(IDC_SVR_WAVE_BROWSE, [&](HWND d) {
        shownName = TextOf(GetDlgItem(d, IDC_SVR_NAME));
        Type(d, IDC_SVR_NAME, L"new");
        Type(d, IDC_SVR_WAVE, L"C:\\new.wav");
        refusal = ConfirmAndRead(d);  // user and password are blank
        Click(d, IDCANCEL);
    }, [&] { return RunServerInfoDlg(Module(), nullptr, entry, *std::make_unique<AccountStore>(), 0); });
    EXPECT_EQ(shownName, L"old");
    EXPECT_EQ(refusal, L"ユーザー名が入力されていません。必ず入力してください。");
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(entry.SvrName, "old");
    EXPECT_EQ(entry.SvrPort, 995);
    // The wave path typed before Cancel is dropped, so the entry keeps NewAccount's empty path.
    EXPECT_TRUE(entry.SvrWave.empty());
}

// Selects a row of a drop-down list as the user does (CB_SETCURSEL alone does not notify).
void Choose(HWND dialog, int id, int index) {
    // Sets the row without any notification.
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Sends the dialog the CBN_SELCHANGE that a user's choice would produce, so the dialog's
    // handler runs before this returns.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::vector<std::wstring> ComboItems(HWND combo) {
    std::vector<std::wstring> items;
    // Each row is read into a 64-character buffer.
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[64] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// A control's rectangle in the dialog's client coordinates.
RECT ClientRectOf(HWND dialog, HWND control) {
    // Treats the RECT as two POINTs, top-left and bottom-right, and maps both from screen
    // coordinates to the dialog's client area.
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Clicks a button and returns the message box it showed (empty when none).
std::wstring ClickAndRead(HWND dialog, int id) {
    // Same count-before-and-after method as ConfirmAndRead, for any button.
    const std::size_t before = g_driver.boxes.size();
    Click(dialog, id);
    return g_driver.boxes.size() > before ? g_driver.boxes.back() : L"";
}

TEST(ServerInfoDialog, LayoutTheProtectionChoiceSitsBesideThePortAndNothingOverlaps) {
    SettingEntry entry = NewAccount();
    entry.SvrName = "会社のメール";
    entry.SvrAddr = "pop.example.jp";
    entry.SvrUser = "taro";
    entry.SvrPswd = "pw";
    Drive(IDC_SVR_SECURE, [&](HWND d) {
        HWND combo = GetDlgItem(d, IDC_SVR_SECURE);
        const RECT port = ClientRectOf(d, GetDlgItem(d, IDC_SVR_PORT));
        const RECT choice = ClientRectOf(d, combo);
        const RECT name = ClientRectOf(d, GetDlgItem(d, IDC_SVR_NAME));
        // A difference of up to one pixel is allowed between rows.
        EXPECT_LE(std::abs(choice.top - port.top), 1) << "on the port's row";
        EXPECT_GT(choice.left, port.right);
        EXPECT_LE(std::abs(choice.right - name.right), 1) << "the right edge of the edits above";
        const RECT test = ClientRectOf(d, GetDlgItem(d, IDC_SVR_TEST));
        const RECT ok = ClientRectOf(d, GetDlgItem(d, IDOK));
        EXPECT_EQ(test.top, ok.top);
        // The dialog's first child in Z order, whose left edge the test treats as the labels'
        // column.
        EXPECT_EQ(test.left, ClientRectOf(d, GetWindow(d, GW_CHILD)).left) << "under the labels";
        EXPECT_EQ(TextOf(GetDlgItem(d, IDC_SVR_TEST)), L"接続テスト");
        // The label before the choice, and no two controls overlapping, at any DPI.
        RECT client;
        GetClientRect(d, &client);
        std::vector<std::pair<RECT, std::wstring>> controls;
        bool labelFound = false;
        // Each control is compared with every control before it, so each pair is checked once: 20
        // controls give 190 intersection tests.
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            const RECT r = ClientRectOf(d, c);
            if (TextOf(c) == L" 接続の保護") {
                labelFound = true;
                // The protection label must lie between the port edit and the choice, on the same
                // row.
                EXPECT_TRUE(r.left >= port.right && r.right <= choice.left && std::abs(r.top - port.top) <= 1);
            }
            // Each control must also lie fully inside the client area.
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom) << TextOf(c);
            for (const auto& [other, text] : controls) {
                RECT overlap;
                // RECT right and bottom edges are exclusive, so controls that only touch do not
                // count as overlapping.
                EXPECT_FALSE(IntersectRect(&overlap, &r, &other)) << TextOf(c) << " / " << text;
            }
            controls.push_back({r, TextOf(c)});
        }
        EXPECT_TRUE(labelFound);
        Choose(d, IDC_SVR_SECURE, 1);
        Shoot(d, "dlg_server_info_protection");
        // The open drop-down is photographed, then closed before Cancel.
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        Shoot(d, "dlg_server_info_protection_list");
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
        Click(d, IDCANCEL);
    }, [&] { return RunServerInfoDlg(Module(), nullptr, entry, *std::make_unique<AccountStore>(), -1); });
}

TEST(ServerInfoDialog, TheProtectionChoiceMovesTheStandardPortsAndIsStored) {
    SettingEntry entry = NewAccount();
    std::vector<std::wstring> items, ports;
    LRESULT initial = -1;
    std::wstring initialPort;
    const bool confirmed = Drive(IDC_SVR_SECURE, [&](HWND d) {
        HWND combo = GetDlgItem(d, IDC_SVR_SECURE);
        items = ComboItems(combo);
        initial = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        initialPort = TextOf(GetDlgItem(d, IDC_SVR_PORT));
        // SSL/TLS, STARTTLS, SSL/TLS, none; then another port, which no choice moves.
        for (int choice : {1, 2, 1, 0}) {
            Choose(d, IDC_SVR_SECURE, choice);
            ports.push_back(TextOf(GetDlgItem(d, IDC_SVR_PORT)));
        }
        Type(d, IDC_SVR_PORT, L"1995");
        // 1995 is neither standard port, so neither SSL/TLS nor STARTTLS changes it.
        Choose(d, IDC_SVR_SECURE, 1);
        ports.push_back(TextOf(GetDlgItem(d, IDC_SVR_PORT)));
        Choose(d, IDC_SVR_SECURE, 2);
        ports.push_back(TextOf(GetDlgItem(d, IDC_SVR_PORT)));
        Type(d, IDC_SVR_NAME, L"会社");
        Type(d, IDC_SVR_ADDR, L"pop.example.jp");
        Type(d, IDC_SVR_USER, L"taro");
        Type(d, IDC_SVR_PSWD, L"pw");
        EXPECT_EQ(ConfirmAndRead(d), L"");
    }, [&] { return RunServerInfoDlg(Module(), nullptr, entry, *std::make_unique<AccountStore>(), -1); });
    // Row 0 is none, row 1 SSL/TLS, row 2 STARTTLS; the stored SvrSecure of 2 is the row index
    // chosen last.
    EXPECT_EQ(items, (std::vector<std::wstring>{L"なし", L"SSL/TLS", L"STARTTLS"}));
    EXPECT_EQ(initial, 0) << "a new account is plain";
    EXPECT_EQ(initialPort, L"110");
    EXPECT_EQ(ports, (std::vector<std::wstring>{L"995", L"110", L"995", L"110", L"1995", L"1995"}));
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(entry.SvrSecure, 2);
    EXPECT_EQ(entry.SvrPort, 1995);
}

TEST(ServerInfoDialog, ConnectionTestShowsTheMessageCountOrTheRefusal) {
    // The port edit takes 0..10000.
    gui::Pop3TestServer server({"Subject: a", "Subject: b", "Subject: c"}, "open-sesame", 9100);
    // A higher port would be refused by the range check before any connection, and the shown texts
    // would differ.
    ASSERT_LE(server.port(), 10000);
    SettingEntry entry = NewAccount();
    std::vector<std::wstring> shown;
    std::vector<std::vector<std::string>> commands;
    bool enabledAfter = false;
    Drive(IDC_SVR_TEST, [&](HWND d) {
        Type(d, IDC_SVR_ADDR, L"127.0.0.1");
        Type(d, IDC_SVR_PORT, std::to_wstring(server.port()));
        Type(d, IDC_SVR_USER, L"taro");
        // The name is not needed for a test; an empty password is refused before connecting.
        shown.push_back(ClickAndRead(d, IDC_SVR_TEST));
        for (const wchar_t* password : {L"open-sesame", L"wrong-one"}) {
            Type(d, IDC_SVR_PSWD, password);
            shown.push_back(ClickAndRead(d, IDC_SVR_TEST));
            // The server's record grows over connections, so the second snapshot begins with the
            // first login's four commands.
            commands.push_back(server.Commands());
        }
        // The dialog must accept input again once both connection tests have ended.
        enabledAfter = IsWindowEnabled(d) != FALSE;
        Click(d, IDCANCEL);
    }, [&] { return RunServerInfoDlg(Module(), nullptr, entry, *std::make_unique<AccountStore>(), -1); });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], L"パスワードが入力されていません。必ず入力してください。");
    EXPECT_EQ(shown[1], L"接続に成功しました。\nメッセージ数: 3");
    EXPECT_EQ(shown[2], L"パスワードが間違っている可能性があります。\n-ERR [AUTH] Authentication failed.");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"USER taro", "PASS open-sesame", "STAT", "QUIT"}));
    EXPECT_EQ(commands[1], (std::vector<std::string>{"USER taro", "PASS open-sesame", "STAT", "QUIT", "USER taro",
                                                     "PASS wrong-one", "QUIT"}));
    ASSERT_EQ(g_driver.boxCaptions.size(), 3u);
    // The success box, the second one, has its own caption instead of the program's name.
    EXPECT_EQ(g_driver.boxCaptions[1], L"接続テスト");
    EXPECT_TRUE(enabledAfter);
}

// The question about a certificate, fed by the probe itself: its transport reports the
// handshake that a TLS server with an untrusted certificate would give.
class UntrustedTlsTransport : public MailTransport {
public:
    PeerCertificate certificate;
    MailDataSink* sink = nullptr;
    int OpenConnection(std::string_view, int, int, MailDataSink& s, std::string&, std::string&,
                       const TlsRequest*) override {
        sink = &s;
        return 0;
    }
    int StartTls(const TlsRequest&, int) override { return -1; }
    int SendData(std::string_view, int) override { return -1; }
    void Close() override {}
};

// Ignores every timer request, so the probe is driven only by the test's direct calls.
class NoTimers : public TimerHost {
public:
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
};

TEST(ServerInfoDialog, ACertificateTrustedAfterTheTestIsKeptWithTheAccount) {
    // A 64-hex-digit fingerprint used as the fake certificate's SHA-256 and expected back as the
    // stored pin when the answer is Yes.
    const std::string hash = "0D58AEC36F15B81F16231D5378D2E1732106B2755A324387801A670FEE652B5D";
    struct Case {
        int answer;
        std::string stored;
    };
    // Yes must store the fingerprint with the account; No must leave the pin empty.
    for (const Case& c : {Case{IDYES, hash}, Case{IDNO, ""}}) {
        SettingEntry entry = NewAccount();
        entry.SvrName = "会社";
        entry.SvrAddr = "pop.example.jp";
        entry.SvrUser = "taro";
        entry.SvrPswd = "pw";
        entry.SvrSecure = 1;
        entry.SvrPort = 995;
        std::vector<std::string> pinsTested;
        // Stands in for the real connection test: records the pin it was given and checks that the
        // timeout passed to RunServerInfoDlg reaches it.
        const ConnectionTester tester = [&](const SettingEntry& account, int timeoutSeconds, ProbeOutcome& outcome) {
            pinsTested.push_back(account.SvrCertHash.str());
            EXPECT_EQ(timeoutSeconds, 45);
            UntrustedTlsTransport transport;
            NoTimers timers;
            ConnectionProbe probe(transport, timers, account, timeoutSeconds);
            probe.Start();
            TlsOutcome handshake;
            handshake.certificate.sha256 = hash;
            handshake.certificate.subject = "CN=pop.example.jp";
            handshake.certificate.issuer = "CN=自前の認証局";
            handshake.certificate.validFrom = "2026-01-01 00:00:00 UTC";
            handshake.certificate.validTo = "2027-01-01 00:00:00 UTC";
            // The verdict is computed from the certificate and the account's pin, as a real
            // handshake would report it.
            handshake.fault = JudgeCertificate(handshake.certificate, account.SvrCertHash.view());
            transport.sink->OnMailSockSecured(handshake);
            EXPECT_TRUE(probe.Done() || handshake.fault == TlsFault::kNone);
            outcome = probe.Outcome();
            return true;
        };
        std::wstring question;
        const bool confirmed = Drive(IDC_SVR_TEST, [&](HWND d) {
            // Set before the click so the certificate question gets this case's answer; put back
            // to IDOK so the final OK is not answered with Yes or No.
            g_driver.boxAnswer = c.answer;
            question = ClickAndRead(d, IDC_SVR_TEST);
            g_driver.boxAnswer = IDOK;
            EXPECT_EQ(ConfirmAndRead(d), L"");
        }, [&] { return RunServerInfoDlg(Module(), nullptr, entry, *std::make_unique<AccountStore>(), -1, 45, tester); });
        SCOPED_TRACE(c.answer == IDYES ? "yes" : "no");
        EXPECT_EQ(question, L"サーバー証明書の発行者が信頼されていません。\n\n発行先: CN=pop.example.jp\n発行者: CN=自前の認証局\n"
                            L"有効期間: 2026-01-01 00:00:00 UTC から 2027-01-01 00:00:00 UTC\nSHA-256: " +
                            W(FormatFingerprint(hash)) + L"\n\nこの証明書を信頼しますか?");
        // The tester ran once, with an empty pin: the fingerprint is attached to the entry only
        // after the question is answered.
        EXPECT_EQ(pinsTested, std::vector<std::string>{""});
        ASSERT_TRUE(confirmed);
        EXPECT_EQ(entry.SvrCertHash, c.stored);
        EXPECT_EQ(entry.SvrSecure, 1);
    }
}

// Against a POP3S server with a self-signed certificate for localhost, which run_gui_tls.py
// starts and names in the environment: the real connection test on the Windows TLS session.
TEST(ServerInfoDialogOverTls, TheQuestionAboutTheCertificateThenTheLoginWithItTrusted) {
    const char* port = std::getenv("LW_GUI_TLS_PORT");
    const char* sha256 = std::getenv("LW_GUI_TLS_SHA256");
    // Both variables come from the script that starts the local POP3S server; without them there
    // is nothing to connect to.
    if (!port || !sha256) GTEST_SKIP() << "run by run_gui_tls.py, which starts the server";
    struct Case {
        int answer;
        std::string stored;
    };
    // No first, then Yes; each case starts from a new account, so the first answer cannot carry
    // over.
    for (const Case& c : {Case{IDNO, ""}, Case{IDYES, sha256}}) {
        SCOPED_TRACE(c.answer == IDYES ? "yes" : "no");
        SettingEntry entry = NewAccount();
        std::vector<std::wstring> shown;
        const bool confirmed = Drive(IDC_SVR_TEST, [&](HWND d) {
            Type(d, IDC_SVR_NAME, L"自宅");
            Type(d, IDC_SVR_ADDR, L"localhost");
            Choose(d, IDC_SVR_SECURE, 1);
            Type(d, IDC_SVR_PORT, W(port));
            Type(d, IDC_SVR_USER, L"taro");
            Type(d, IDC_SVR_PSWD, L"open-sesame");
            g_driver.boxAnswer = c.answer;
            // Only the Yes round photographs the question, using the delayed capture in DriveTick.
            if (c.answer == IDYES) g_driver.boxScreenshot = "connection_test_certificate";
            shown.push_back(ClickAndRead(d, IDC_SVR_TEST));
            g_driver.boxAnswer = IDOK;
            // Trusted, the same certificate now carries the login; refused, it is asked about again.
            shown.push_back(ClickAndRead(d, IDC_SVR_TEST));
            shown.push_back(ConfirmAndRead(d));
        }, [&] { return RunServerInfoDlg(Module(), nullptr, entry, *std::make_unique<AccountStore>(), -1); });
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].substr(0, shown[0].find(L'\n')), L"サーバー証明書の発行者が信頼されていません。");
        EXPECT_NE(shown[0].find(L"発行先: CN=localhost"), std::wstring::npos) << shown[0];
        EXPECT_NE(shown[0].find(L"SHA-256: " + W(FormatFingerprint(sha256))), std::wstring::npos) << shown[0];
        // Trusted, the second test logs in and counts the server's two messages; refused, the same
        // question appears word for word.
        EXPECT_EQ(shown[1], c.answer == IDYES ? L"接続に成功しました。\nメッセージ数: 2" : shown[0]);
        EXPECT_EQ(shown[2], L"");
        ASSERT_TRUE(confirmed);
        EXPECT_EQ(entry.SvrSecure, 1);
        // The port typed from the environment is the one stored.
        EXPECT_EQ(entry.SvrPort, std::atoi(port));
        EXPECT_EQ(entry.SvrCertHash, c.stored);
    }
}

TEST(MailAddressDialog, NameThenAddressThenHandsBack) {
    TargetAddress address;
    address.MailUse = true;
    std::vector<std::wstring> seen;
    std::wstring caption;
    const bool confirmed = Drive(IDC_ADDR_WAVE_BROWSE, [&](HWND d) {
        caption = TextOf(d);
        // A name of only a space is refused like an empty one.
        Type(d, IDC_ADDR_NAME, L" ");
        seen.push_back(ConfirmAndRead(d));
        Type(d, IDC_ADDR_NAME, L"上司");
        // With a name, the empty address is refused next.
        seen.push_back(ConfirmAndRead(d));
        Type(d, IDC_ADDR_MAIL, L"boss@example.org");
        Type(d, IDC_ADDR_WAVE, L"C:\\音\\boss.wav");
        Shoot(d, "dlg_mail_address");
        seen.push_back(ConfirmAndRead(d));
    }, [&] { return RunMailAddressDlg(Module(), nullptr, address); });
    EXPECT_EQ(caption, L"メールアドレス情報入力");
    const std::vector<std::wstring> expected = {L"登録名称が入力されていません。必ず入力してください。",
                                                L"メールアドレスが入力されていません。必ず入力してください。", L""};
    EXPECT_EQ(seen, expected);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(address.MailName, "上司");
    EXPECT_EQ(address.MailAddr, "boss@example.org");
    EXPECT_EQ(address.MailWave, "C:\\音\\boss.wav");
    EXPECT_TRUE(address.MailUse);

    // A copy is edited and cancelled; the typed name must not reach it.
    TargetAddress kept = address;
    EXPECT_FALSE(Drive(IDC_ADDR_WAVE_BROWSE, [](HWND d) {
        Type(d, IDC_ADDR_NAME, L"他人");
        Click(d, IDCANCEL);
    }, [&] { return RunMailAddressDlg(Module(), nullptr, kept); }));
    EXPECT_EQ(kept.MailName, "上司");
}

TEST(NumberInputDialog, SecondsFrom30To999AndTheFallbacks) {
    int seconds = 120;
    std::wstring caption, label, shown;
    std::vector<std::wstring> seen;
    const bool confirmed = Drive(IDC_NUMBER_LABEL, [&](HWND d) {
        caption = TextOf(d);
        label = TextOf(GetDlgItem(d, IDC_NUMBER_LABEL));
        shown = TextOf(GetDlgItem(d, IDC_NUMBER_EDIT));
        // 29 and 1000 lie just outside 30..999 and "abc" is no number, so all three are refused;
        // 30, the lower bound itself, is accepted and closes the dialog.
        for (const wchar_t* text : {L"29", L"1000", L"abc", L"30"}) {
            Type(d, IDC_NUMBER_EDIT, text);
            if (std::wstring(text) == L"30") Shoot(d, "dlg_number_input");
            seen.push_back(ConfirmAndRead(d));
        }
    }, [&] { return RunNumberInputDlg(Module(), nullptr, seconds, kTimeoutPrompt); });
    EXPECT_EQ(caption, L"タイムアウト時間(秒)");
    EXPECT_EQ(label, L"時間(秒)を入力して下さい。");
    EXPECT_EQ(shown, L"120");
    const std::wstring range = W(NumberRangeMessage(30, 999));
    EXPECT_EQ(seen, (std::vector<std::wstring>{range, range, range, L""}));
    for (const std::wstring& c : g_driver.boxCaptions) EXPECT_EQ(c, L"タイムアウト時間(秒)");
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(seconds, 30);

    // Cancel keeps the value, or the fallback for a value outside the range.
    struct Case {
        std::int32_t value;
        const SecondsPrompt* prompt;
        std::int32_t after;
    };
    // 45 is in range and kept; 5 is below range and becomes the timeout fallback, 120; 1000 is
    // above range and becomes the close-time fallback, 60. Cancel still writes the fallback.
    const Case cases[] = {{45, &kTimeoutPrompt, 45}, {5, &kTimeoutPrompt, 120}, {1000, &kCloseTimePrompt, 60}};
    for (const Case& c : cases) {
        std::int32_t field = c.value;
        EXPECT_FALSE(Drive(IDC_NUMBER_LABEL, [](HWND d) { Click(d, IDCANCEL); },
                           [&] { return EditSecondsOption(Module(), nullptr, field, *c.prompt); }));
        EXPECT_EQ(field, c.after) << c.value;
    }
}

TEST(ChoiceDialog, ShowsTheStateAndHandsBackTheChoice) {
    bool state = true;
    bool yesShown = false;
    std::wstring caption, yes, no;
    EXPECT_TRUE(Drive(IDC_CHOICE_NO, [&](HWND d) {
        caption = TextOf(d);
        yes = TextOf(GetDlgItem(d, IDC_CHOICE_YES));
        no = TextOf(GetDlgItem(d, IDC_CHOICE_NO));
        // The state true shows as "yes" checked and "no" unchecked.
        yesShown = Checked(d, IDC_CHOICE_YES) && !Checked(d, IDC_CHOICE_NO);
        Shoot(d, "dlg_choice");
        Click(d, IDC_CHOICE_NO);
        Click(d, IDOK);
    }, [&] { return RunChoiceDlg(Module(), nullptr, state, "ビープ音"); }));
    EXPECT_EQ(caption, L"ビープ音");
    EXPECT_EQ(yes, L"あり");
    EXPECT_EQ(no, L"なし");
    EXPECT_TRUE(yesShown);
    EXPECT_FALSE(state);

    // Cancel after clicking "yes" leaves the false stored by the first run.
    EXPECT_FALSE(Drive(IDC_CHOICE_NO, [](HWND d) {
        Click(d, IDC_CHOICE_YES);
        Click(d, IDCANCEL);
    }, [&] { return RunChoiceDlg(Module(), nullptr, state, "ビープ音"); }));
    EXPECT_FALSE(state);
}

TEST(CheckInputDialog, PasswordModeEditFollowsTheBoxAndFiftyBytes) {
    CheckOptions options;
    options.CfgPswd = "old";
    wchar_t passwordChar = 0;
    bool enabledBefore = true, enabledAfter = false;
    std::wstring caption, label, box;
    EXPECT_TRUE(Drive(IDC_CHECKIN_EDIT, [&](HWND d) {
        caption = TextOf(d);
        label = TextOf(GetDlgItem(d, IDC_CHECKIN_LABEL));
        box = TextOf(GetDlgItem(d, IDC_CHECKIN_CHECK));
        passwordChar = static_cast<wchar_t>(SendDlgItemMessageW(d, IDC_CHECKIN_EDIT, EM_GETPASSWORDCHAR, 0, 0));
        // The edit starts disabled, and one click on the box enables it.
        enabledBefore = Enabled(d, IDC_CHECKIN_EDIT);
        Click(d, IDC_CHECKIN_CHECK);
        enabledAfter = Enabled(d, IDC_CHECKIN_EDIT);
        // 50 ASCII characters are 50 bytes, the most accepted.
        Type(d, IDC_CHECKIN_EDIT, std::wstring(50, L'k'));
        Shoot(d, "dlg_check_input");
        Click(d, IDOK);
    }, [&] { return EditStartupPasswordOption(Module(), nullptr, options, "起動時パスワード"); }));
    EXPECT_EQ(caption, L"起動時パスワード");
    EXPECT_EQ(label, L"パスワードを入力してください。");
    EXPECT_EQ(box, L"パスワードをが必要な場合、チェックを入れてください。");
    EXPECT_EQ(passwordChar, L'*');
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    EXPECT_TRUE(g_driver.boxes.empty());
    EXPECT_TRUE(options.CfgUsePswd);
    EXPECT_EQ(options.CfgPswd.size(), 50u);

    // 51 bytes: the caller's message, and neither field changes.
    CheckOptions refused;
    refused.CfgPswd = "old";
    EXPECT_TRUE(Drive(IDC_CHECKIN_EDIT, [](HWND d) {
        Click(d, IDC_CHECKIN_CHECK);
        Type(d, IDC_CHECKIN_EDIT, std::wstring(51, L'k'));
        Click(d, IDOK);
    }, [&] { return EditStartupPasswordOption(Module(), nullptr, refused, "起動時パスワード"); }));
    ASSERT_EQ(g_driver.boxes.size(), 1u);
    EXPECT_EQ(g_driver.boxes[0], L"パスワードは５０文字までです。再設定をしてください。");
    EXPECT_EQ(g_driver.boxCaptions[0], L"Larkwhistler");
    EXPECT_FALSE(refused.CfgUsePswd);
    EXPECT_TRUE(refused.CfgPswd == "old");

    // A text set into the edit with a line break could not be stored on one line: refused too.
    EXPECT_TRUE(Drive(IDC_CHECKIN_EDIT, [](HWND d) {
        Click(d, IDC_CHECKIN_CHECK);
        Type(d, IDC_CHECKIN_EDIT, L"two\r\nlines");
        Click(d, IDOK);
    }, [&] { return EditStartupPasswordOption(Module(), nullptr, refused, "起動時パスワード"); }));
    ASSERT_EQ(g_driver.boxes.size(), 1u);
    EXPECT_EQ(g_driver.boxes[0], W(kStartupPasswordNotStorableText));
    EXPECT_TRUE(refused.CfgPswd == "old");
}

TEST(CheckInputDialog, TimerIntervalOf31IsRefusedAnd30Accepted) {
    struct Case {
        const wchar_t* text;
        std::int32_t timing;
        bool message;
    };
    // 31 is one over the 30-minute limit and 0 is refused too; both keep the shown 15. 30, the
    // limit itself, is stored.
    const Case cases[] = {{L"31", 15, true}, {L"0", 15, true}, {L"30", 30, false}};
    for (const Case& c : cases) {
        CheckOptions options;
        std::wstring shown;
        bool editEnabled = false;
        EXPECT_TRUE(Drive(IDC_CHECKIN_EDIT, [&](HWND d) {
            shown = TextOf(GetDlgItem(d, IDC_CHECKIN_EDIT));
            editEnabled = Enabled(d, IDC_CHECKIN_EDIT);
            Type(d, IDC_CHECKIN_EDIT, c.text);
            // The click flips the timer flag; the assertion below shows it is stored as false
            // whether or not the interval is accepted.
            Click(d, IDC_CHECKIN_CHECK);
            Click(d, IDOK);
        }, [&] { return EditTimerOption(Module(), nullptr, options, "自動チェック"); }));
        EXPECT_EQ(shown, L"15");
        EXPECT_TRUE(editEnabled);
        EXPECT_EQ(options.CfgTiming, c.timing) << c.text;
        EXPECT_FALSE(options.CfgTimer) << "the flag is taken in any case";
        ASSERT_EQ(g_driver.boxes.size(), c.message ? 1u : 0u) << c.text;
        if (c.message) {
            EXPECT_EQ(g_driver.boxes[0], L"設定された時間が ３０分を越えています。再設定をしてください。");
        }
    }
}

// Builds count applications named AppA, AppB, ... with paths C:\nowhere\a.exe and so on, and
// accounts i - 1, so AppA has -1, AppB 0 and AppC 1; the tests use at most 10.
CheckOptions::AppBlock Apps(int count) {
    CheckOptions::AppBlock block;
    for (int i = 0; i < count; ++i) {
        block.Apps[i].K_MB_NAME = std::string("App") + static_cast<char>('A' + i);
        block.Apps[i].K_MB_PATH = std::string("C:\\nowhere\\") + static_cast<char>('a' + i) + ".exe";
        block.Apps[i].K_MB_SERVER = i - 1;
    }
    block.MBCount = count;
    return block;
}

TEST(MouseOpDialog, RightClickOnlyShowsTheMenu) {
    CheckOptions options;
    options.MB = Apps(3);
    options.MBAppIndex = 0;
    options.CfgRMouse1 = kMouseQuit;  // an old file's value: the dialog hands back the menu
    std::wstring caption, label0, header;
    int comboStart = -1;
    std::vector<bool> enabledOnRight;
    bool comboOnRight = true, menuChecked = false, leftChecked = false;
    EXPECT_TRUE(Drive(IDC_MOUSE_HEADER, [&](HWND d) {
        caption = TextOf(d);
        label0 = TextOf(GetDlgItem(d, IDC_MOUSE_CODE_FIRST));
        header = TextOf(GetDlgItem(d, IDC_MOUSE_HEADER));
        // The list starts at row 1 with MBAppIndex 0, and choosing row 3 later stores 2: the row
        // is the index plus one.
        comboStart = static_cast<int>(SendDlgItemMessageW(d, IDC_MOUSE_APP, CB_GETCURSEL, 0, 0));
        leftChecked = Checked(d, IDC_MOUSE_ROW_FIRST + 1) && Checked(d, IDC_MOUSE_CODE_FIRST + kMouseOpenConfig);
        Shoot(d, "dlg_mouse_op");
        // On row 2 only the third code button stays enabled, the application list is disabled, and
        // the stored quit code shows as the menu.
        Click(d, IDC_MOUSE_ROW_FIRST + 2);
        // The ninth button is addressed through IDC_MOUSE_CODE_LAST, not IDC_MOUSE_CODE_FIRST + 8.
        for (int code = 0; code < 9; ++code)
            enabledOnRight.push_back(Enabled(d, code == 8 ? IDC_MOUSE_CODE_LAST : IDC_MOUSE_CODE_FIRST + code));
        comboOnRight = Enabled(d, IDC_MOUSE_APP);
        menuChecked = Checked(d, IDC_MOUSE_CODE_FIRST + kMouseMenu);
        Click(d, IDC_MOUSE_ROW_FIRST + 4);
        Click(d, IDC_MOUSE_CODE_FIRST + kMouseStartApp);
        // Sets the row, then sends the change notice as Choose does, since CB_SETCURSEL alone
        // tells the dialog nothing.
        SendDlgItemMessageW(d, IDC_MOUSE_APP, CB_SETCURSEL, 3, 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_MOUSE_APP, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_MOUSE_APP)));
        // Row 5 gets the last code button, which is stored as kMouseShowResults in CfgMMouse2.
        Click(d, IDC_MOUSE_ROW_FIRST + 5);
        Click(d, IDC_MOUSE_CODE_LAST);
        Click(d, IDOK);
    }, [&] { return RunMouseOpDlg(Module(), nullptr, options, 1); }));
    EXPECT_EQ(caption, L"マウス操作設定画面");
    EXPECT_EQ(label0, L" 処理なし");
    EXPECT_EQ(header, L"設定ボタン選択");
    EXPECT_EQ(comboStart, 1);
    EXPECT_TRUE(leftChecked);
    EXPECT_EQ(enabledOnRight, (std::vector<bool>{false, false, true, false, false, false, false, false, false}));
    EXPECT_FALSE(comboOnRight);
    EXPECT_TRUE(menuChecked);
    EXPECT_EQ(options.CfgLMouse1, kMouseNone);
    EXPECT_EQ(options.CfgLMouse2, kMouseOpenConfig);
    EXPECT_EQ(options.CfgRMouse1, kMouseMenu);
    EXPECT_EQ(options.CfgMMouse1, kMouseStartApp);
    EXPECT_EQ(options.CfgMMouse2, kMouseShowResults);
    EXPECT_EQ(options.MBAppIndex, 2);

    CheckOptions kept = options;
    // The quit click is discarded with Cancel, so row 0 keeps kMouseNone.
    EXPECT_FALSE(Drive(IDC_MOUSE_HEADER, [](HWND d) {
        Click(d, IDC_MOUSE_CODE_FIRST + kMouseQuit);
        Click(d, IDCANCEL);
    }, [&] { return RunMouseOpDlg(Module(), nullptr, kept, 0); }));
    EXPECT_EQ(kept.CfgLMouse1, kMouseNone);
}

std::wstring CellText(HWND list, int row, int column) {
    wchar_t text[512] = {};
    ListView_GetItemText(list, row, column, text, 512);
    return text;
}

// Builds the notice the list view would send, filling only the header and the row, and sends it
// straight to the dialog.
void Notify(HWND dialog, UINT code, int row) {
    NMITEMACTIVATE item = {};
    item.hdr.hwndFrom = GetDlgItem(dialog, IDC_APP_LIST);
    item.hdr.idFrom = IDC_APP_LIST;
    item.hdr.code = code;
    item.iItem = row;
    SendMessageW(dialog, WM_NOTIFY, IDC_APP_LIST, reinterpret_cast<LPARAM>(&item));
}

TEST(AppRegisterDialog, TenApplicationsRefusedEvenWithEmptyEdits) {
    auto accounts = std::make_unique<AccountStore>();
    CheckOptions::AppBlock block = Apps(10);
    std::wstring refusal;
    int rows = 0;
    EXPECT_TRUE(Drive(IDC_APP_LIST, [&](HWND d) {
        rows = ListView_GetItemCount(GetDlgItem(d, IDC_APP_LIST));
        Type(d, IDC_APP_NAME, L"");
        Type(d, IDC_APP_PATH, L"");
        // With ten applications Add is refused before the empty edits are looked at; the count
        // stays 10.
        Click(d, IDC_APP_ADD);
        refusal = g_driver.boxes.empty() ? L"" : g_driver.boxes.back();
        Click(d, IDOK);
    }, [&] { return RunAppRegisterDlg(Module(), nullptr, block, *accounts, 0); }));
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(refusal, L"アプリケーションは１０件までしか登録できません。");
    EXPECT_EQ(g_driver.boxCaptions.at(0), L"アプリケーション登録画面");
    EXPECT_EQ(block.MBCount, 10);
}

TEST(AppRegisterDialog, DeleteUpdateAddAndCancel) {
    auto accounts = std::make_unique<AccountStore>();
    accounts->Accounts[0].SvrName = "会社";
    accounts->Accounts[1].SvrName = "自宅";
    accounts->SvrCount = 2;
    CheckOptions::AppBlock block = Apps(3);
    block.Apps[2].K_MB_SERVER = 5;  // no such account: an empty third column
    std::vector<std::wstring> cells, seen;
    std::wstring openedWith, filled, comboItem;
    EXPECT_TRUE(Drive(IDC_APP_LIST, [&](HWND d) {
        HWND list = GetDlgItem(d, IDC_APP_LIST);
        // The third column names the account: AppA's -1 and AppC's 5 give empty cells, AppB's 0
        // gives the first account.
        for (int row = 0; row < 3; ++row) cells.push_back(CellText(list, row, 2));
        openedWith = TextOf(GetDlgItem(d, IDC_APP_NAME));
        wchar_t item[64] = {};
        // Combo row 2 is the second account, 自宅: the rows are the account index plus one, and
        // picking row 2 below stores K_MB_SERVER 1.
        SendDlgItemMessageW(d, IDC_APP_ACCOUNT, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
        comboItem = item;
        Shoot(d, "dlg_app_register");
        // The dialog opened with AppA selected, so this delete succeeds and shows no box.
        Click(d, IDC_APP_DELETE);  // the opening application, AppA
        seen.push_back(g_driver.boxes.size() ? g_driver.boxes.back() : L"");
        Type(d, IDC_APP_NAME, L"x");
        Type(d, IDC_APP_PATH, L"y");
        // After the delete nothing is selected, so Update is refused and asks for a selection.
        Click(d, IDC_APP_UPDATE);
        seen.push_back(g_driver.boxes.back());
        Click(d, IDC_APP_DELETE);
        seen.push_back(g_driver.boxes.back());
        // After the delete the rows are AppB and AppC, so row 1 is AppC, whose name fills the
        // edit.
        Notify(d, NM_DBLCLK, 1);  // AppC
        filled = TextOf(GetDlgItem(d, IDC_APP_NAME));
        Type(d, IDC_APP_NAME, L"");
        Click(d, IDC_APP_ADD);
        seen.push_back(g_driver.boxes.back());
        Type(d, IDC_APP_NAME, L"メーラー");
        Type(d, IDC_APP_PATH, L"");
        Click(d, IDC_APP_ADD);
        seen.push_back(g_driver.boxes.back());
        // "Zoë" would be stored as "Zoe", another folder and maybe another program.
        Type(d, IDC_APP_PATH, L"C:\\Zo\u00EB\\mailer.exe");
        Click(d, IDC_APP_ADD);
        seen.push_back(g_driver.boxes.back());
        Type(d, IDC_APP_PATH, L"C:\\mail\\mailer.exe");
        SendDlgItemMessageW(d, IDC_APP_ACCOUNT, CB_SETCURSEL, 2, 0);
        Click(d, IDC_APP_AUTO);
        Click(d, IDC_APP_ADD);
        // The new application lands in row 2 with the second account's name, and after Add the
        // name and path edits are empty.
        cells.push_back(CellText(list, 2, 0) + L"|" + CellText(list, 2, 2));
        cells.push_back(TextOf(GetDlgItem(d, IDC_APP_NAME)) + L"|" + TextOf(GetDlgItem(d, IDC_APP_PATH)));
        Click(d, IDOK);
    }, [&] { return RunAppRegisterDlg(Module(), nullptr, block, *accounts, 0); }));
    EXPECT_EQ(openedWith, L"AppA");
    EXPECT_EQ(comboItem, L"自宅");
    EXPECT_EQ(filled, L"AppC");
    const std::vector<std::wstring> expectedCells = {L"", L"会社", L"", L"メーラー|自宅", L"|"};
    EXPECT_EQ(cells, expectedCells);
    const std::vector<std::wstring> expectedSeen = {L"", L"更新するデータを選択してください。",
                                                    L"更新するデータを選択してください。", L"登録名称が入力されていません",
                                                    L"アプリケーションパスが入力されていません",
                                                    W(kAppPathOutsideCp932Text)};
    EXPECT_EQ(seen, expectedSeen);
    ASSERT_EQ(block.MBCount, 3);
    EXPECT_EQ(block.Apps[0].K_MB_NAME, "AppB");
    EXPECT_EQ(block.Apps[1].K_MB_NAME, "AppC");
    EXPECT_EQ(block.Apps[2].K_MB_NAME, "メーラー");
    EXPECT_EQ(block.Apps[2].K_MB_SERVER, 1);
    EXPECT_TRUE(block.Apps[2].K_MB_AUTO);

    CheckOptions::AppBlock kept = block;
    // The delete made before Cancel must not reach the copy.
    EXPECT_FALSE(Drive(IDC_APP_LIST, [](HWND d) {
        Click(d, IDC_APP_DELETE);
        Click(d, IDCANCEL);
    }, [&] { return RunAppRegisterDlg(Module(), nullptr, kept, *accounts, 0); }));
    EXPECT_EQ(kept.MBCount, 3);
    EXPECT_EQ(kept.Apps[0].K_MB_NAME, "AppB");
}

}  // namespace
}  // namespace lw
