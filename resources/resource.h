// Resource ids of Larkwhistler.exe: string-table ids double as command ids and page ids.
#pragma once

// Icons of the tray states.
#define IDI_TRAY_IDLE 146
#define IDI_TRAY_NEWMAIL 147
#define IDI_TRAY_CHECKING 149
#define IDI_TRAY_ERROR 151
// Icons of the tray menu items, by position.
#define IDI_MENU_CHECK 152
#define IDI_MENU_RECHECK 153
#define IDI_MENU_APPS 154
#define IDI_MENU_SETTINGS 155
#define IDI_MENU_HOMEPAGE 156
#define IDI_MENU_VERSION 157
#define IDI_MENU_RESULTS 158
#define IDI_MENU_EXIT 159
#define IDI_MENU_ERASED 174
// The program's own icon (the tray's idle icon serves as the main icon too).
#define IDR_MAINFRAME 128

// Menus.
#define IDR_TRAY_MENU 130

// Dialogs and their controls.
#define IDD_PASSWORD 132
#define IDD_RESULTS 160
#define IDC_PASSWORD_EDIT 1015
#define IDC_PASSWORD_LABEL 1016
#define IDC_RESULT_LIST 1060
#define IDC_RESULT_CLOSE 1066
#define IDC_RESULT_CLEAR 1067
// The configuration window's side bar (dialog 171) and info bars (dialog 101).
#define IDD_MENU_BAR 171
#define IDD_INFO_BAR 101
#define IDC_INFO_CAPTION 1000
#define IDC_INFO_BUTTON1 1001
#define IDC_INFO_BUTTON2 1002
#define IDC_INFO_BUTTON3 1003
#define IDC_SIDE_MAIL 1019
#define IDC_SIDE_OPTIONS 1020
#define IDC_SIDE_ABOUT 1021

// The account, address and option dialogs with their controls.
#define IDD_SERVER_INFO 130  // a dialog may share its number with the tray menu
#define IDD_MAIL_ADDRESS 131
#define IDD_MOUSE_OP 138
#define IDD_CHOICE 139
#define IDD_CHECK_INPUT 140
#define IDD_APP_REGISTER 141
#define IDD_NUMBER_INPUT 162
#define IDC_SVR_NAME 1003
#define IDC_SVR_ADDR 1004
#define IDC_SVR_PORT 1005
#define IDC_SVR_USER 1006
#define IDC_SVR_PSWD 1007
#define IDC_SVR_WAVE_USE 1009
#define IDC_SVR_WAVE 1010
#define IDC_SVR_ALL 1011
#define IDC_SVR_APOP 1012
#define IDC_SVR_WAVE_BROWSE 1065
#define IDC_SVR_SECURE 1070
#define IDC_SVR_TEST 1071
#define IDC_ADDR_NAME 1011
#define IDC_ADDR_MAIL 1012
#define IDC_ADDR_WAVE 1013
#define IDC_ADDR_WAVE_BROWSE 1064
#define IDC_NUMBER_EDIT 1067
#define IDC_NUMBER_LABEL 1068
#define IDC_APP_ACCOUNT 1052
#define IDC_APP_NAME 1053
#define IDC_APP_PATH 1054
#define IDC_APP_AUTO 1055
#define IDC_APP_LIST 1056
#define IDC_APP_UPDATE 1057
#define IDC_APP_BROWSE 1058
#define IDC_APP_ADD 1021
#define IDC_APP_DELETE 1022
#define IDC_MOUSE_ROW_FIRST 1027  // 1027 .. 1032: rows 0 .. 5
#define IDC_MOUSE_CODE_FIRST 1033  // 1033 .. 1040: codes 0 .. 7
#define IDC_MOUSE_CODE_LAST 1042  // code 8
#define IDC_MOUSE_HEADER 1041
#define IDC_MOUSE_APP 1059
#define IDC_CHOICE_YES 1042
#define IDC_CHOICE_NO 1043
#define IDC_CHECKIN_CHECK 1045
#define IDC_CHECKIN_LABEL 1046
#define IDC_CHECKIN_EDIT 1047

// Cursors.
#define IDC_LINK_HAND 161

// Strings.
#define IDS_SOCKET_INIT_FAILED 104
#define IDS_VERSION_NAME 61232
#define IDS_VERSION_TEXT 61234

// Commands (and the status-bar prompts of the same ids).
#define ID_TRAY_CHECK 3000
#define ID_TRAY_RECHECK 3001
#define ID_TRAY_SETTINGS 3002
#define ID_TRAY_RESULTS 3003
#define ID_TRAY_HOMEPAGE 3004
#define ID_TRAY_VERSION 3005
#define ID_TRAY_EXIT 3006
#define ID_APP_FIRST 3031  // 3031 + i starts registered application i
#define ID_APPS_NONE 32774
#define ID_PAGE_MAIL 32775
#define ID_PAGE_OPTIONS 32776
#define ID_PAGE_ABOUT 32777
#define ID_WINDOW_HIDE 32778
#define ID_LOG_TOGGLE 32779
#define ID_TRAY_ERASED 32780
#define ID_PAGE_MAIL_SETTINGS 61204
#define ID_PAGE_APP_SETTINGS 61205

// Mouse-action labels, indexed by code through the table in notify/mouse_actions.
#define IDS_MOUSE_CHECK 61235
#define IDS_MOUSE_MENU 61236
#define IDS_MOUSE_CONFIG 61237
#define IDS_MOUSE_APPLIST 61238
#define IDS_MOUSE_QUIT 61239
#define IDS_MOUSE_RECHECK 61240
#define IDS_MOUSE_STARTAPP 61241
#define IDS_MOUSE_NONE 61242
#define IDS_MOUSE_RESULTS 61243
