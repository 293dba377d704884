// Window messages of the program's own, shared by the tray, the result window and the frame.
#pragma once

namespace lw {

constexpr unsigned kWmUser = 0x0400;
constexpr unsigned UM_SELECTPAGE = 1034;
constexpr unsigned WM_MAILSOCK_DATA = 1124;
constexpr unsigned WM_CHECK_ACCOUNT = 1127;
// Notifications of the configuration window's lists and info bars; lParam is the list or bar index.
constexpr unsigned UM_LISTSELECT = 2024;
constexpr unsigned UM_LISTOPEN = 2025;
constexpr unsigned UM_LISTTAB = 2026;
constexpr unsigned UM_BARCOMMAND = 2027;
constexpr unsigned UM_BARTAB = 2028;
constexpr unsigned WM_RESULTS_CLOSED = 2029;
constexpr unsigned WM_TRAY_NOTIFY = 11024;
constexpr unsigned WM_TRAY_LCLICK = 11025;
constexpr unsigned WM_TRAY_RCLICK = 11026;
constexpr unsigned WM_TRAY_MCLICK = 11027;
constexpr unsigned WM_TRAY_LDBLCLK = 11028;
constexpr unsigned WM_TRAY_RDBLCLK = 11029;
constexpr unsigned WM_TRAY_MDBLCLK = 11030;
constexpr unsigned WM_TRAY_MOUSEMOVE = 11031;

// Result-window timers.
constexpr int IDT_SLIDE = 1048;
constexpr int IDT_AUTOCLOSE = 1049;

}  // namespace lw
