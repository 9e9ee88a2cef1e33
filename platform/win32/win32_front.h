#pragma once
// What the files of the Win32 front end share: the module handle and the dialog procedures.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock2.h>

#include <string>

#include "platform/ui.h"
#include "res/resource.h"

// The module instance handle, for every load of a string, a dialog or the icon.
extern HINSTANCE g_instance;

inline constexpr UINT WM_SERVER_SOCKET = WM_USER + WM_SERVER_SOCKET_OFFSET;

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PreparingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProbingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK BatchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK BatchProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// What the summary shows; its lParam at WM_INITDIALOG points to one, alive while it is open.
struct SummaryContent {
    const UiTable* rows;
    const UiTable* skipped;
    const char* counts;
    bool retry;
};
INT_PTR CALLBACK BatchSummaryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A table of the summary filled: full-row selection, the cells' tips, its columns and rows, each
// column as wide as its widest text.
void FillSummaryTable(HWND table, const UiTable& content);

// The batch form's check list (IDC_BATCH_LIST): check boxes, whole-row selection and the two
// columns of the device list, as wide as there.
void PrepareCheckList(HWND dialog);
// NM_CUSTOMDRAW of the check list (lParam: its NMLVCUSTOMDRAW): a greyed row's text in the
// colour of disabled text. The result is the dialog's answer to the notification.
LRESULT DrawCheckListRow(LPARAM lParam);
// `text` with each '\n' that is not already preceded by '\r' written as "\r\n", the line ends
// of an edit control and of the clipboard's text.
std::string WithCrLf(const char* text);

// The device list's rows are placed by the row index's binary search (InsertDeviceRow), not by
// the control's own sorted insert, which walks the list from the top comparing texts: the
// template's LVS_SORTASCENDING is taken off once, when the main window is initialised. The list
// selects whole rows there too: a click on the address selects its row.
void PrepareDeviceList(HWND mainWindow);

// New rows are drawn together: the device list's redrawing is held off from the first insert
// for at most kListRedrawDelayMs (a timer of the main window), then taken up again.
inline constexpr UINT_PTR kListRedrawTimerId = REPLY_TIMER_ID + 1;
inline constexpr UINT kListRedrawDelayMs = 50;
// The timer's expiry: the list draws again, all of it.
void ResumeListRedraw(HWND mainWindow);

inline HWND ToWindow(void* window) {
    return static_cast<HWND>(window);
}
