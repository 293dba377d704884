// The decisions of the main frame: tray events, mouse actions, commands and the closing of
// the result window. The Win32 frame forwards its messages here and carries out the actions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/check_engine.h"
#include "settings/records.h"

namespace lw {

// What the frame window can do; the Win32 frame implements it.
class FrameActions {
public:
    virtual void StopSound() = 0;
    virtual void ShowTrayMenu(int x, int y) = 0;
    virtual void ShowAppMenu(int x, int y) = 0;
    virtual void ShowConfigWindow() = 0;
    virtual void ShowAboutPage() = 0;
    // Saves everything, then ends the program.
    virtual void Quit() = 0;
    virtual void ShowBalloon(std::string_view text) = 0;
    virtual void ShowResultWindow() = 0;
    virtual void LaunchApp(std::string_view path) = 0;
    // Opens a file or address with the shell's "open".
    virtual void OpenWithShell(std::string_view target) = 0;
    // Opens a file of the settings folder with the shell's "open"; the path is never
    // narrowed to CP932, so a folder such as "Zoë" stays itself.
    virtual void OpenFileWithShell(const std::filesystem::path& file) = 0;
    virtual void SetTrayState(int state) = 0;

protected:
    ~FrameActions() = default;
};

// Where command 3004 leads.
inline constexpr std::string_view kHomePage = "https://larkwhistler.example.org/";

class FrameController {
public:
    FrameController(CheckEngine& engine, CheckOptions& working, FrameActions& actions, int osKind);

    // The posted tray messages WM_TRAY_LCLICK .. WM_TRAY_MOUSEMOVE with the cursor position.
    void OnTrayMessage(unsigned message, int x, int y);
    void DoMouseAction(int eventIndex, int x, int y);
    // A WM_COMMAND of the tray menus; false when the id is not one of them.
    bool OnCommand(int id);
    // WM_RESULTS_CLOSED: `widths` are the column widths the window left.
    void OnResultsClosed(bool acknowledge, const int (&widths)[3]);

    // The totals kept for the balloon (set through the engine's notifier).
    std::string BalloonText;
    // The frame's copy of the result list's column widths.
    int ColumnWidths[3] = {100, 100, 100};
    // Path of the deleted-mail file, opened by command 32780.
    std::filesystem::path ErasedFilePath;

private:
    CheckEngine& engine_;
    CheckOptions& working_;
    FrameActions& actions_;
    int osKind_;
};

}  // namespace lw
