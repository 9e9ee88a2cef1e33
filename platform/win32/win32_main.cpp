// The entry of TORVA.EXE and the dialog procedures. The procedures only route window messages
// to the portable handlers; everything the program decides is decided there.

// windows.h first: the common-controls and shell headers build on it.
#include "platform/win32/win32_front.h"
#include "platform/win32/win32_picture.h"

#include <commctrl.h>

#include <cstdlib>

#include "app/device_list.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "setup/setup_form.h"

HINSTANCE g_instance = nullptr;

namespace {

using MessageHandler = INT_PTR (*)(HWND window, WPARAM wParam, LPARAM lParam);

struct MainMessage {
    UINT message;
    MessageHandler handle;
};

INT_PTR OnInitDialog(HWND window, WPARAM, LPARAM) {
    ShowPicturesAtDpi(window);
    PlaceRowsByIndex(window);
    return MainWindowInit(window);
}

INT_PTR OnNotify(HWND window, WPARAM wParam, LPARAM) {
    if (wParam != IDC_DEVICE_LIST) return FALSE;
    return UpdateSelection(window);
}

// The whole wParam is the command: a control identifier with notification code 0.
INT_PTR OnCommand(HWND window, WPARAM wParam, LPARAM) {
    return OnMainCommand(window, static_cast<int>(wParam));
}

INT_PTR OnTimer(HWND window, WPARAM wParam, LPARAM) {
    if (wParam == kListRedrawTimerId) {
        ResumeListRedraw(window);
        return TRUE;
    }
    if (wParam != REPLY_TIMER_ID) return FALSE;
    OnReplyTimerExpired(window);
    return TRUE;
}

INT_PTR OnSocket(HWND window, WPARAM, LPARAM lParam) {
    OnServerSocketEvent(window, WSAGETSELECTEVENT(lParam));
    return TRUE;
}

constexpr MainMessage kMainMessages[] = {
    {WM_INITDIALOG, OnInitDialog}, {WM_NOTIFY, OnNotify},        {WM_COMMAND, OnCommand},
    {WM_TIMER, OnTimer},           {WM_SERVER_SOCKET, OnSocket},
};

}  // namespace

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    for (const MainMessage& entry : kMainMessages) {
        if (entry.message == message) return entry.handle(window, wParam, lParam);
    }
    return FALSE;
}

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetupDialogInit(dialog);
            return FALSE;  // the focus has been set
        case WM_COMMAND:
            if (wParam == IDOK) {
                SetupDialogOk(dialog);
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                SetupDialogCancel(dialog);
                return TRUE;
            }
            if (HIWORD(wParam) == EN_CHANGE) UpdateOkButton(dialog);
            return FALSE;
        default:
            return FALSE;
    }
}

namespace {

// Not centred: the window's corner at the origin of the owner's client area (the dialog
// manager alone would put the client area there and the frame outside it). Placed while the
// dialog is being initialised, so that it is never seen anywhere else.
void PlaceAtOwnersOrigin(HWND window) {
    POINT origin{0, 0};
    ClientToScreen(GetWindow(window, GW_OWNER), &origin);
    SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

INT_PTR CALLBACK PreparingWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    PlaceAtOwnersOrigin(window);
    PreparingWindowInit(window);
    return TRUE;
}

INT_PTR CALLBACK ProbingWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    PlaceAtOwnersOrigin(window);
    ProbingWindowInit(window);
    return TRUE;
}

bool RaiseRunningInstance(const char* title) {
    HWND running = FindWindowA(nullptr, title);
    if (running == nullptr) return false;
    SetForegroundWindow(running);
    return true;
}

void RunMainWindow() {
    // The device list is created with the dialog, before WM_INITDIALOG: its class must be
    // registered by then, and version 6 of the common controls registers classes on request.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainWindowProc, 0);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    g_instance = instance;
    // The program's own path as its command line gives it; nothing else of it is read.
    const char* programPath =
        (__argc > 0 && __argv != nullptr && __argv[0] != nullptr) ? __argv[0] : "";
    return RunProgram(programPath);
}
