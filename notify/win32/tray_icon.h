// The icon in the notification area: its state icons, tooltip and balloon, and the
// translation of the tray's callback into the owner's mouse messages.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <string_view>

#include "notify/tray_rules.h"

namespace lw {

class CTrayIcon {
public:
    CTrayIcon(HINSTANCE instance, HWND owner);
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;
    // Releases the ten icon slots; removes the icon if it was added.
    ~CTrayIcon();

    // Adds the icon with slot 0's image, the callback WM_TRAY_NOTIFY and the tooltip.
    bool Add(std::string_view tipCp932);
    void Remove();
    // 0 (refused, nothing changes) for an index outside 0..9, else 1.
    int SetState(int index);
    // Takes ownership of `icon`, destroying the icon held there before.
    void SetStateIcon(int index, HICON icon);
    void SetTip(std::string_view cp932);
    void ShowBalloon(std::string_view cp932);
    void ResetBalloon();
    // The tray's callback: posts a WM_TRAY_* message with the cursor position to the
    // owner, or resets a balloon that went away.
    void OnTrayNotify(LPARAM event);

    int State() const { return model_.State(); }
    std::string Tip() const { return model_.Tip(); }
    bool BalloonPending() const { return model_.BalloonPending(); }

private:
    void Modify();
    void FillTip();

    HINSTANCE instance_;
    HWND owner_;
    HICON icons_[kTrayStateSlots] = {};
    NOTIFYICONDATAW data_{};
    bool added_ = false;
    TrayIconModel model_;
};

}  // namespace lw
