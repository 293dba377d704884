/*
 * Routes tray icon messages, menu commands and the closing of the results window to the check
 * engine and to FrameActions. OnTrayMessage maps a message to an event index, lets event 0
 * acknowledge a notification, and otherwise hands the event to DoMouseAction. DoMouseAction looks
 * the action up in the working options. OnCommand handles the fixed ids and a consecutive block of
 * application ids. OnResultsClosed saves the column widths and returns the tray to idle.
 */
#include "ui/frame_controller.h"

#include "notify/messages.h"
#include "notify/mouse_actions.h"

namespace lw {

namespace {
// Application entries take consecutive ids starting at kCmdAppFirst.
constexpr int kCmdCheck = 3000, kCmdRecheck = 3001, kCmdSettings = 3002, kCmdResults = 3003, kCmdHomePage = 3004,
              kCmdVersion = 3005, kCmdExit = 3006, kCmdAppFirst = 3031, kCmdErased = 32780;
}  // namespace

FrameController::FrameController(CheckEngine& engine, CheckOptions& working, FrameActions& actions, int osKind)
    : engine_(engine), working_(working), actions_(actions), osKind_(osKind) {}

void FrameController::OnTrayMessage(unsigned message, int x, int y) {
    if (message == WM_TRAY_MOUSEMOVE) {
        // Mouse movement never triggers a mouse action. It only shows the balloon when osKind_ is
        // 22 and there is balloon text.
        if (osKind_ == 22 && !BalloonText.empty()) actions_.ShowBalloon(BalloonText);
        return;
    }
    int event = TrayEventIndex(message);
    // Messages with no event index are ignored.
    if (event < 0) return;
    if (event == 0) {
        // Event 0 always stops the sound, even when it then only acknowledges the notification.
        actions_.StopSound();
        // A left click on a blinking or erroneous icon acknowledges instead of acting.
        if (LeftClickAcknowledges(engine_.Checking, engine_.ErrorOccurred, engine_.NewMailNotice)) {
            engine_.ResetNotification();
            return;
        }
    }
    DoMouseAction(event, x, y);
}

void FrameController::DoMouseAction(int eventIndex, int x, int y) {
    switch (MouseActionCode(working_, eventIndex)) {
        case kMouseCheck:
            engine_.CheckCommand();
            break;
        case kMouseMenu:
            actions_.ShowTrayMenu(x, y);
            break;
        case kMouseOpenConfig:
            actions_.ShowConfigWindow();
            break;
        case kMouseAppList:
            actions_.ShowAppMenu(x, y);
            break;
        case kMouseQuit:
            actions_.Quit();
            break;
        case kMouseRecheckAll:
            engine_.RecheckAllCommand();
            break;
        case kMouseStartApp:
            // Only an index within the Apps array is used to read a path.
            if (working_.MBAppIndex >= 0 && working_.MBAppIndex < kMaxApps)
                actions_.LaunchApp(working_.MB.Apps[working_.MBAppIndex].K_MB_PATH.view());
            break;
        case kMouseShowResults:
            actions_.ShowResultWindow();
            break;
        default:  // no action, or a code no action has
            break;
    }
}

bool FrameController::OnCommand(int id) {
    switch (id) {
        case kCmdCheck:
            engine_.CheckCommand();
            return true;
        case kCmdRecheck:
            engine_.RecheckAllCommand();
            return true;
        case kCmdSettings:
            actions_.ShowConfigWindow();
            return true;
        case kCmdResults:
            actions_.ShowResultWindow();
            return true;
        case kCmdHomePage:
            actions_.OpenWithShell(kHomePage);
            return true;
        case kCmdVersion:
            actions_.ShowConfigWindow();
            actions_.ShowAboutPage();
            return true;
        case kCmdExit:
            actions_.Quit();
            return true;
        case kCmdErased:
            actions_.OpenFileWithShell(ErasedFilePath);
            return true;
        default:
            break;
    }
    // Example: id 3033 gives index 2, which launches only when MBCount is above 2.
    if (id >= kCmdAppFirst && id <= kCmdAppFirst + kMaxApps) {
        int index = id - kCmdAppFirst;
        // Only registered applications start; an empty slot has no program to start.
        if (index < working_.MB.MBCount && index < kMaxApps) actions_.LaunchApp(working_.MB.Apps[index].K_MB_PATH.view());
        // Returns true even when nothing launched, so the id still counts as handled.
        return true;
    }
    return false;
}

void FrameController::OnResultsClosed(bool acknowledge, const int (&widths)[3]) {
    // Closing always clears the error flag and copies the widths into both ColumnWidths and the
    // working options.
    engine_.ErrorOccurred = false;
    for (int i = 0; i < 3; ++i) {
        ColumnWidths[i] = widths[i];
        working_.K_RE_WIDTH[i] = widths[i];
    }
    if (acknowledge) {
        engine_.ResetNotification();
    }
    // The tray returns to idle whether or not the user acknowledged.
    actions_.SetTrayState(TRAY_IDLE);
}

}  // namespace lw
