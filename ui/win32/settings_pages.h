// The two settings pages of the configuration window: they fill the frame's two info bars and
// two lists for the current page and answer the lists' and bars' notifications by opening the
// dialogs and writing the edits back into the stores.
#pragma once

#include <windows.h>

#include "ui/option_rows.h"

namespace lw {

class CMainFrame;

class SettingsPages {
public:
    SettingsPages(HINSTANCE instance, CMainFrame& frame);
    ~SettingsPages();
    SettingsPages(const SettingsPages&) = delete;
    SettingsPages& operator=(const SettingsPages&) = delete;

    // UM_SELECTPAGE: builds page 61204 (mail settings) or 61205 (application settings).
    void Select(int pageId);
    // The notifications of the lists and bars: list and bar 0 upper, 1 lower.
    void OnListSelect(int list, int row);
    void OnListOpen(int list, int row);
    void OnListTab(int list);
    void OnBarCommand(int bar, int button);
    void OnBarTab(int bar);
    // Command 32779: shows or hides the protocol log under the option list.
    void ToggleLog();

    int PageMode() const { return mode_; }
    const PageSelection& Selection() const { return selection_; }

private:
    struct Impl;

    HINSTANCE instance_;
    CMainFrame& frame_;
    int mode_ = kMailPage;
    PageSelection selection_;
    Impl* impl_ = nullptr;
};

}  // namespace lw
