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
    void OnBarCommand(int bar, int button);
    // Command 32779: shows or hides the protocol log under the option list.
    void ToggleLog();

    int PageMode() const { return mode_; }
    const PageSelection& Selection() const { return selection_; }

private:
    void SetUpBars(int page);
    void BuildMailPage();
    void BuildAppPage();
    void InsertAccountRow(int index);
    void RefreshAccountRow(int index);
    void FillAddresses();
    void InsertAddressRow(int index);
    void RefreshAddressRow(int index);
    void FillLog();
    void RefreshOptionRow(int row, bool icon);
    HICON RowIcon(const OptionRow& row) const;

    void AddAccount();
    void ChangeAccount(int index);
    void DeleteAccount(int index);
    void AddAddress();
    void ChangeAddress(int index);
    void DeleteAddress(int index);
    void EditOption(int row);
    void ResetOptions();
    void ClearLog();

    bool Ask(const char* question) const;
    void Tell(const char* text) const;

    HINSTANCE instance_;
    CMainFrame& frame_;
    int mode_ = kMailPage;
    PageSelection selection_;
    HICON rowIcons_[7] = {};
};

}  // namespace lw
