// The owner-drawn tray menu and the list of registered applications.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "notify/tray_menu_model.h"
#include "settings/records.h"

namespace lw {

class CTrayMenu {
public:
    CTrayMenu(HINSTANCE instance, HWND owner);
    CTrayMenu(const CTrayMenu&) = delete;
    CTrayMenu& operator=(const CTrayMenu&) = delete;
    ~CTrayMenu();

    // Brings the owner to the foreground, builds pop-up 0 of menu 130 for the state and
    // tracks it at `at`; the chosen command reaches the owner as WM_COMMAND.
    void ShowTrayMenu(POINT at, bool checking, const CheckOptions& options);
    // One owner-drawn item per registered application, commands 3031 + i.
    void ShowAppMenu(POINT at, const CheckOptions& options);
    // The owner's WM_MEASUREITEM and WM_DRAWITEM: true when the item was a menu's.
    bool OnMeasureItem(MEASUREITEMSTRUCT& item);
    bool OnDrawItem(const DRAWITEMSTRUCT& item);
    // Closes a menu being shown; no menu is shown after it.
    void Destroy();

    // The texts of the last built tray menu by position.
    std::vector<std::string> LastMenuTexts() const { return table_.Texts(); }

private:
    void Track(HMENU popup, POINT at);
    HICON MenuIcon(unsigned resource);

    HINSTANCE instance_;
    HWND owner_;
    TrayMenuTable table_;
    CheckOptions::AppBlock apps_{};
    bool checking_ = false;
    bool tracking_ = false;
    bool destroyed_ = false;
};

}  // namespace lw
