// The Win32 front end's wake timer, its wait that serves the events (ServeEventsUntil) and the
// batch's live window, checked under Wine inside TORVA_LIVE_CHECK.EXE: the program's own code,
// entry and window procedures included, plus this check, which a thread timer starts once the
// main window is up. Binds port 67 as the program does: run it inside the test network.
//
// Writes torva_live_check.txt in the working directory, a line per check ("pass NAME" or
// "fail NAME: WHY"), then "ready X Y W H" (the live window's place on the screen) and waits up
// to 60 s for a file live_shot_done beside it (the screenshot taken), serving the events
// meanwhile; then the quit's check and "end". The program ends through the quit.

// windows.h first: the common-controls header builds on it.
#include "platform/win32/win32_front.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::FILE* out = nullptr;
int failures = 0;

void Check(bool ok, const std::string& name, const std::string& why = "") {
    if (!ok) ++failures;
    std::fprintf(out, ok ? "pass %s\n" : "fail %s: %s\n", name.c_str(), why.c_str());
    std::fflush(out);
}

BOOL CALLBACK TakeMainWindow(HWND window, LPARAM found) {
    if (GetDlgItem(window, IDC_DEVICE_LIST) == nullptr) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND MainWindowOfThisThread() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeMainWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The wake timer's expiries, seen as the loops take them from the queue.
HWND watchedMain = nullptr;
int wakeExpiries = 0;
HHOOK expiryHook = nullptr;

LRESULT CALLBACK CountExpiries(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_TIMER &&
        message->hwnd == watchedMain && message->wParam == REPLY_TIMER_ID)
        ++wakeExpiries;
    return CallNextHookEx(expiryHook, code, wParam, lParam);
}

// Serves the events for `ms` milliseconds, or until `until` holds; the time waited.
DWORD ServeFor(
    DWORD ms, const std::function<bool()>& until = [] { return false; }) {
    const DWORD start = GetTickCount();
    ServeEventsUntil([&] { return until() || GetTickCount() - start >= ms; });
    return GetTickCount() - start;
}

std::string Text(int id) {
    char text[256] = {};
    LoadUiString(id, text, sizeof text);
    return text;
}

void CheckWakeTimer(HWND mainWindow) {
    watchedMain = mainWindow;
    expiryHook = SetWindowsHookExA(WH_GETMESSAGE, CountExpiries, nullptr, GetCurrentThreadId());
    Check(expiryHook != nullptr, "the expiries can be watched");
    // Armed again, the timer takes the new moment: the earlier, later one never comes.
    Check(ArmWakeTimer(mainWindow, 500) && ArmWakeTimer(mainWindow, 30), "the wake timer is armed");
    const DWORD first = ServeFor(3000, [] { return wakeExpiries >= 1; });
    Check(wakeExpiries == 1 && first >= 20 && first < 450,
          "armed again for 30 ms, the timer expires once, after about 30 ms",
          std::to_string(wakeExpiries) + " after " + std::to_string(first) + " ms");
    ServeFor(800);
    Check(wakeExpiries == 1, "one shot: it does not expire again, nor at the earlier moment",
          std::to_string(wakeExpiries));
    const DWORD atOnce =
        (ArmWakeTimer(mainWindow, 0), ServeFor(3000, [] { return wakeExpiries >= 2; }));
    Check(wakeExpiries == 2 && atOnce < 400, "armed for 0 ms, it expires at once",
          std::to_string(wakeExpiries) + " after " + std::to_string(atOnce) + " ms");
    ArmWakeTimer(mainWindow, 50);
    KillWakeTimer(mainWindow);
    ServeFor(400);
    Check(wakeExpiries == 2, "killed, it stays quiet", std::to_string(wakeExpiries));
    // A wait that only the clock ends.
    const DWORD waited = ServeFor(120);
    Check(waited >= 110 && waited < 600, "ServeEventsUntil ends when its condition holds",
          std::to_string(waited) + " ms");
    UnhookWindowsHookEx(expiryHook);
}

// The pixels of a screen area that differ from its most frequent colour.
int InkPixels(const std::vector<COLORREF>& pixels) {
    std::map<COLORREF, int> counts;
    for (COLORREF pixel : pixels) ++counts[pixel];
    int most = 0;
    for (const auto& entry : counts) most = std::max(most, entry.second);
    return static_cast<int>(pixels.size()) - most;
}

// A control's area as it is on the screen, `inner` of its client area.
std::vector<COLORREF> ScreenPixels(HWND control, RECT inner) {
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&inner), 2);
    const int width = inner.right - inner.left, height = inner.bottom - inner.top;
    std::vector<COLORREF> pixels;
    if (width <= 0 || height <= 0) return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, inner.left, inner.top, SRCCOPY);
        GdiFlush();
        const auto* words = static_cast<const DWORD*>(bits);
        pixels.assign(words, words + static_cast<std::size_t>(width) * height);
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

std::string Cell(HWND table, int row, int column) {
    char text[256] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(table, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    return text;
}

// Scrolls a list to its top as the user does with the scroll bar's arrow, a line at a time
// (Wine's list does nothing with SB_TOP).
void ScrollToTop(HWND table) {
    for (int line = 0; line < 100 && SendMessageA(table, LVM_GETTOPINDEX, 0, 0) > 0; ++line)
        SendMessageA(table, WM_VSCROLL, SB_LINEUP, 0);
}

std::vector<std::string> SampleRow(int row) {
    char failed[256] = {};
    std::snprintf(failed, sizeof failed, Text(IDS_LIVE_FAILED).c_str(),
                  Text(IDS_SUMMARY_REFUSED).c_str());
    char noAnswer[256] = {};
    std::snprintf(noAnswer, sizeof noAnswer, Text(IDS_LIVE_FAILED).c_str(),
                  Text(IDS_SUMMARY_NO_ANSWER).c_str());
    const std::string states[] = {
        Text(IDS_LIVE_SET_UP),     Text(IDS_LIVE_SET_UP),  failed,
        Text(IDS_LIVE_CONFIRMING), Text(IDS_LIVE_OFFERED), Text(IDS_LIVE_AWAITING),
        Text(IDS_LIVE_CHECKING),   Text(IDS_LIVE_WAITING), Text(IDS_LIVE_WAITING),
        Text(IDS_LIVE_WAITING),    Text(IDS_LIVE_WAITING), noAnswer};
    char mac[32];
    std::snprintf(mac, sizeof mac, "00-0A-1B-00-00-%02X", row + 1);
    return {mac, "10.77.0." + std::to_string(20 + row), states[row % 12]};
}

// A static's text fits it, wrapped as the static wraps it.
bool TextFits(HWND label) {
    char text[512] = {};
    GetWindowTextA(label, text, sizeof text);
    RECT client{};
    GetClientRect(label, &client);
    RECT needed = client;
    HDC context = GetDC(label);
    HGDIOBJ previous =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
    DrawTextA(context, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    SelectObject(context, previous);
    ReleaseDC(label, context);
    return needed.bottom <= client.bottom && needed.right - needed.left <= client.right;
}

constexpr int kRows = 12;

HWND CheckLiveWindow(HWND mainWindow) {
    const std::vector<std::string> headings = {Text(IDS_MAC_HEADING), Text(IDS_SUMMARY_NEW),
                                               Text(IDS_LIVE_STATE_HEADING)};
    HWND window = ToWindow(OpenBatchProgressWindow(mainWindow, headings, kRows));
    Check(window != nullptr && IsWindowVisible(window), "the live window opens, visible");
    if (window == nullptr) return nullptr;
    HWND table = GetDlgItem(window, IDC_BATCH_LIVE);
    HWND bar = GetDlgItem(window, IDC_BATCH_BAR);
    HWND stop = GetDlgItem(window, IDC_BATCH_STOP);
    RECT place{};
    GetWindowRect(window, &place);
    POINT origin{0, 0};
    ClientToScreen(mainWindow, &origin);
    Check(place.left == origin.x && place.top == origin.y,
          "it stands at 0,0 of the main window's client area");
    Check(GetFocus() == stop, "the focus is on Stop");
    char className[64] = {};
    GetClassNameA(bar, className, sizeof className);
    Check(lstrcmpiA(className, PROGRESS_CLASSA) == 0, "the bar is a progress control", className);
    HWND header = reinterpret_cast<HWND>(SendMessageA(table, LVM_GETHEADER, 0, 0));
    Check(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) == 3, "the table has three columns");
    Check(SendMessageA(table, LVM_GETITEMCOUNT, 0, 0) == kRows, "the table has a row per camera");
    PBRANGE range{};
    SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    Check(range.iLow == 0 && range.iHigh == kRows && SendMessageA(bar, PBM_GETPOS, 0, 0) == 0,
          "the bar goes from 0 to the rows, at 0");
    const int perPage = static_cast<int>(SendMessageA(table, LVM_GETCOUNTPERPAGE, 0, 0));
    // Wine draws the list's rows lower than Windows does: twelve fit there.
    Check(perPage >= 9 && perPage <= 13, "about ten rows in view", std::to_string(perPage));

    // The columns reach the table's right edge from the start.
    RECT inside{};
    GetClientRect(table, &inside);
    int columnsWidth = 0;
    for (int column = 0; column < 3; ++column)
        columnsWidth += static_cast<int>(SendMessageA(table, LVM_GETCOLUMNWIDTH, column, 0));
    Check(columnsWidth == inside.right, "the columns reach the table's right edge",
          std::to_string(columnsWidth) + " of " + std::to_string(inside.right));
    RECT firstRow{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(table, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&firstRow));
    RECT client{};
    GetClientRect(table, &client);
    firstRow.right = std::min(firstRow.right, client.right);
    const int emptyInk = InkPixels(ScreenPixels(table, firstRow));
    RECT barInside{};
    GetClientRect(bar, &barInside);
    const std::vector<COLORREF> emptyBar = ScreenPixels(bar, barInside);

    for (int row = 0; row < kRows; ++row) SetLiveTableRow(window, row, SampleRow(row));
    bool same = true;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < 3; ++column)
            same = same && Cell(table, row, column) == SampleRow(row)[column];
    Check(same, "every row holds its cells, in its place");
    // Each text fits its column with room beside it, and no scroll bar sideways.
    bool fits = (GetWindowLongA(table, GWL_STYLE) & WS_HSCROLL) == 0;
    std::string widths;
    for (int column = 0; column < 3; ++column) {
        const int width = static_cast<int>(SendMessageA(table, LVM_GETCOLUMNWIDTH, column, 0));
        int widest = static_cast<int>(SendMessageA(
            table, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(headings[column].c_str())));
        for (int row = 0; row < kRows; ++row) {
            const std::string text = Cell(table, row, column);
            widest = std::max(
                widest, static_cast<int>(SendMessageA(table, LVM_GETSTRINGWIDTHA, 0,
                                                      reinterpret_cast<LPARAM>(text.c_str()))));
        }
        fits = fits && widest + 12 <= width;
        widths += " " + std::to_string(width) + "/" + std::to_string(widest);
    }
    Check(fits, "each text fits its column", widths);
    SetLiveTableRow(window, -1, {"x", "y", "z"});
    SetLiveTableRow(window, kRows, {"x", "y", "z"});
    Check(SendMessageA(table, LVM_GETITEMCOUNT, 0, 0) == kRows,
          "rows outside the table are ignored");

    // The first row in view again, as the user scrolls back to it.
    ScrollToTop(table);
    UpdateWindow(table);
    SetLiveTableRow(window, 0, SampleRow(0));
    const int filledInk = InkPixels(ScreenPixels(table, firstRow));
    Check(emptyInk == 0 && filledInk > 40, "the first row's texts are drawn",
          std::to_string(emptyInk) + " then " + std::to_string(filledInk) + " pixels");

    SetProgressBar(window, kRows / 2);
    Check(SendMessageA(bar, PBM_GETPOS, 0, 0) == kRows / 2, "the bar moves");
    const std::vector<COLORREF> halfBar = ScreenPixels(bar, barInside);
    const int barWidth = barInside.right, barMiddle = barInside.bottom / 2;
    const auto differs = [&](int from, int to) {
        int count = 0;
        for (int x = from; x < to; ++x) {
            const std::size_t at = static_cast<std::size_t>(barMiddle) * barWidth + x;
            if (at < halfBar.size() && at < emptyBar.size()) count += halfBar[at] != emptyBar[at];
        }
        return count;
    };
    Check(differs(barWidth / 8, barWidth * 3 / 8) > barWidth / 8 &&
              differs(barWidth * 5 / 8, barWidth * 7 / 8) == 0,
          "half-way, the bar's left part is drawn and its right part is as it was");
    SetProgressBar(window, kRows + 5);
    Check(SendMessageA(bar, PBM_GETPOS, 0, 0) == kRows, "beyond its end, the bar stops at it");
    SetProgressBar(window, kRows / 2);

    char counts[256] = {};
    std::snprintf(counts, sizeof counts, Text(IDS_LIVE_COUNTS).c_str(), 2, 2, 8, 0, 42);
    WriteControlText(window, IDC_BATCH_CAMERA, counts);
    char stopping[256] = {};
    std::snprintf(stopping, sizeof stopping, Text(IDS_LIVE_STOPPING).c_str(), 2);
    WriteControlText(window, IDC_PROGRESS_LABEL, stopping);
    Check(TextFits(GetDlgItem(window, IDC_BATCH_CAMERA)), "the counts line fits", counts);
    Check(TextFits(GetDlgItem(window, IDC_PROGRESS_LABEL)), "the status line fits", stopping);
    return window;
}

// More rows than the table shows: each row set is scrolled into view, until the user scrolls.
void CheckScrolling(HWND mainWindow) {
    constexpr int kMany = 24;
    HWND window = ToWindow(OpenBatchProgressWindow(
        mainWindow, {Text(IDS_MAC_HEADING), Text(IDS_SUMMARY_NEW), Text(IDS_LIVE_STATE_HEADING)},
        kMany));
    if (window == nullptr) return Check(false, "a live window of 24 rows opens");
    HWND table = GetDlgItem(window, IDC_BATCH_LIVE);
    const int perPage = static_cast<int>(SendMessageA(table, LVM_GETCOUNTPERPAGE, 0, 0));
    for (int row = 0; row < kMany; ++row) SetLiveTableRow(window, row, SampleRow(row % 12));
    const int top = static_cast<int>(SendMessageA(table, LVM_GETTOPINDEX, 0, 0));
    Check(top > 0 && top + perPage >= kMany, "the last row set is scrolled into view",
          std::to_string(top) + " of " + std::to_string(perPage));
    // The user scrolls to the top: a row updated below stays out of view, changed in place.
    ScrollToTop(table);
    const auto scrolledTo = SendMessageA(table, LVM_GETTOPINDEX, 0, 0);
    SetLiveTableRow(window, kMany - 1, {"00-0A-1B-00-00-18", "10.77.0.43", "x"});
    Check(SendMessageA(table, LVM_GETTOPINDEX, 0, 0) == 0 && Cell(table, kMany - 1, 2) == "x" &&
              Cell(table, kMany - 1, 0) == "00-0A-1B-00-00-18",
          "after the user scrolled, an updated row is not scrolled into view",
          "scrolled to " + std::to_string(scrolledTo) + ", then at " +
              std::to_string(SendMessageA(table, LVM_GETTOPINDEX, 0, 0)) + " [" +
              Cell(table, kMany - 1, 2) + "]");
    DestroyUiWindow(window);
}

VOID CALLBACK OnTick(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND mainWindow = MainWindowOfThisThread();
    if (mainWindow == nullptr || !IsWindowVisible(mainWindow)) return;
    // Once: the waits below serve this thread's timers too.
    KillTimer(nullptr, timer);
    out = std::fopen("torva_live_check.txt", "w");
    if (out == nullptr) return;
    CheckWakeTimer(mainWindow);
    HWND window = CheckLiveWindow(mainWindow);
    RECT place{};
    if (window != nullptr) GetWindowRect(window, &place);
    std::fprintf(out, "ready %ld %ld %ld %ld\n", place.left, place.top, place.right - place.left,
                 place.bottom - place.top);
    std::fflush(out);
    // Drawn while the loop is idle, as long as the screenshot takes.
    ServeFor(60000, [] { return GetFileAttributesA("live_shot_done") != INVALID_FILE_ATTRIBUTES; });
    if (window != nullptr) DestroyUiWindow(window);
    CheckScrolling(mainWindow);
    // The quit ends the wait and goes on to the main window's loop, which ends the program.
    PostQuitMessage(0);
    const DWORD waited = ServeFor(5000);
    Check(waited < 1000, "the quit ends ServeEventsUntil", std::to_string(waited) + " ms");
    std::fprintf(out, "end %d\n", failures);
    std::fclose(out);
}

// Set before WinMain runs: the modal loop of the main window delivers it.
struct StartCheck {
    StartCheck() { SetTimer(nullptr, 0, 100, OnTick); }
} startCheck;

}  // namespace
