// The result window: dialog 160, sliding up at the corner of the work area with the result rows.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "engine/check_engine.h"
#include "notify/result_slide.h"
#include "ui/win32/stripe_list.h"

namespace lw {

class CResultListDlg {
public:
    // Creates dialog 160 modeless (owner `frame`), fills it from `rows` newest first, shows it without
    // activating it and starts sliding in. "クリア" empties `rows`; `widths` are the frame's three
    // column widths: the columns start with them, and every close request and the close store the
    // current widths back. Null when the window cannot be created.
    static CResultListDlg* Create(HINSTANCE instance, HWND frame, std::vector<ReceivedMail>& rows,
                                  int (&widths)[3], bool autoClose, int closeSeconds);
    HWND Window() const { return window_; }

    // On close: stores the widths, SENDS WM_RESULTS_CLOSED (wParam = acknowledged) to the frame,
    // destroys the window and deletes itself. WM_SHOWWINDOW(4, 0) posted to the window refills
    // the list from `rows`; WM_COMMAND IDC_RESULT_CLOSE closes it as "×" does.

private:
    CResultListDlg(HINSTANCE instance, HWND frame, std::vector<ReceivedMail>& rows, int (&widths)[3],
                   bool autoClose, int closeSeconds);
    ~CResultListDlg();
    CResultListDlg(const CResultListDlg&) = delete;
    CResultListDlg& operator=(const CResultListDlg&) = delete;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit();
    void LayOut();
    void Fill();
    void OnSlideTick();
    void OnAutoCloseTick();
    void OnCloseRequest(CloseRequest request);
    // Starts and stops the timers as the model says; `restartSlide` restarts a running slide.
    void SyncTimers(bool restartSlide);
    void MoveToSlidePosition();
    void StoreWidths();
    void Close();
    void NotifyClosed();

    HINSTANCE instance_;
    HWND frame_;
    std::vector<ReceivedMail>& rows_;
    int (&widths_)[3];
    bool autoClose_;
    int closeSeconds_;
    HWND window_ = nullptr;
    CStripeListCtrl list_;
    std::unique_ptr<ResultSlide> slide_;
    HBRUSH background_;
    bool slideTimerOn_ = false;
    bool autoCloseTimerOn_ = false;
    bool closedSent_ = false;
};

}  // namespace lw
