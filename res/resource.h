/* Identifiers shared by the resource scripts, the front ends and the portable code.
   Plain #defines so that the resource compiler can read this file too. */
#ifndef TORVA_RES_RESOURCE_H
#define TORVA_RES_RESOURCE_H

/* Dialog templates */
#define IDD_MAIN 101
#define IDD_SETUP 103
#define IDD_PROGRESS 111
#define IDD_BATCH 104
#define IDD_BATCH_PROGRESS 113
#define IDD_BATCH_SUMMARY 114

/* Icon and bitmap */
#define IDI_TORVA 5
#define IDB_SIDE_PICTURE 112

/* Main window controls */
#define IDC_DEVICE_LIST 1011
#define IDC_OPEN_TEST_PAGE 1012
#define IDC_SETUP_ADDRESS 1013
#define IDC_SETUP_SEVERAL 1014
#define IDC_NO_CAMERA_HINT 1015

/* Setup form controls */
#define IDC_NEW_ADDRESS 1016
#define IDC_MAC_LABEL 1017
#define IDC_USER_NAME 1018
#define IDC_PASSWORD 1019

/* Batch form controls */
#define IDC_BATCH_LIST 1020
#define IDC_BATCH_FIRST 1021
#define IDC_BATCH_USER 1022
#define IDC_BATCH_PASSWORD 1023

/* Progress window label */
#define IDC_PROGRESS_LABEL 1031

/* Batch progress and summary controls */
#define IDC_BATCH_CAMERA 1032
#define IDC_BATCH_STOP 1033
#define IDC_BATCH_SUMMARY 1034
#define IDC_BATCH_COPY 1035
#define IDC_BATCH_DETAIL 1036
#define IDC_BATCH_SKIPPED 1037
#define IDC_BATCH_COUNTS 1038
#define IDC_BATCH_SAVE 1039
#define IDC_BATCH_RETRY 1040

/* Standard buttons (the values of IDOK and IDCANCEL) */
#define IDC_OK_BUTTON 1
#define IDC_CANCEL_BUTTON 2

/* String table */
#define IDS_MAC_HEADING 100
#define IDS_ADDRESS_HEADING 101
#define IDS_TITLE 102
#define IDS_SETTING_ADDRESS 1000
#define IDS_VERIFYING 1001
#define IDS_CONFIRMING_UNUSED 1002
#define IDS_PREPARING 1003
#define IDS_BATCH_CAMERA 1004
#define IDS_BATCH_STOPPED 1008
#define IDS_BATCH_NO_ADDRESS 1009
#define IDS_BATCH_CAMERA_CHECKING 1010
/* The batch's summary: its columns, results, short reasons and counts (1100 to 1139) */
#define IDS_SUMMARY_MAC 1100
#define IDS_SUMMARY_OLD 1101
#define IDS_SUMMARY_NEW 1102
#define IDS_SUMMARY_RESULT 1103
#define IDS_SUMMARY_REASON 1104
#define IDS_SUMMARY_MESSAGE 1105
#define IDS_SUMMARY_SET_UP 1106
#define IDS_SUMMARY_FAILED 1107
#define IDS_SUMMARY_NOT_SET_UP 1108
#define IDS_SUMMARY_REFUSED 1109
#define IDS_SUMMARY_NO_ANSWER 1110
#define IDS_SUMMARY_OTHER_SERVER 1111
#define IDS_SUMMARY_STOPPED 1112
#define IDS_SUMMARY_NO_ADDRESS 1113
#define IDS_SUMMARY_COUNTS 1114
#define IDS_SUMMARY_SKIPPED 1115
#define IDS_SUMMARY_SAVE_TITLE 1116
#define IDS_SUMMARY_CSV_FILES 1117
#define IDS_SUMMARY_SAVE_FAILED 1118
#define IDS_ADDRESS_IN_USE 2000
#define IDS_DEVICE_ID_ERROR 2001
#define IDS_OPEN_PAGE_FAILED 2002
#define IDS_AUTH_RESULT_ERROR 2003
#define IDS_WRONG_CREDENTIALS 2004
#define IDS_INVALID_REPLY 2005
#define IDS_INVALID_MESSAGE 2006
#define IDS_REPLY_TIMEOUT 2007
#define IDS_PORT_IN_USE 2008
#define IDS_ADDRESS_UNCHECKED 2009
#define IDS_OTHER_SERVER 2010
#define IDS_BROADCAST_ADDRESS 3000
#define IDS_NETWORK_ADDRESS 3001
#define IDS_ALREADY_CHANGED 3002
#define IDS_NEED_IE4 3003
#define IDS_CREDENTIALS_TOO_LONG 3004
#define IDS_BATCH_TOO_MANY 3005

/* The test page: the PC has no address in the camera's network */
#define IDS_PAGE_OUT_OF_REACH 4060
/* Why the DHCP port could not be had: the box after IDS_PORT_IN_USE */
#define IDS_PORT_NO_RIGHT 4000
#define IDS_PORT_HELD_BY 4001
#define IDS_PORT_HELD_BY_SERVICE 4002
#define IDS_PORT_HELD_UNSEEN 4003
#define IDS_PORT_CAUSE_UNKNOWN 4004
/* Strings of the hint shown while nothing has been heard (4020 to 4039) */
#define IDS_NOTHING_HEARD_LINUX 4020
#define IDS_NOTHING_HEARD_WINDOWS 4021
/* Accessible names (5020 to 5039) */
#define IDS_SIDE_PICTURE_NAME 5020
/* Where the files lie (5000 to 5019) */
#define IDS_LOG_UNWRITABLE 5000

/* Window messages of the main window */
#define WM_SERVER_SOCKET_OFFSET 1 /* WM_USER + 1 */

/* The reply timer */
#define REPLY_TIMER_ID 12121
#define REPLY_TIMER_MS 60000

/* The hint's timer: one shot, 20 s after the start, while nothing has been heard */
#define HINT_TIMER_ID 12123
#define HINT_TIMER_MS 20000

#endif
