// The entry of TORVA.EXE and the dialog procedures. The procedures only route window messages
// to the portable handlers; everything the program decides is decided there.

// windows.h first: the common-controls and shell headers build on it.
#include "platform/win32/win32_front.h"
#include "platform/win32/win32_picture.h"

#include <commctrl.h>

#include <cstdlib>

#include "app/batch.h"
#include "app/batch_form.h"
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
    PrepareDeviceList(window);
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
    if (wParam == HINT_TIMER_ID) {
        OnHintTimerExpired(window);
        return TRUE;
    }
    if (wParam != REPLY_TIMER_ID) return FALSE;
    // The wake timer is one shot; its handler arms it again for the next deadline.
    KillTimer(window, REPLY_TIMER_ID);
    OnWakeTimerExpired(window);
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

INT_PTR CALLBACK BatchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            PrepareCheckList(dialog);
            BatchDialogInit(dialog);
            // The rows are all in: from now on a check box's change is the user's.
            SetWindowLongPtrA(dialog, DWLP_USER, 1);
            return FALSE;  // the focus has been set
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == IDC_BATCH_LIST && header->code == NM_CUSTOMDRAW) {
                SetWindowLongPtrA(dialog, DWLP_MSGRESULT, DrawCheckListRow(lParam));
                return TRUE;
            }
            if (header->idFrom == IDC_BATCH_LIST && header->code == LVN_ITEMCHANGED) {
                // A change of the state image is a check box checked or cleared; the row's
                // selection and focus change it not.
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                if (GetWindowLongPtrA(dialog, DWLP_USER) != 0 && (change->uChanged & LVIF_STATE) &&
                    ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0)
                    UpdateBatchOkButton(dialog);
                return TRUE;
            }
            if (header->idFrom == IDC_BATCH_FIRST && header->code == IPN_FIELDCHANGED) {
                UpdateBatchOkButton(dialog);
                return TRUE;
            }
            return FALSE;
        }
        case WM_COMMAND:
            if (wParam == IDOK) {
                BatchDialogOk(dialog);
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                BatchDialogCancel(dialog);
                return TRUE;
            }
            if (wParam == IDC_BATCH_CHECK_ALL || wParam == IDC_BATCH_CHECK_NONE) {
                BatchDialogCheckAll(dialog, wParam == IDC_BATCH_CHECK_ALL);
                return TRUE;
            }
            // The address control passes on its fields' EN_CHANGE under its own identifier.
            if (HIWORD(wParam) == EN_CHANGE) UpdateBatchOkButton(dialog);
            return FALSE;
        default:
            return FALSE;
    }
}

namespace {

// The batch progress window is modeless: the loop that runs while it is open is the main
// window's, or a message box's, whose dialog manager sees only its own window's keys. The
// summary's Ctrl+C is meant for the whole window, not the field that has the focus. A hook on
// the messages this thread takes from its queue gives both windows their keys, whichever loop
// takes them, while either is open.
HWND batchProgress = nullptr;
HWND batchSummary = nullptr;
HHOOK batchKeyHook = nullptr;

bool IsWithin(HWND window, HWND target) {
    return window != nullptr && target != nullptr && (target == window || IsChild(window, target));
}

bool IsCopyKey(const MSG& message) {
    return message.message == WM_KEYDOWN && message.wParam == 'C' && GetKeyState(VK_CONTROL) < 0 &&
           GetKeyState(VK_MENU) >= 0;
}

LRESULT CALLBACK BatchKeyHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message >= WM_KEYFIRST &&
        message->message <= WM_KEYLAST) {
        if (IsWithin(batchSummary, message->hwnd) && IsCopyKey(*message)) {
            BatchSummaryCopy(batchSummary);
            message->message = WM_NULL;
        } else if (IsWithin(batchProgress, message->hwnd) &&
                   IsDialogMessageA(batchProgress, message)) {
            // Handled: the loop that took it dispatches nothing.
            message->message = WM_NULL;
        }
    }
    return CallNextHookEx(batchKeyHook, code, wParam, lParam);
}

void WatchBatchKeys() {
    if (batchKeyHook == nullptr)
        batchKeyHook =
            SetWindowsHookExA(WH_GETMESSAGE, BatchKeyHook, nullptr, GetCurrentThreadId());
}

void UnwatchBatchKeys() {
    if (batchProgress != nullptr || batchSummary != nullptr || batchKeyHook == nullptr) return;
    UnhookWindowsHookEx(batchKeyHook);
    batchKeyHook = nullptr;
}

}  // namespace

INT_PTR CALLBACK BatchProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            PlaceAtOwnersOrigin(window);
            batchProgress = window;
            WatchBatchKeys();
            // The focus on Stop, ready for Escape and Enter, not in the table before it.
            SetFocus(GetDlgItem(window, IDC_BATCH_STOP));
            return FALSE;
        case WM_COMMAND:
            // Escape is the dialog manager's IDCANCEL.
            if (wParam == IDC_BATCH_STOP || wParam == IDCANCEL) {
                BatchStopPressed(window);
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            if (batchProgress == window) batchProgress = nullptr;
            UnwatchBatchKeys();
            return FALSE;
        default:
            return FALSE;
    }
}

namespace {

// The rows' tips of the summary that is open.
const UiTable* summaryRows = nullptr;

// The tip of the summary's row under the pointer: its whole message.
void GiveRowTip(const NMHDR& header) {
    if (summaryRows == nullptr) return;
    if (header.code == LVN_GETINFOTIPA) {
        auto& tip = reinterpret_cast<NMLVGETINFOTIPA&>(const_cast<NMHDR&>(header));
        const auto row = static_cast<std::size_t>(tip.iItem);
        if (row < summaryRows->tips.size() && tip.pszText != nullptr && tip.cchTextMax > 0)
            lstrcpynA(tip.pszText, summaryRows->tips[row].c_str(), tip.cchTextMax);
    } else if (header.code == LVN_GETINFOTIPW) {
        auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(const_cast<NMHDR&>(header));
        const auto row = static_cast<std::size_t>(tip.iItem);
        if (row < summaryRows->tips.size() && tip.pszText != nullptr && tip.cchTextMax > 0) {
            tip.pszText[0] = L'\0';
            MultiByteToWideChar(CP_ACP, 0, summaryRows->tips[row].c_str(), -1, tip.pszText,
                                tip.cchTextMax);
            tip.pszText[tip.cchTextMax - 1] = L'\0';
        }
    }
}

}  // namespace

INT_PTR CALLBACK BatchSummaryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto& content = *reinterpret_cast<const SummaryContent*>(lParam);
            summaryRows = content.rows;
            FillSummaryTable(GetDlgItem(dialog, IDC_BATCH_SUMMARY), *content.rows);
            FillSummaryTable(GetDlgItem(dialog, IDC_BATCH_SKIPPED), *content.skipped);
            SetDlgItemTextA(dialog, IDC_BATCH_COUNTS, content.counts);
            SetDlgItemTextA(dialog, IDC_BATCH_DETAIL, "");
            EnableWindow(GetDlgItem(dialog, IDC_BATCH_RETRY), content.retry ? TRUE : FALSE);
            batchSummary = dialog;
            WatchBatchKeys();
            // In the table, no row selected: Enter and Escape close the window at once.
            SetFocus(GetDlgItem(dialog, IDC_BATCH_SUMMARY));
            return FALSE;
        }
        case WM_NOTIFY: {
            const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
            if (header.idFrom != IDC_BATCH_SUMMARY) return FALSE;
            if (header.code == LVN_ITEMCHANGED) {
                const auto& change = *reinterpret_cast<const NMLISTVIEW*>(lParam);
                if ((change.uChanged & LVIF_STATE) &&
                    ((change.uOldState ^ change.uNewState) & LVIS_SELECTED))
                    BatchSummarySelectionChanged(dialog);
            } else {
                GiveRowTip(header);
            }
            return FALSE;
        }
        case WM_COMMAND:
            if (wParam == IDC_BATCH_COPY) {
                BatchSummaryCopy(dialog);
                return TRUE;
            }
            if (wParam == IDC_BATCH_SAVE) {
                BatchSummarySave(dialog);
                return TRUE;
            }
            if (wParam == IDC_BATCH_RETRY) {
                BatchSummaryRetry(dialog);
                return TRUE;
            }
            // Escape is IDCANCEL; the multi-line field turns Enter into OK itself.
            if (wParam == IDOK || wParam == IDCANCEL) {
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            // The close box, and Escape in the multi-line field (which sends WM_CLOSE): with no
            // Cancel button the dialog manager would do nothing with it.
            EndDialog(dialog, IDOK);
            return TRUE;
        case WM_DESTROY:
            if (batchSummary == dialog) batchSummary = nullptr;
            summaryRows = nullptr;
            UnwatchBatchKeys();
            return FALSE;
        default:
            return FALSE;
    }
}

bool RaiseRunningInstance(const char* title) {
    HWND running = FindWindowA(nullptr, title);
    if (running == nullptr) return false;
    SetForegroundWindow(running);
    return true;
}

void RunMainWindow() {
    // The device list is created with the dialog, before WM_INITDIALOG: its class must be
    // registered by then, and version 6 of the common controls registers classes on request;
    // the batch's progress window's bar is of another class of theirs.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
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
