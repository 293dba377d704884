// The start-up password prompt, run modally in this process and driven by a thread timer that
// finds the dialog, types into it and presses a button.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui_support.h"
#include "resource.h"
#include "settings/options_store.h"
#include "ui/win32/password_dlg.h"

namespace lw {
namespace {

// The timer callback gets no context, so the driver is global. Prompt fills the first three
// fields, and DriveTick fills the rest.
struct Driver {
    std::wstring typed;
    int button = IDOK;
    const char* screenshot = nullptr;
    // What the driver saw.
    bool found = false;
    std::wstring caption, label;
    LONG editStyle = 0;
};
Driver g_driver;

// Returns the first visible window of this thread that has the password edit. FALSE stops the
// enumeration, and the handle goes out through the LPARAM.
HWND FindPrompt() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            if (IsWindowVisible(window) && GetDlgItem(window, IDC_PASSWORD_EDIT)) {
                *reinterpret_cast<HWND*>(out) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Ticks every 50 ms inside the dialog's modal loop and does nothing until the prompt exists.
void CALLBACK DriveTick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = FindPrompt();
    if (!dialog) return;
    // The timer is killed at once, so a tick during the nested pump or the click cannot drive the
    // dialog a second time.
    KillTimer(nullptr, id);
    g_driver.found = true;
    wchar_t text[256] = {};
    GetWindowTextW(dialog, text, 256);
    g_driver.caption = text;
    GetDlgItemTextW(dialog, IDC_PASSWORD_LABEL, text, 256);
    g_driver.label = text;
    g_driver.editStyle = GetWindowLongW(GetDlgItem(dialog, IDC_PASSWORD_EDIT), GWL_STYLE);
    SetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, g_driver.typed.c_str());
    if (g_driver.screenshot) {
        // Forces the typed text to paint before the picture is taken.
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        gui::PumpFor(200);
        gui::SaveScreenshot(dialog, g_driver.screenshot);
    }
    // BM_CLICK presses the button as a user would, ending the modal dialog.
    SendMessageW(GetDlgItem(dialog, g_driver.button), BM_CLICK, 0, 0);
}

int Prompt(const char* expected, std::wstring typed, int button, const char* screenshot = nullptr) {
    // The reset clears `found` and the captured texts of the previous prompt.
    g_driver = Driver{};
    g_driver.typed = std::move(typed);
    g_driver.button = button;
    g_driver.screenshot = screenshot;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveTick);
    const int result = RunPasswordDlg(GetModuleHandleW(nullptr), nullptr, expected, "パスワード入力画面",
                                      "パスワードを入力して下さい");
    // Normally the timer is already killed; this covers a dialog that was never found.
    KillTimer(nullptr, timer);
    return result;
}

TEST(PasswordPrompt, ShowsTheCaptionAndLabelWithAHiddenEdit) {
    EXPECT_EQ(Prompt("secret", L"secret", IDOK, "password_dialog"), 1);
    ASSERT_TRUE(g_driver.found);
    EXPECT_EQ(g_driver.caption, L"パスワード入力画面");
    EXPECT_EQ(g_driver.label, L"パスワードを入力して下さい");
    EXPECT_TRUE(g_driver.editStyle & ES_PASSWORD);
}

TEST(PasswordPrompt, AcceptsExactlyThePassword) {
    struct Case {
        const char* name;  // printed instead of the password
        const char* expected;
        const wchar_t* typed;
        int button, result;
    };
    // Result 1 comes only from an exact match, or from an empty expected password, which accepts
    // anything, even a cancel.
    const Case cases[] = {
        {"exact", "secret", L"secret", IDOK, 1},
        {"longer", "secret", L"secret2", IDOK, 2},
        {"beginning", "secret", L"secr", IDOK, 2},
        {"other case", "secret", L"SECRET", IDOK, 2},
        {"empty typed", "secret", L"", IDOK, 2},
        {"cancelled", "secret", L"secret", IDCANCEL, 2},
        {"japanese", "ﾊﾟｽ合言葉", L"ﾊﾟｽ合言葉", IDOK, 1},
        {"japanese other", "ﾊﾟｽ合言葉", L"ﾊﾟｽ合言", IDOK, 2},
        {"no password", "", L"anything", IDOK, 1},
        {"no password cancelled", "", L"", IDCANCEL, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prompt(c.expected, c.typed, c.button), c.result) << c.name;
        EXPECT_TRUE(g_driver.found) << c.name;
    }
}

TEST(PasswordPrompt, AStartupPasswordWithOuterBlanksOrQuotesIsAcceptedAfterARestart) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lw-password-restart";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;  // printed instead of the password
        const char* password;
        const wchar_t* typed;
    };
    const Case cases[] = {
        {"outer blanks", "  pw  ", L"  pw  "},
        {"double quotes", "\"pw\"", L"\"pw\""},
        {"single quotes", "'pw'", L"'pw'"},
        {"trailing tab", "pw\t", L"pw\t"},
    };
    // Each password goes through SaveOptions and LoadOptions as a restart would, and must still
    // match the same typed text.
    for (const Case& c : cases) {
        CheckOptions saved;
        saved.CfgUsePswd = true;
        saved.CfgPswd = c.password;
        ASSERT_TRUE(SaveOptions(dir, saved)) << c.name;
        CheckOptions loaded;  // as the next start-up reads it
        ASSERT_EQ(LoadOptions(dir, loaded), 0) << c.name;
        EXPECT_EQ(Prompt(loaded.CfgPswd.c_str(), c.typed, IDOK), 1) << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lw
