// The window side of the seam with USER32, COMCTL32, GDI and SHELL32.

// windows.h first: the common-controls and shell headers build on it.
#include "platform/win32/win32_front.h"
#include "platform/win32/win32_picture.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/device_row_index.h"
#include "platform/ui.h"
#include "platform/win32/shell_values.h"
#include "protocol/bootp_message.h"

static_assert(kMbOk == MB_OK && kMbYesNo == MB_YESNO && kMbIconError == MB_ICONERROR &&
              kMbIconWarning == MB_ICONWARNING && kMbDefButton2 == MB_DEFBUTTON2 &&
              kIdYes == IDYES);

namespace {

constexpr char kMessageCaption[] = "TORVA";

HWND DeviceList(WindowRef mainWindow) {
    return GetDlgItem(ToWindow(mainWindow), IDC_DEVICE_LIST);
}

int ListRowCount(HWND list) {
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

void ReadRowText(HWND list, int row, std::array<char, 80>& text) {
    text.fill('\0');
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    text.back() = '\0';
}

// The list's column-0 texts beside the control, for binary search.
ControlRowIndex rowIndex;

// The list view's rows as the index reads them.
struct ListRows {
    HWND list;

    const void* control() const { return list; }
    int count() const { return ListRowCount(list); }
    std::string text(int row) const {
        std::array<char, 80> text{};
        ReadRowText(list, row, text);
        return std::string(text.data());
    }
    bool shows(int row, const char* text) const {
        std::array<char, 80> shown{};
        ReadRowText(list, row, shown);
        return CompareRowTexts(shown.data(), text) == 0;
    }
};

bool IsOfClass(HWND control, const char* className) {
    std::array<char, 32> name{};
    GetClassNameA(control, name.data(), static_cast<int>(name.size()));
    return lstrcmpiA(name.data(), className) == 0;
}

bool IsAddressControl(HWND control) {
    return IsOfClass(control, WC_IPADDRESSA);
}

// The address control's text is its four fields as typed, joined by dots, a blank field read
// as 0 (empty when all are blank), the same on every version of the control: read from the
// field edits, left to right.
void ReadAddressControl(HWND control, char* buffer, int maxCount) {
    buffer[0] = '\0';
    if (SendMessageA(control, IPM_ISBLANK, 0, 0) != 0) return;
    std::array<HWND, 4> fields{};
    int count = 0;
    for (HWND child = GetWindow(control, GW_CHILD); child != nullptr && count < 4;
         child = GetWindow(child, GW_HWNDNEXT)) {
        fields[count++] = child;
    }
    auto leftOf = [](HWND field) {
        RECT place{};
        GetWindowRect(field, &place);
        return place.left;
    };
    std::sort(fields.begin(), fields.begin() + count,
              [&](HWND a, HWND b) { return leftOf(a) < leftOf(b); });
    std::array<char, 32> composed{};
    int length = 0;
    for (int i = 0; i < count; ++i) {
        std::array<char, 8> part{};
        GetWindowTextA(fields[i], part.data(), static_cast<int>(part.size()));
        if (part[0] == '\0') part[0] = '0';
        length += std::snprintf(composed.data() + length, composed.size() - length, "%s%s",
                                i > 0 ? "." : "", part.data());
    }
    lstrcpynA(buffer, composed.data(), maxCount);
}

}  // namespace

MessageAnswer ShowMessage(WindowRef owner, const char* text, MessageKind kind) {
    // A box that could not be shown (0) was not agreed to.
    return AnswerOfMessageBox(
        MessageBoxA(ToWindow(owner), text, kMessageCaption, MessageBoxStyle(kind)), kind);
}

int LoadUiString(int id, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    const int length =
        LoadStringA(g_instance, static_cast<UINT>(id), buffer, static_cast<int>(size));
    buffer[size - 1] = '\0';
    return length;
}

void EnableUiWindow(WindowRef window, bool enable) {
    EnableWindow(ToWindow(window), enable);
}
void RaiseUiWindow(WindowRef window) {
    BringWindowToTop(ToWindow(window));
}
void DestroyUiWindow(WindowRef window) {
    DestroyWindow(ToWindow(window));
}
void SetWindowTitle(WindowRef window, const char* title) {
    SetWindowTextA(ToWindow(window), title);
}

void SetProgramIcon(WindowRef mainWindow) {
    // The class icon of the dialog class, which every window of the program shares.
    HICON icon = LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_TORVA));
    SetClassLongPtrA(ToWindow(mainWindow), GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
}

void EnableControl(WindowRef window, int controlId, bool enable) {
    // The list's every notification asks for the buttons' state again: a button already in
    // that state is left alone, which saves a round trip to the window system each time.
    HWND control = GetDlgItem(ToWindow(window), controlId);
    if ((IsWindowEnabled(control) != FALSE) != enable) EnableWindow(control, enable);
}

void SetButtonDefaultStyle(WindowRef window, int controlId, bool isDefault) {
    SendDlgItemMessageA(ToWindow(window), controlId, BM_SETSTYLE,
                        isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void SetDefaultButtonId(WindowRef window, int controlId) {
    SendMessageA(ToWindow(window), DM_SETDEFID, static_cast<WPARAM>(controlId), 0);
}

void FocusControl(WindowRef window, int controlId) {
    SetFocus(GetDlgItem(ToWindow(window), controlId));
}

void ReadControlText(WindowRef window, int controlId, char* buffer, int maxCount) {
    if (maxCount <= 0) return;
    buffer[0] = '\0';
    HWND control = GetDlgItem(ToWindow(window), controlId);
    if (control != nullptr && IsAddressControl(control)) {
        ReadAddressControl(control, buffer, maxCount);
        return;
    }
    GetDlgItemTextA(ToWindow(window), controlId, buffer, maxCount);
    buffer[maxCount - 1] = '\0';
}

void WriteControlText(WindowRef window, int controlId, const char* text) {
    HWND control = GetDlgItem(ToWindow(window), controlId);
    std::uint8_t parts[4] = {};
    if (control != nullptr && IsAddressControl(control)) {
        // A text that is no address (a part over 255 among them) leaves the control blank.
        if (ParseAddress(text, parts)) {
            SendMessageA(control, IPM_SETADDRESS, 0,
                         MAKEIPADDRESS(parts[0], parts[1], parts[2], parts[3]));
        } else {
            SendMessageA(control, IPM_CLEARADDRESS, 0, 0);
        }
        return;
    }
    // A multi-line edit breaks its lines only at CR LF.
    if (control != nullptr && IsOfClass(control, "Edit") &&
        (GetWindowLongA(control, GWL_STYLE) & ES_MULTILINE) != 0) {
        SetDlgItemTextA(ToWindow(window), controlId, WithCrLf(text).c_str());
    } else {
        SetDlgItemTextA(ToWindow(window), controlId, text);
    }
    // A caller may block right after (the pauses after an offer): paint the new text now.
    if (control != nullptr) UpdateWindow(control);
}

int AverageCharWidth(WindowRef mainWindow) {
    HWND window = ToWindow(mainWindow);
    HDC context = GetDC(window);
    if (context == nullptr) return 0;
    TEXTMETRICA metrics{};
    GetTextMetricsA(context, &metrics);
    int width = metrics.tmAveCharWidth;
    // The system font is made for one DPI (16 pixels high at 96 DPI), not for the monitor the
    // window is on: above 96 DPI the same font at the window's DPI gives the width, so that the
    // columns grow as the dialog does and the addresses still fit.
    constexpr int kSystemFontHeightAt96 = 16;
    const int dpi = WindowDpi(window);
    LOGFONTA system{};
    if (dpi > 96 && GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system) != 0) {
        system.lfHeight = MulDiv(kSystemFontHeightAt96, dpi, 96);
        system.lfWidth = 0;
        HFONT scaled = CreateFontIndirectA(&system);
        if (scaled != nullptr) {
            HGDIOBJ previous = SelectObject(context, scaled);
            TEXTMETRICA scaledMetrics{};
            if (GetTextMetricsA(context, &scaledMetrics))
                width = std::max(width, static_cast<int>(scaledMetrics.tmAveCharWidth));
            SelectObject(context, previous);
            DeleteObject(scaled);
        }
    }
    ReleaseDC(window, context);
    return width;
}

namespace {

void InsertColumn(HWND list, int column, int widthPixels, const char* heading) {
    std::array<char, 40> text{};
    lstrcpynA(text.data(), heading, static_cast<int>(text.size()));
    LVCOLUMNA entry{};
    entry.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    entry.fmt = LVCFMT_LEFT;
    entry.cx = widthPixels;
    entry.pszText = text.data();
    entry.iSubItem = column;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&entry));
}

// The vertical scroll bar's width at the list's DPI (GetSystemMetricsForDpi exists from
// Windows 10 1607 on; before it, the system DPI is the list's).
int VerticalScrollBarWidth(HWND list) {
    using MetricsForDpi = int(WINAPI*)(int, UINT);
    static const auto metricsForDpi = reinterpret_cast<MetricsForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "GetSystemMetricsForDpi")));
    if (metricsForDpi != nullptr)
        return metricsForDpi(SM_CXVSCROLL, static_cast<UINT>(WindowDpi(list)));
    return GetSystemMetrics(SM_CXVSCROLL);
}

int ColumnWidth(HWND list, int column) {
    return static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

// The list's last column takes the width the others leave: the inside of the list, less the
// vertical scroll bar once there are more rows than it shows. The other columns keep their
// widths, and no horizontal scroll bar appears, at any DPI and in either language. Whether the
// rows need the bar is worked out from the rows, not read from the bar, which the list shows
// only when it draws again (the redraw may be held off after an insert).
void FitLastColumn(HWND list) {
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    const int columns =
        header != nullptr ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    if (columns < 2) return;
    // Twice: a horizontal scroll bar still shown takes a row off the page the first time.
    for (int pass = 0; pass < 2; ++pass) {
        RECT client{};
        if (!GetClientRect(list, &client)) return;
        const bool barShown = (GetWindowLongPtrA(list, GWL_STYLE) & WS_VSCROLL) != 0;
        const int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
        const bool barNeeded = ListRowCount(list) > perPage;
        int width = client.right - client.left;
        if (barShown != barNeeded)
            width += barShown ? VerticalScrollBarWidth(list) : -VerticalScrollBarWidth(list);
        for (int column = 0; column < columns - 1; ++column) width -= ColumnWidth(list, column);
        const int rest = std::max(0, width);
        if (ColumnWidth(list, columns - 1) == rest) return;
        SendMessageA(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(columns - 1),
                     MAKELPARAM(rest, 0));
    }
}

}  // namespace

void InsertListColumn(WindowRef mainWindow, int column, int widthPixels, const char* heading) {
    HWND list = DeviceList(mainWindow);
    InsertColumn(list, column, widthPixels, heading);
    FitLastColumn(list);
}

void PostCommand(WindowRef mainWindow, int command) {
    PostMessageA(ToWindow(mainWindow), WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void PostQuit(int exitCode) {
    PostQuitMessage(exitCode);
}
void EndMainWindow(WindowRef mainWindow, int result) {
    EndDialog(ToWindow(mainWindow), result);
}

bool PrepareControls() {
    // The IP-address control of the setup form is one of the common controls' internet classes.
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_INTERNET_CLASSES;
    return InitCommonControlsEx(&classes) == TRUE;
}

int FindDeviceRow(WindowRef mainWindow, const char* macText) {
    return FindControlRow(rowIndex, ListRows{DeviceList(mainWindow)}, macText);
}

namespace {

bool listRedrawHeld = false;

// An insert into a list that scrolls redraws its scroll bar and moves the rows below the new
// one on the screen there and then: under Wine some 5 ms a row, whatever the list's length. Held
// off, a burst of new devices is drawn once. Without a timer the rows are drawn as they come.
void HoldListRedraw(HWND mainWindow, HWND list) {
    if (listRedrawHeld) return;
    if (SetTimer(mainWindow, kListRedrawTimerId, kListRedrawDelayMs, nullptr) == 0) return;
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    listRedrawHeld = true;
}

}  // namespace

void PrepareDeviceList(HWND mainWindow) {
    HWND list = GetDlgItem(mainWindow, IDC_DEVICE_LIST);
    const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    if (style & LVS_SORTASCENDING) SetWindowLongPtrA(list, GWL_STYLE, style & ~LVS_SORTASCENDING);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

void ResumeListRedraw(HWND mainWindow) {
    KillTimer(mainWindow, kListRedrawTimerId);
    if (!listRedrawHeld) return;
    listRedrawHeld = false;
    HWND list = GetDlgItem(mainWindow, IDC_DEVICE_LIST);
    // Fitted while the list does not draw: the new width is drawn with the rows.
    FitLastColumn(list);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

int InsertDeviceRow(WindowRef mainWindow, const char* macText) {
    HWND list = DeviceList(mainWindow);
    std::array<char, 80> text{};
    lstrcpynA(text.data(), macText, static_cast<int>(text.size()));
    return InsertControlRow(rowIndex, ListRows{list}, text.data(), [&](int sorted) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = sorted;
        item.iSubItem = 0;
        item.pszText = text.data();
        HoldListRedraw(ToWindow(mainWindow), list);
        const int inserted = static_cast<int>(
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        // The row that brings the vertical scroll bar narrows the address column: once the
        // burst has been drawn (ResumeListRedraw), or now when the redraw could not be held.
        if (inserted >= 0 && !listRedrawHeld) FitLastColumn(list);
        return inserted;
    });
}

void SetDeviceRowAddress(WindowRef mainWindow, int row, const char* addressText) {
    std::array<char, 80> text{};
    lstrcpynA(text.data(), addressText, static_cast<int>(text.size()));
    LVITEMA item{};
    item.iSubItem = 1;
    item.pszText = text.data();
    SendMessageA(DeviceList(mainWindow), LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

int FocusedDeviceRow(WindowRef mainWindow) {
    return static_cast<int>(SendMessageA(DeviceList(mainWindow), LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void ReadDeviceCell(WindowRef mainWindow, int row, int column, char* buffer, std::size_t size) {
    if (size == 0) return;
    std::memset(buffer, 0, size);
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(size);
    SendMessageA(DeviceList(mainWindow), LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    buffer[size - 1] = '\0';
}

bool ArmWakeTimer(WindowRef mainWindow, unsigned milliseconds) {
    // The same timer set again starts afresh. A USER timer waits at least USER_TIMER_MINIMUM
    // (10 ms), also for 0, and its WM_TIMER comes only once no other message waits: as soon as
    // the events already waiting have been handled.
    const UINT delay = std::min<unsigned>(milliseconds, USER_TIMER_MAXIMUM);
    return SetTimer(ToWindow(mainWindow), REPLY_TIMER_ID, delay, nullptr) != 0;
}

void KillWakeTimer(WindowRef mainWindow) {
    KillTimer(ToWindow(mainWindow), REPLY_TIMER_ID);
}

void ServeEventsUntil(const std::function<bool()>& done) {
    // A modal box's loop: the keys of the active dialog go to its dialog manager (the batch's
    // progress window has its keys from the hook, whichever loop takes them).
    constexpr DWORD kAskEveryMs = 20;
    while (!done()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, kAskEveryMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The quit is the main window's loop's: it is given back, and the wait ends.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            HWND active = GetActiveWindow();
            if (active == nullptr || !IsDialogMessageA(active, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (done()) return;
        }
    }
}

bool ArmHintTimer(WindowRef mainWindow) {
    return SetTimer(ToWindow(mainWindow), HINT_TIMER_ID, HINT_TIMER_MS, nullptr) != 0;
}

void KillHintTimer(WindowRef mainWindow) {
    KillTimer(ToWindow(mainWindow), HINT_TIMER_ID);
}

int RunSetupDialog(WindowRef mainWindow) {
    return static_cast<int>(DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_SETUP),
                                            ToWindow(mainWindow), SetupDialogProc, 0));
}

void EndSetupDialog(WindowRef dialog, int result) {
    EndDialog(ToWindow(dialog), result);
}

WindowRef OpenProgressWindow(WindowRef owner, ProgressKind kind) {
    HWND window = CreateDialogParamA(
        g_instance, MAKEINTRESOURCEA(IDD_PROGRESS), ToWindow(owner),
        kind == ProgressKind::Preparing ? PreparingWindowProc : ProbingWindowProc, 0);
    if (window == nullptr) return nullptr;
    // Painted at once: the probe blocks this thread right after opening it.
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return window;
}

// --- The batch ---

namespace {

HWND CheckList(WindowRef dialog, int controlId) {
    return GetDlgItem(ToWindow(dialog), controlId);
}

}  // namespace

std::string WithCrLf(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return out;
}

void PrepareCheckList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_BATCH_LIST);
    const LPARAM extended = LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT;
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(extended), extended);
    const int averageWidth = AverageCharWidth(dialog);
    std::array<char, 40> heading{};
    LoadUiString(IDS_MAC_HEADING, heading.data(), heading.size());
    InsertColumn(list, 0, kMacColumnChars * averageWidth, heading.data());
    heading.fill('\0');
    LoadUiString(IDS_ADDRESS_HEADING, heading.data(), heading.size());
    InsertColumn(list, 1, kAddressColumnChars * averageWidth, heading.data());
    FitLastColumn(list);
}

int RunBatchDialog(WindowRef mainWindow) {
    return static_cast<int>(DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_BATCH),
                                            ToWindow(mainWindow), BatchDialogProc, 0));
}

void EndBatchDialog(WindowRef dialog, int result) {
    EndDialog(ToWindow(dialog), result);
}

void AddCheckListRow(WindowRef dialog, int controlId, const char* mac, const char* address,
                     bool checked, bool greyed) {
    HWND list = CheckList(dialog, controlId);
    std::array<char, 80> text{};
    lstrcpynA(text.data(), mac, static_cast<int>(text.size()));
    LVITEMA item{};
    // The row's value says whether it is greyed, for its drawing (DrawCheckListRow).
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = ListRowCount(list);
    item.pszText = text.data();
    item.lParam = greyed ? 1 : 0;
    const int row =
        static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) return;
    std::array<char, 160> cellText{};
    lstrcpynA(cellText.data(), address, static_cast<int>(cellText.size()));
    LVITEMA cell{};
    cell.iSubItem = 1;
    cell.pszText = cellText.data();
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
    SetCheckListRowChecked(dialog, controlId, row, checked);
    // The address column takes what the MAC column leaves, the scroll bar's share once the rows
    // need it.
    FitLastColumn(list);
}

bool IsCheckListRowChecked(WindowRef dialog, int controlId, int row) {
    const LRESULT state = SendMessageA(CheckList(dialog, controlId), LVM_GETITEMSTATE,
                                       static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK);
    return ((static_cast<UINT>(state) & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void SetCheckListRowChecked(WindowRef dialog, int controlId, int row, bool checked) {
    // The check box is the row's state image: 1 unchecked, 2 checked.
    LVITEMA state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageA(CheckList(dialog, controlId), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
}

LRESULT DrawCheckListRow(LPARAM lParam) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // A selected row keeps the selection's colours, which say more than the grey.
        const bool selected = (draw->nmcd.uItemState & CDIS_SELECTED) != 0;
        if (draw->nmcd.lItemlParam != 0 && !selected) draw->clrText = GetSysColor(COLOR_GRAYTEXT);
    }
    return CDRF_DODEFAULT;
}

namespace {

// The live table's columns: each as wide as its heading or its widest text, with room beside
// it; the last reaches the table's right edge, less the vertical scroll bar once the rows need
// it. Wider texts scroll sideways.
void FitLiveColumns(HWND table) {
    HWND header = reinterpret_cast<HWND>(SendMessageA(table, LVM_GETHEADER, 0, 0));
    const int columns =
        header != nullptr ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    if (columns == 0) return;
    const int rows = ListRowCount(table);
    const auto textWidth = [table](const char* text) {
        return static_cast<int>(
            SendMessageA(table, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text)));
    };
    const int room = 2 * AverageCharWidth(table) + 12;
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    int used = 0;
    for (int column = 0; column < columns; ++column) {
        std::array<char, 128> text{};
        HDITEMA heading{};
        heading.mask = HDI_TEXT;
        heading.pszText = text.data();
        heading.cchTextMax = static_cast<int>(text.size());
        SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&heading));
        text.back() = '\0';
        int widest = textWidth(text.data());
        for (int row = 0; row < rows; ++row) {
            text.fill('\0');
            LVITEMA cell{};
            cell.iSubItem = column;
            cell.pszText = text.data();
            cell.cchTextMax = static_cast<int>(text.size());
            SendMessageA(table, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&cell));
            text.back() = '\0';
            widest = std::max(widest, textWidth(text.data()));
        }
        widths[static_cast<std::size_t>(column)] = widest + room;
        used += widest + room;
    }
    RECT client{};
    GetClientRect(table, &client);
    int inside = client.right - client.left;
    const bool barShown = (GetWindowLongPtrA(table, GWL_STYLE) & WS_VSCROLL) != 0;
    const bool barNeeded = rows > static_cast<int>(SendMessageA(table, LVM_GETCOUNTPERPAGE, 0, 0));
    if (barShown != barNeeded)
        inside += barShown ? VerticalScrollBarWidth(table) : -VerticalScrollBarWidth(table);
    widths.back() = std::max(widths.back(), inside - (used - widths.back()));
    for (int column = 0; column < columns; ++column) {
        const int width = widths[static_cast<std::size_t>(column)];
        if (ColumnWidth(table, column) != width)
            SendMessageA(table, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                         MAKELPARAM(width, 0));
    }
}

// Where this window last scrolled the live table to (its top row), kept in the window: a
// different top row is the user's doing.
void NotePlacedTopRow(HWND window, HWND table) {
    SetWindowLongPtrA(window, DWLP_USER, SendMessageA(table, LVM_GETTOPINDEX, 0, 0));
}

}  // namespace

WindowRef OpenBatchProgressWindow(WindowRef owner, const std::vector<std::string>& headings,
                                  int rows) {
    HWND window = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(IDD_BATCH_PROGRESS),
                                     ToWindow(owner), BatchProgressProc, 0);
    if (window == nullptr) return nullptr;
    HWND table = GetDlgItem(window, IDC_BATCH_LIVE);
    const LPARAM extended = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP;
    SendMessageA(table, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(extended), extended);
    for (std::size_t column = 0; column < headings.size(); ++column)
        InsertColumn(table, static_cast<int>(column), 0, headings[column].c_str());
    for (int row = 0; row < rows; ++row) {
        std::array<char, 1> empty{};
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = empty.data();
        SendMessageA(table, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    FitLiveColumns(table);
    NotePlacedTopRow(window, table);
    SendDlgItemMessageA(window, IDC_BATCH_BAR, PBM_SETRANGE32, 0, std::max(rows, 1));
    SendDlgItemMessageA(window, IDC_BATCH_BAR, PBM_SETPOS, 0, 0);
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return window;
}

void SetLiveTableRow(WindowRef window, int row, const std::vector<std::string>& cells) {
    HWND table = GetDlgItem(ToWindow(window), IDC_BATCH_LIVE);
    if (table == nullptr || row < 0 || row >= ListRowCount(table)) return;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        std::vector<char> text(cells[column].begin(), cells[column].end());
        text.push_back('\0');
        LVITEMA cell{};
        cell.iSubItem = static_cast<int>(column);
        cell.pszText = text.data();
        SendMessageA(table, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&cell));
    }
    FitLiveColumns(table);
    // The user who scrolled the table is reading a row of it: it stays where it is.
    if (SendMessageA(table, LVM_GETTOPINDEX, 0, 0) ==
        GetWindowLongPtrA(ToWindow(window), DWLP_USER)) {
        SendMessageA(table, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        NotePlacedTopRow(ToWindow(window), table);
    }
    UpdateWindow(table);
}

void SetProgressBar(WindowRef window, int done) {
    // The control keeps the position within its range itself.
    HWND bar = GetDlgItem(ToWindow(window), IDC_BATCH_BAR);
    SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
    UpdateWindow(bar);
}

void FillSummaryTable(HWND table, const UiTable& content) {
    const LPARAM extended = LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_LABELTIP;
    SendMessageA(table, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(extended), extended);
    const int columns = static_cast<int>(content.headings.size());
    for (int column = 0; column < columns; ++column)
        InsertColumn(table, column, 0, content.headings[static_cast<std::size_t>(column)].c_str());
    for (std::size_t row = 0; row < content.cells.size(); ++row) {
        const std::vector<std::string>& cells = content.cells[row];
        for (std::size_t column = 0; column < cells.size(); ++column) {
            std::vector<char> text(cells[column].begin(), cells[column].end());
            text.push_back('\0');
            LVITEMA item{};
            item.iItem = static_cast<int>(row);
            item.iSubItem = static_cast<int>(column);
            item.pszText = text.data();
            if (column == 0) {
                item.mask = LVIF_TEXT;
                SendMessageA(table, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
            } else {
                SendMessageA(table, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
            }
        }
    }
    // Each column as wide as its widest text, its heading's too, with room beside it; the last
    // takes what is left of the width. Where the room would push the columns past the width,
    // the columns share what is left beside their texts, down to a margin that still keeps the
    // text clear of the next column.
    const auto textWidth = [table](const std::string& text) {
        return static_cast<int>(
            SendMessageA(table, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text.c_str())));
    };
    std::vector<int> widest(static_cast<std::size_t>(columns), 0);
    int texts = 0;
    for (int column = 0; column < columns; ++column) {
        const auto index = static_cast<std::size_t>(column);
        widest[index] = textWidth(content.headings[index]);
        for (const std::vector<std::string>& cells : content.cells)
            if (index < cells.size())
                widest[index] = std::max(widest[index], textWidth(cells[index]));
        texts += widest[index];
    }
    RECT client{};
    GetClientRect(table, &client);
    constexpr int kLeastRoom = 16;
    int room = 2 * AverageCharWidth(table) + 12;
    if (columns > 0 && texts + columns * room > client.right)
        room = std::max(kLeastRoom, (static_cast<int>(client.right) - texts) / columns);
    int used = 0;
    for (int column = 0; column < columns; ++column) {
        int width = widest[static_cast<std::size_t>(column)] + room;
        if (column == columns - 1) width = std::max(width, static_cast<int>(client.right) - used);
        SendMessageA(table, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
        used += width;
    }
}

void ShowBatchSummary(WindowRef owner, const UiTable& rows, const UiTable& skipped,
                      const char* counts, bool retry) {
    const SummaryContent content{&rows, &skipped, counts, retry};
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_BATCH_SUMMARY), ToWindow(owner),
                    BatchSummaryProc, reinterpret_cast<LPARAM>(&content));
}

void CloseBatchSummary(WindowRef summary) {
    EndDialog(ToWindow(summary), IDOK);
}

std::vector<int> SelectedTableRows(WindowRef window, int controlId) {
    std::vector<int> rows;
    HWND table = GetDlgItem(ToWindow(window), controlId);
    if (table == nullptr) return rows;
    int row = -1;
    while ((row = static_cast<int>(SendMessageA(table, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                                LVNI_SELECTED))) >= 0)
        rows.push_back(row);
    return rows;
}

bool AskSavePath(WindowRef owner, const char* suggestedName, char* path, std::size_t size) {
    if (size == 0) return false;
    std::array<char, 80> title{};
    LoadUiString(IDS_SUMMARY_SAVE_TITLE, title.data(), title.size());
    // The filter: its name and its pattern, each ending in a zero byte, and one more at the end.
    std::array<char, 80> files{};
    LoadUiString(IDS_SUMMARY_CSV_FILES, files.data(), files.size());
    std::string filter = std::string(files.data()) + " (*.csv)";
    filter.push_back('\0');
    filter += "*.csv";
    filter.push_back('\0');
    filter.push_back('\0');
    std::vector<char> chosen(std::max<std::size_t>(size, MAX_PATH), '\0');
    lstrcpynA(chosen.data(), suggestedName, static_cast<int>(chosen.size()));
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ToWindow(owner);
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrTitle = title.data();
    dialog.lpstrDefExt = "csv";
    dialog.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameA(&dialog)) return false;
    if (lstrlenA(chosen.data()) >= static_cast<int>(size)) return false;
    lstrcpynA(path, chosen.data(), static_cast<int>(size));
    return true;
}

std::string TextAsUtf8(const std::string& text) {
    if (text.empty()) return text;
    const int count = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), count, nullptr, 0);
    if (wide <= 0) return text;
    std::wstring middle(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), count, middle.data(), wide);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, middle.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return text;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, middle.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}

bool CopyTextToClipboard(const char* text) {
    const std::string lines = WithCrLf(text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, lines.size() + 1);
    if (block == nullptr) return false;
    void* bytes = GlobalLock(block);
    if (bytes == nullptr) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(bytes, lines.c_str(), lines.size() + 1);
    GlobalUnlock(block);
    // Another program may hold the clipboard for a moment (a clipboard viewer reading it).
    bool open = false;
    for (int attempt = 0; attempt < 10 && !open; ++attempt) {
        open = OpenClipboard(nullptr) != FALSE;
        if (!open) Sleep(20);
    }
    if (!open) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    // Once placed, the block is the clipboard's.
    const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(block);
    return placed;
}

bool OpenWebAddress(const char* url, WebOpenFailure* failure) {
    HINSTANCE result = ShellExecuteA(nullptr, "open", url, nullptr, "", SW_SHOW);
    // A value above 32 is success; 32 or less is the failure code.
    const int value = static_cast<int>(reinterpret_cast<INT_PTR>(result));
    if (value > 32) return true;
    *failure = FailureOfShellResult(value);
    return false;
}
