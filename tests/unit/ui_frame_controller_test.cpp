// The frame's decisions: tray events, mouse actions, commands, the closing of the result window.
#include <gtest/gtest.h>

#include "notify/messages.h"
#include "notify/mouse_actions.h"
#include "tests/support/fake_host.h"
#include "ui/frame_controller.h"

namespace lw::test {
namespace {

// Records every FrameActions call as one string, in call order, so a test can compare the whole
// sequence with one EXPECT_EQ. A shell-opened file is logged only as "open file", and its path is
// kept whole in files so it can be compared exactly.
class RecordingActions : public FrameActions {
public:
    std::vector<std::string> calls;
    std::vector<std::filesystem::path> files;
    void StopSound() override { calls.push_back("stop sound"); }
    void ShowTrayMenu(int x, int y) override { calls.push_back("menu " + std::to_string(x) + "," + std::to_string(y)); }
    void ShowAppMenu(int x, int y) override { calls.push_back("apps " + std::to_string(x) + "," + std::to_string(y)); }
    void ShowConfigWindow() override { calls.push_back("config"); }
    void ShowAboutPage() override { calls.push_back("about"); }
    void Quit() override { calls.push_back("quit"); }
    void ShowBalloon(std::string_view text) override { calls.push_back("balloon " + std::string(text)); }
    void ShowResultWindow() override { calls.push_back("results"); }
    void LaunchApp(std::string_view path) override { calls.push_back("launch " + std::string(path)); }
    void OpenWithShell(std::string_view target) override { calls.push_back("open " + std::string(target)); }
    void OpenFileWithShell(const std::filesystem::path& file) override {
        calls.push_back("open file");
        files.push_back(file);
    }
    void SetTrayState(int state) override { calls.push_back("tray " + std::to_string(state)); }
};

// Members are built in declaration order, so rig and actions exist before controller takes
// references to them. The constructor registers two applications and sets MBAppIndex to 1. That
// makes the second one ("b.exe -x") the mail program, which is what code 7 and command 3041
// launch.
struct Frame {
    explicit Frame(int osKind = 0) : controller(*rig.engine, rig.options, actions, osKind) {
        AppEntry app;
        app.K_MB_PATH = "C:\\mail\\a.exe";
        rig.options.AddApp(app);
        app.K_MB_PATH = "C:\\mail\\b.exe -x";
        rig.options.AddApp(app);
        rig.options.MBAppIndex = 1;
    }
    EngineRig rig;
    RecordingActions actions;
    FrameController controller;
};

// Every action code through each of the six mouse events.
TEST(FrameController, MouseActionsDoWhatTheirCodesSay) {
    // One mouse action code, the action calls it should record, and whether it should leave the
    // engine checking.
    struct Case {
        int code;
        std::vector<std::string> calls;
        bool checking = false;
    };
    // Codes 0, 9 and -1 record nothing and start nothing, so unknown or negative codes act like
    // "do nothing".
    const std::vector<Case> cases = {
        {0, {}},
        {1, {}, true},  // starts a cycle
        {2, {"menu 7,9"}},
        {3, {"config"}},
        {4, {"apps 7,9"}},
        {5, {"quit"}},
        {6, {}, true},  // recheck all starts a cycle
        {7, {"launch C:\\mail\\b.exe -x"}},
        {8, {"results"}},
        {9, {}},
        {-1, {}},
    };
    // Index i here must match the event index MouseActionField takes, since the same loop variable
    // picks both the message and the field.
    const unsigned messages[] = {WM_TRAY_LCLICK, WM_TRAY_LDBLCLK, WM_TRAY_RCLICK, WM_TRAY_RDBLCLK, WM_TRAY_MCLICK, WM_TRAY_MDBLCLK};
    for (int event = 0; event < 6; ++event) {
        for (const Case& c : cases) {
            // A fresh frame for each case, so calls and Checking never carry over from the case
            // before.
            Frame f;
            // An account with a server that answers an empty string gives a check something to
            // run, so codes 1 and 6 can set Checking.
            f.rig.AddAccount("a");
            f.rig.transport.server = [](const std::string&) { return std::string(); };
            *MouseActionField(f.rig.options, event) = c.code;
            f.controller.OnTrayMessage(messages[event], 7, 9);
            std::vector<std::string> calls = f.actions.calls;
            if (event == 0) calls.erase(calls.begin());  // the left click stops the sound first
            EXPECT_EQ(calls, c.calls) << "event " << event << " code " << c.code;
            EXPECT_EQ(f.rig.engine->Checking, c.checking) << "event " << event << " code " << c.code;
        }
    }
}

// While a new-mail notice is up, a left click only stops the sound, clears the notice and zeroes
// the new counts. The configured action (open config) runs only after that.
TEST(FrameController, LeftClickOnANoticeAcknowledgesInstead) {
    Frame f;
    f.rig.options.CfgLMouse1 = kMouseOpenConfig;
    f.rig.engine->NewMailNotice = true;
    f.rig.accounts->NewCount[0] = 3;
    f.controller.OnTrayMessage(WM_TRAY_LCLICK, 0, 0);
    EXPECT_EQ(f.actions.calls, (std::vector<std::string>{"stop sound"}));
    EXPECT_FALSE(f.rig.engine->NewMailNotice);
    EXPECT_EQ(f.rig.accounts->NewCount[0], 0);
    // Then the double click of the same gesture runs its own action.
    f.rig.options.CfgLMouse2 = kMouseShowResults;
    f.controller.OnTrayMessage(WM_TRAY_LDBLCLK, 0, 0);
    EXPECT_EQ(f.actions.calls.back(), "results");
    // With the notice gone the click acts again.
    f.controller.OnTrayMessage(WM_TRAY_LCLICK, 0, 0);
    EXPECT_EQ(f.actions.calls.back(), "config");
}

// The balloon needs both an OS kind of 22 and non-empty BalloonText. The first move, with empty
// text, records nothing in either case.
TEST(FrameController, BalloonOnMouseMoveOnlyWithBalloonsAndText) {
    for (int os : {0, 22}) {
        Frame f(os);
        f.controller.OnTrayMessage(WM_TRAY_MOUSEMOVE, 0, 0);
        f.controller.BalloonText = "home 1通\n";
        f.controller.OnTrayMessage(WM_TRAY_MOUSEMOVE, 0, 0);
        EXPECT_EQ(f.actions.calls, os == 22 ? std::vector<std::string>{"balloon home 1通\n"} : std::vector<std::string>{});
    }
}

TEST(FrameController, MenuCommands) {
    Frame f;
    // A folder whose name CP932 cannot hold reaches the shell as it is.
    const std::filesystem::path erased = std::filesystem::path(u8"Zo\u00EB") / u8"\u0395\u03BB" / "Erased.txt";
    f.controller.ErasedFilePath = erased;
    // All ten ids report handled, yet only nine action calls are expected, so one of them is
    // handled without any action call.
    for (int id : {3002, 3003, 3004, 3005, 3006, 32780, 3031, 3032, 3033, 3041}) EXPECT_TRUE(f.controller.OnCommand(id)) << id;
    EXPECT_EQ(f.actions.calls, (std::vector<std::string>{"config", "results", "open " + std::string(kHomePage), "config", "about",
                                                          "quit", "open file", "launch C:\\mail\\a.exe",
                                                          "launch C:\\mail\\b.exe -x"}));
    EXPECT_EQ(f.actions.files, std::vector<std::filesystem::path>{erased});
    // An id the controller does not know returns false, leaving it to default handling.
    EXPECT_FALSE(f.controller.OnCommand(1));
    f.rig.AddAccount("a");
    f.rig.transport.server = [](const std::string&) { return std::string(); };
    // 3000 starts a cycle, which needs the account and server reply set up just above.
    f.controller.OnCommand(3000);
    EXPECT_TRUE(f.rig.engine->Checking);
    f.controller.OnCommand(3001);  // aborts while checking
    EXPECT_FALSE(f.rig.engine->Checking);
}

// Closing always clears ErrorOccurred, stores the column widths and resets the tray to state 0.
// The new-mail notice is cleared only when the close acknowledges it.
TEST(FrameController, ClosingTheResultWindow) {
    for (bool acknowledge : {false, true}) {
        Frame f;
        f.rig.engine->ErrorOccurred = true;
        f.rig.engine->NewMailNotice = true;
        const int widths[3] = {120, 230, 340};
        f.controller.OnResultsClosed(acknowledge, widths);
        EXPECT_FALSE(f.rig.engine->ErrorOccurred);
        EXPECT_EQ(f.rig.engine->NewMailNotice, !acknowledge);
        EXPECT_EQ(f.rig.options.K_RE_WIDTH[1], 230);
        EXPECT_EQ(f.actions.calls.back(), "tray 0");
    }
}

}  // namespace
}  // namespace lw::test
