// The about page: the program's version, links to the home page and the mail address, the
// version-check button and the update information fetched from the maker's server.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "version/version_check.h"

namespace lw {

class CZevSideForm {
public:
    static constexpr int kRichEditId = 301;
    static constexpr int kCheckButtonId = 1019;
    static constexpr int kUpdateButtonId = 1020;
    static constexpr int kHomePageId = 1061;
    static constexpr int kMailId = 1062;
    static constexpr int kVersionTextId = 1063;

    // The page as a hidden child of `parent` (dialog 133 of `instance`); null on failure.
    static std::unique_ptr<CZevSideForm> Create(HINSTANCE instance, HWND parent);
    ~CZevSideForm();
    CZevSideForm(const CZevSideForm&) = delete;
    CZevSideForm& operator=(const CZevSideForm&) = delete;

    HWND Window() const { return window_; }
    // The rich-text area, or null when no rich-edit library could be loaded.
    HWND UpdateArea() const { return richEdit_; }
    void SetColour(COLORREF colour);
    // The server the two buttons ask (the maker's server unless changed).
    void SetEndpoint(const VersionEndpoint& endpoint) { endpoint_ = endpoint; }

    // Button 1019: the version sentence in a message box.
    void CheckVersion();
    // Button 1020: fetches the update information into the rich-text area.
    void ShowUpdateInformation();

private:
    explicit CZevSideForm(HINSTANCE instance);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void CreateUpdateArea();
    void Layout();
    void OnCommand(int id, int code);
    // Applies the format to the rich edit's selection, or to all of its text.
    void ApplyFormat(COLORREF colour, int twips, bool bold, DWORD scope);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HMODULE richLibrary_ = nullptr;
    HWND richEdit_ = nullptr;
    HBRUSH brush_ = nullptr;
    COLORREF colour_ = RGB(255, 255, 255);
    HCURSOR linkCursor_ = nullptr;
    std::string ownCode_;
    VersionEndpoint endpoint_ = DefaultVersionEndpoint();
};

}  // namespace lw
