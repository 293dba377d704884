// The launcher and the alerts against the real system: the running test on this test's own
// process, starts through the shell, and alerts that must fail quietly without hardware.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "notify/win32/alerts.h"
#include "notify/win32/launcher.h"
#include "text/encoding.h"

namespace lw {
namespace {

// Full path of the running test executable, converted to CP932 for the lw functions.
std::string OwnImagePath() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Utf16ToCp932(std::wstring_view(path, length));
}

// Swaps the case of ASCII letters only and leaves other bytes as they are.
std::string FlipAsciiCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A hidden top-level window makes this process one of those the running test looks at.
class OwnWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Without WS_VISIBLE the window is never shown, yet it still counts as a top-level window
        // of this process.
        window_ = CreateWindowExW(0, L"STATIC", L"lw launcher test", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { DestroyWindow(window_); }
    HWND window_ = nullptr;
};

TEST_F(OwnWindow, RunningTestFindsOwnImagePathExactly) {
    const std::string image = OwnImagePath();
    ASSERT_FALSE(image.empty());
    // IsAppRunning matches the given text as a case-sensitive prefix of a running image path. The
    // folder prefix and the empty string match, while a flipped case or any extra text does not.
    EXPECT_TRUE(IsAppRunning(image));
    EXPECT_TRUE(IsAppRunning(image.substr(0, image.rfind('\\') + 1)));  // a prefix
    EXPECT_TRUE(IsAppRunning(""));
    ASSERT_NE(FlipAsciiCase(image), image);
    EXPECT_FALSE(IsAppRunning(FlipAsciiCase(image)));
    EXPECT_FALSE(IsAppRunning(image + " -x"));
    EXPECT_FALSE(IsAppRunning(image + "x"));
}

TEST(Launch, StartsProgramWithArgumentsThroughTheShell) {
    // Values above 32 mean started and 32 or below mean failure, as the two checks show.
    EXPECT_GT(LaunchApp("cmd.exe /c exit"), 32);
    EXPECT_LE(LaunchApp("C:\\no such folder\\mailer.exe -x"), 32);
}

TEST(Launch, SmallIconOfTheProgramWithoutItsArguments) {
    const std::string image = OwnImagePath();
    // Arguments after the program path are ignored when looking up the icon; the caller owns the
    // handle and destroys it.
    for (const std::string& path : {image, image + " -x"}) {
        HICON icon = SmallShellIcon(path);
        EXPECT_NE(icon, nullptr) << path;
        if (icon) DestroyIcon(icon);
    }
    EXPECT_EQ(SmallShellIcon(""), nullptr);
    EXPECT_EQ(SmallShellIcon("C:\\no such folder\\mailer.exe -x"), nullptr);
}

TEST(Alerts, OsKindIsOneOfTheKnownCodes) {
    int kind = DetectOsKind();
    // Only these five codes are accepted on any system the test runs on.
    EXPECT_TRUE(kind == 0 || kind == 1 || kind == 20 || kind == 21 || kind == 22) << kind;
}

TEST(Alerts, MissingSoundFilesAndNoDeviceFailQuietly) {
    PlayNotifySound("C:\\no such folder\\new.wav");
    PlayNotifySound("");
    StopNotifySound();

    CMidiPlayer midi;
    // Every call without an open file, or with a missing one, returns 1 and leaves the player
    // closed.
    EXPECT_EQ(midi.Play(nullptr), 1);  // nothing open yet
    EXPECT_EQ(midi.Stop(), 1);
    EXPECT_EQ(midi.Close(), 1);
    EXPECT_EQ(midi.Open("C:\\no such folder\\new.mid"), 1);
    EXPECT_EQ(midi.PlayFile("C:\\no such folder\\new.mid", nullptr), 1);
    EXPECT_FALSE(midi.IsOpen());

    EXPECT_EQ(SetScrollLockLamp(INVALID_HANDLE_VALUE, true), 0);
    CloseKeyboardDevice(INVALID_HANDLE_VALUE);
    int state = ScrollLockKeyState();
    // Only bits 0x01 and 0x80 may be set in the returned state.
    EXPECT_EQ(state & ~0x81, 0) << state;
}

}  // namespace
}  // namespace lw
