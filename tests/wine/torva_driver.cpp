// Works the windows of a running TORVA.EXE from outside, as a user would, for the Wine tests:
// finds windows by title, reads and sets control texts, picks a row of the device list, clicks
// buttons (only enabled ones), reads and closes message boxes. One command per run:
//
//   wait TITLE MS              a visible top-level window with that title appears
//   gone TITLE MS              no window with that title is left
//   count TITLE                prints how many top-level windows have that title
//   rows TITLE                 prints the device list, one "MAC<TAB>ADDRESS" line per row
//   wait-row TITLE MAC ADDR MS the list shows the row MAC with ADDR ("-" for empty)
//   select TITLE ROW           gives row ROW the focus and the selection
//   click TITLE ID             clicks button ID; fails when it is disabled
//   click-at TITLE ID          the same, and prints the moment of the click in Unix milliseconds
//   enabled TITLE [ID]         prints 1 or 0 for the window or its control
//   text TITLE ID              prints the control's text
//   window-rect TITLE          prints the window's place and size on the screen: x y w h
//   row-rect TITLE ROW [ID [COL]]  prints the place and size on the screen of row ROW of list
//                              ID (the device list when no ID is given), or of its cell in
//                              column COL: x y w h
//   control-rect TITLE ID      prints the control's place and size on the screen: x y w h
//   wait-text TITLE ID MS [TEXT]  waits until the control shows a text (TEXT itself, when
//                              given), and prints the last text it showed
//   set-text TITLE ID TEXT     sets an edit's text, as typing would (the form sees EN_CHANGE)
//   set-address TITLE ID A.B.C.D  fills the four fields of an IP-address control
//   box MS                     waits for a message box ("TORVA") and prints its text
//   box-ok                     presses OK in the message box
//   box-yes, box-no            presses Yes or No in a message box that asks
//   progress TITLE MS          waits for a window owned by TITLE that shows label 1031; prints
//                              its place relative to the owner's client area and its text
//   checks TITLE ID            prints the rows of list ID, "MAC<TAB>ADDRESS<TAB>1" for a checked
//                              row and 0 for a cleared one
//   set-check TITLE ID ROW 0|1 checks or clears row ROW of list ID, as a click on its box does
//   list-fit TITLE ROWS MS     waits until the device list has ROWS rows or more, its vertical
//                              scroll bar and no horizontal one, every text fitting its column;
//                              prints the rows, the bars, the inside width and the columns
//   click-cell TITLE ROW COL   clicks the mouse on the text of the device list's cell and
//                              waits until row ROW is the selected one
//   press TITLE KEY            makes the window the foreground one and types KEY there: esc,
//                              enter or ctrl+c
//   clipboard-matches TITLE ID prints "same" when the clipboard's text is the control's, every
//                              line ending in CR LF; else both texts
//   post-key TITLE KEY         posts KEY (esc) to the window's focused control, or to the window
//   table TITLE ID             prints list ID's headings, then its rows, cells separated by tabs
//   table-fit TITLE ID         every text of list ID, its headings' too, fits its column with
//                              room beside it, and the columns fit without a scroll bar
//                              sideways; prints the columns' widths and the texts' widest
//   select-rows TITLE ID ROW... selects those rows of list ID alone (none when no ROW is given)
//   save-as TITLE PATH         types PATH as the file name of the file dialog TITLE and presses
//                              its Save button; prints the name the dialog suggested
//   clipboard                  prints the clipboard's text, its CR LF line ends as LF; fails
//                              when a line of it ends otherwise
//   loop-gap TITLE UNTIL MS    every 50 ms sends the window a message and waits for its answer,
//                              until a window titled UNTIL shows (at most MS); prints the
//                              longest time between two answers, "longest_gap_ms=G ticks=N
//                              until_ms=T" (T: when UNTIL was seen, in Unix milliseconds)
// A TITLE of the form owned:ID:OWNER names the visible window owned by the window titled OWNER
// that holds control ID (a window without a caption, such as a progress window).
// Texts are UTF-8. Exit code 0 on success, 1 on failure (with a line on stdout), 2 on misuse.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wine/wine_support.h"

namespace {

using wine_test::FailAs;
using wine_test::Print;
using wine_test::Titled;
using wine_test::WindowText;

constexpr int kListId = 1011;
constexpr int kProgressLabelId = 1031;
constexpr wchar_t kBoxCaption[] = L"TORVA";

int Fail(const std::wstring& why) {
    return FailAs(L"driver", why);
}

// Now in Unix milliseconds. File time: 100 ns units since 1601; the Unix epoch is 11644473600 s
// later.
ULONGLONG UnixMilliseconds() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return ticks / 10000 - 11644473600000ULL;
}

HWND WaitTitled(const std::wstring& title, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        const std::vector<HWND> found = Titled(title);
        if (!found.empty()) return found.front();
        if (GetTickCount() - start >= ms) return nullptr;
        Sleep(100);
    }
}

// Memory in the target's process, for the list-view messages that carry pointers.
struct RemoteBlock {
    HANDLE process = nullptr;
    BYTE* address = nullptr;
    explicit RemoteBlock(HWND window, SIZE_T size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        process =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process != nullptr)
            address = static_cast<BYTE*>(
                VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteBlock() {
        if (address != nullptr) VirtualFreeEx(process, address, 0, MEM_RELEASE);
        if (process != nullptr) CloseHandle(process);
    }
    bool Write(SIZE_T offset, const void* data, SIZE_T size) {
        return WriteProcessMemory(process, address + offset, data, size, nullptr) != 0;
    }
    bool Read(SIZE_T offset, void* data, SIZE_T size) {
        return ReadProcessMemory(process, address + offset, data, size, nullptr) != 0;
    }
};

std::wstring Cell(HWND list, RemoteBlock& block, int row, int column) {
    LVITEMW item{};
    item.iSubItem = column;
    item.cchTextMax = 256;
    item.pszText = reinterpret_cast<LPWSTR>(block.address + sizeof(LVITEMW));
    wchar_t empty[256] = {};
    block.Write(sizeof(LVITEMW), empty, sizeof empty);
    block.Write(0, &item, sizeof item);
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(block.address));
    wchar_t text[256] = {};
    block.Read(sizeof(LVITEMW), text, sizeof text);
    text[255] = 0;
    return text;
}

std::vector<std::pair<std::wstring, std::wstring>> Rows(HWND main, int listId = kListId) {
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    HWND list = GetDlgItem(main, listId);
    if (list == nullptr) return rows;
    RemoteBlock block(list, 4096);
    if (block.address == nullptr) return rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        rows.emplace_back(Cell(list, block, row, 0), Cell(list, block, row, 1));
    return rows;
}

// The headings of list `list`, in column order.
std::vector<std::wstring> Headings(HWND list, RemoteBlock& block) {
    std::vector<std::wstring> headings;
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int count = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int column = 0; column < count; ++column) {
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT;
        entry.cchTextMax = 256;
        entry.pszText = reinterpret_cast<LPWSTR>(block.address + sizeof(LVCOLUMNW));
        wchar_t text[256] = {};
        block.Write(sizeof(LVCOLUMNW), text, sizeof text);
        block.Write(0, &entry, sizeof entry);
        SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(block.address));
        block.Read(sizeof(LVCOLUMNW), text, sizeof text);
        text[255] = 0;
        headings.emplace_back(text);
    }
    return headings;
}

// The cells of every row of `list`, `columns` to a row.
std::vector<std::vector<std::wstring>> TableRows(HWND list, RemoteBlock& block, int columns) {
    std::vector<std::vector<std::wstring>> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        rows.emplace_back();
        for (int column = 0; column < columns; ++column)
            rows.back().push_back(Cell(list, block, row, column));
    }
    return rows;
}

std::wstring Joined(const std::vector<std::wstring>& cells) {
    std::wstring line;
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? L"\t" : L"") + cells[i];
    return line;
}

struct OwnedSearch {
    HWND owner;
    HWND found;
    int controlId = kProgressLabelId;
};

BOOL CALLBACK FindProgress(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<OwnedSearch*>(data);
    if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window) &&
        GetDlgItem(window, search->controlId) != nullptr) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The window that a TITLE argument names, waiting up to `ms` for it: a title, or
// owned:ID:OWNER.
HWND FindTarget(const std::wstring& spec, DWORD ms) {
    const std::wstring prefix = L"owned:";
    if (spec.compare(0, prefix.size(), prefix) != 0) return WaitTitled(spec, ms);
    const std::size_t colon = spec.find(L':', prefix.size());
    if (colon == std::wstring::npos) return nullptr;
    const DWORD start = GetTickCount();
    HWND owner = WaitTitled(spec.substr(colon + 1), ms);
    if (owner == nullptr) return nullptr;
    OwnedSearch search{owner, nullptr, _wtoi(spec.substr(prefix.size()).c_str())};
    for (;;) {
        EnumWindows(FindProgress, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr || GetTickCount() - start >= ms) return search.found;
        Sleep(50);
    }
}

// The keys typed for `name`, as the keyboard gives them; empty for a name not known.
std::vector<INPUT> KeyStrokes(const std::wstring& name) {
    std::vector<WORD> keys;
    if (name == L"esc") keys = {VK_ESCAPE};
    if (name == L"enter") keys = {VK_RETURN};
    if (name == L"ctrl+c") keys = {VK_CONTROL, 'C'};
    std::vector<INPUT> strokes;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        strokes.push_back(down);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *key;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        strokes.push_back(up);
    }
    return strokes;
}

std::wstring ClipboardText() {
    std::wstring text;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (OpenClipboard(nullptr)) {
            HANDLE data = GetClipboardData(CF_UNICODETEXT);
            const auto* chars =
                data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
            if (chars != nullptr) {
                text = chars;
                GlobalUnlock(data);
            }
            CloseClipboard();
            return text;
        }
        Sleep(50);
    }
    return text;
}

// The message box's text: the static control 0xFFFF, else its longest static text.
std::wstring BoxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text != nullptr) return WindowText(text);
    std::wstring longest;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        const std::wstring t = WindowText(child);
        if (lstrcmpiW(name, L"Static") == 0 && t.size() > longest.size()) longest = t;
    }
    return longest;
}

int Run(const std::vector<std::wstring>& a) {
    if (a.empty()) return 2;
    const std::wstring& command = a[0];
    auto number = [&](size_t i) { return i < a.size() ? _wtoi(a[i].c_str()) : 0; };
    auto need = [&](size_t n) { return a.size() >= n; };

    if (command == L"wait" && need(3)) {
        return WaitTitled(a[1], number(2)) != nullptr ? 0 : Fail(L"no window \"" + a[1] + L"\"");
    }
    if (command == L"gone" && need(3)) {
        const DWORD start = GetTickCount();
        while (!Titled(a[1]).empty()) {
            if (GetTickCount() - start >= static_cast<DWORD>(number(2)))
                return Fail(L"window \"" + a[1] + L"\" is still there");
            Sleep(100);
        }
        return 0;
    }
    if (command == L"count" && need(2)) {
        Print(std::to_wstring(Titled(a[1]).size()));
        return 0;
    }
    if (command == L"clipboard") {
        const std::wstring clip = ClipboardText();
        std::wstring text;
        for (std::size_t i = 0; i < clip.size(); ++i) {
            if (clip[i] == L'\n' && (i == 0 || clip[i - 1] != L'\r'))
                return Fail(L"a line ends in LF alone: [" + clip + L"]");
            if (clip[i] != L'\r' || i + 1 >= clip.size() || clip[i + 1] != L'\n') text += clip[i];
        }
        // Print adds the last line end itself.
        if (!text.empty() && text.back() == L'\n') text.pop_back();
        Print(text);
        return 0;
    }
    if (command == L"box" && need(2)) {
        HWND box = WaitTitled(kBoxCaption, number(1));
        if (box == nullptr) return Fail(L"no message box");
        Print(BoxText(box));
        return 0;
    }
    if (command == L"box-ok" || command == L"box-yes" || command == L"box-no") {
        HWND box = WaitTitled(kBoxCaption, 2000);
        if (box == nullptr) return Fail(L"no message box");
        const int button = command == L"box-ok" ? IDOK : command == L"box-yes" ? IDYES : IDNO;
        if (GetDlgItem(box, button) == nullptr) return Fail(L"the box has no such button");
        PostMessageW(box, WM_COMMAND, button, 0);
        return 0;
    }

    if (!need(2)) return 2;
    HWND window = FindTarget(a[1], 5000);
    if (window == nullptr) return Fail(L"no window \"" + a[1] + L"\"");

    if (command == L"rows") {
        for (const auto& row : Rows(window)) Print(row.first + L"\t" + row.second);
        return 0;
    }
    if (command == L"wait-row" && need(5)) {
        const std::wstring address = a[3] == L"-" ? L"" : a[3];
        const DWORD start = GetTickCount();
        for (;;) {
            for (const auto& row : Rows(window)) {
                if (row.first == a[2] && row.second == address) return 0;
            }
            if (GetTickCount() - start >= static_cast<DWORD>(number(4))) break;
            Sleep(200);
        }
        for (const auto& row : Rows(window)) Print(L"  row " + row.first + L"\t" + row.second);
        return Fail(L"no row " + a[2] + L" with \"" + address + L"\"");
    }
    if (command == L"clipboard-matches" && need(3)) {
        HWND control = GetDlgItem(window, number(2));
        if (control == nullptr) return Fail(L"no control " + a[2]);
        const std::wstring clip = ClipboardText();
        const std::wstring shown = WindowText(control);
        bool crLf = !clip.empty();
        for (std::size_t i = 0; i < clip.size(); ++i)
            if (clip[i] == L'\n' && (i == 0 || clip[i - 1] != L'\r')) crLf = false;
        if (clip == shown && crLf) {
            Print(L"same");
            return 0;
        }
        Print(L"clipboard [" + clip + L"] control [" + shown + L"]");
        return 1;
    }
    if (command == L"table" && need(3)) {
        HWND list = GetDlgItem(window, number(2));
        RemoteBlock block(list, 4096);
        if (list == nullptr || block.address == nullptr) return Fail(L"no list " + a[2]);
        const std::vector<std::wstring> headings = Headings(list, block);
        Print(Joined(headings));
        for (const auto& row : TableRows(list, block, static_cast<int>(headings.size())))
            Print(Joined(row));
        return 0;
    }
    if (command == L"table-fit" && need(3)) {
        HWND list = GetDlgItem(window, number(2));
        RemoteBlock block(list, 4096);
        if (list == nullptr || block.address == nullptr) return Fail(L"no list " + a[2]);
        const std::vector<std::wstring> headings = Headings(list, block);
        const int columns = static_cast<int>(headings.size());
        const auto rows = TableRows(list, block, columns);
        auto width = [&](const std::wstring& text) {
            block.Write(0, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            return static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                 reinterpret_cast<LPARAM>(block.address)));
        };
        // The room a cell keeps beside its text, at either side.
        constexpr int kCellMargins = 12;
        RECT client{};
        GetClientRect(list, &client);
        bool fits = (GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) == 0;
        int total = 0;
        std::wstring state = L"client " + std::to_wstring(client.right) + L" columns";
        for (int column = 0; column < columns; ++column) {
            const int room = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
            int widest = width(headings[static_cast<std::size_t>(column)]);
            for (const auto& row : rows)
                widest = std::max(widest, width(row[static_cast<std::size_t>(column)]));
            total += room;
            fits = fits && widest + kCellMargins <= room;
            state += L" " + std::to_wstring(room) + L"/" + std::to_wstring(widest);
        }
        fits = fits && total <= client.right;
        if (!fits) return Fail(L"the table does not fit: " + state);
        Print(state);
        return 0;
    }
    if (command == L"select-rows" && need(3)) {
        HWND list = GetDlgItem(window, number(2));
        RemoteBlock block(list, sizeof(LVITEMW));
        if (list == nullptr || block.address == nullptr) return Fail(L"no list " + a[2]);
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = 0;
        block.Write(0, &item, sizeof item);
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(block.address));
        for (std::size_t i = 3; i < a.size(); ++i) {
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            block.Write(0, &item, sizeof item);
            SendMessageW(list, LVM_SETITEMSTATE, number(i),
                         reinterpret_cast<LPARAM>(block.address));
        }
        return 0;
    }
    if (command == L"save-as" && need(3)) {
        // The name's field: the visible edit, among all the dialog's windows, that holds the
        // name suggested (it ends in ".csv").
        struct Search {
            HWND found = nullptr;
        } search;
        EnumChildWindows(
            window,
            [](HWND child, LPARAM data) -> BOOL {
                wchar_t name[32] = {};
                GetClassNameW(child, name, 32);
                const std::wstring text = WindowText(child);
                if (lstrcmpiW(name, L"Edit") == 0 && IsWindowVisible(child) && text.size() > 4 &&
                    text.compare(text.size() - 4, 4, L".csv") == 0) {
                    reinterpret_cast<Search*>(data)->found = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        HWND name = search.found;
        if (name == nullptr) return Fail(L"no file name field");
        Print(WindowText(name));
        SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[2].c_str()),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
        HWND save = GetDlgItem(window, IDOK);
        if (save == nullptr) return Fail(L"no Save button");
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(save));
        return 0;
    }
    if (command == L"post-key" && need(3)) {
        if (a[2] != L"esc") return 2;
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
        HWND target = thread.hwndFocus != nullptr &&
                              (thread.hwndFocus == window || IsChild(window, thread.hwndFocus))
                          ? thread.hwndFocus
                          : window;
        PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0000001);
        return 0;
    }
    if (command == L"checks" && need(3)) {
        HWND list = GetDlgItem(window, number(2));
        if (list == nullptr) return Fail(L"no control " + a[2]);
        const auto rows = Rows(window, number(2));
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const UINT state =
                static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
            const bool checked = ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
            Print(rows[row].first + L"\t" + rows[row].second + L"\t" + (checked ? L"1" : L"0"));
        }
        return 0;
    }
    if (command == L"set-check" && need(5)) {
        HWND list = GetDlgItem(window, number(2));
        if (list == nullptr) return Fail(L"no control " + a[2]);
        RemoteBlock block(list, sizeof(LVITEMW));
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(number(4) != 0 ? 2 : 1);
        if (block.address == nullptr || !block.Write(0, &item, sizeof item))
            return Fail(L"no memory");
        SendMessageW(list, LVM_SETITEMSTATE, number(3), reinterpret_cast<LPARAM>(block.address));
        return 0;
    }
    if (command == L"list-fit" && need(4)) {
        HWND list = GetDlgItem(window, kListId);
        RemoteBlock block(list, 1024);
        if (list == nullptr || block.address == nullptr) return Fail(L"no list");
        // The widest text of each column in the list's font, as LVM_GETSTRINGWIDTH measures it.
        auto widest = [&](int column) {
            int most = 0;
            for (const auto& row : Rows(window)) {
                const std::wstring& text = column == 0 ? row.first : row.second;
                if (!block.Write(0, text.c_str(), (text.size() + 1) * sizeof(wchar_t))) return -1;
                most = std::max(
                    most, static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                        reinterpret_cast<LPARAM>(block.address))));
            }
            return most;
        };
        // The room a cell keeps beside its text, at either side.
        constexpr int kCellMargins = 12;
        const DWORD start = GetTickCount();
        std::wstring state;
        for (;;) {
            const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            const LONG style = GetWindowLongW(list, GWL_STYLE);
            const bool vertical = (style & WS_VSCROLL) != 0;
            const bool horizontal = (style & WS_HSCROLL) != 0;
            RECT client{};
            GetClientRect(list, &client);
            const int mac = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
            const int address = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
            const int macText = widest(0);
            const int addressText = widest(1);
            state = L"rows " + std::to_wstring(rows) + L" vscroll " + (vertical ? L"1" : L"0") +
                    L" hscroll " + (horizontal ? L"1" : L"0") + L" client " +
                    std::to_wstring(client.right) + L" columns " + std::to_wstring(mac) + L" " +
                    std::to_wstring(address) + L" texts " + std::to_wstring(macText) + L" " +
                    std::to_wstring(addressText);
            if (rows >= number(2) && vertical && !horizontal && mac + address <= client.right &&
                macText >= 0 && macText + kCellMargins <= mac && addressText >= 0 &&
                addressText + kCellMargins <= address) {
                Print(state);
                return 0;
            }
            if (GetTickCount() - start >= static_cast<DWORD>(number(3))) break;
            Sleep(200);
        }
        return Fail(L"the list does not fit: " + state);
    }
    if (command == L"click-cell" && need(4)) {
        HWND list = GetDlgItem(window, kListId);
        RemoteBlock block(list, sizeof(RECT));
        const int row = number(2);
        // The window comes to the front first: its activation must not move the list under a
        // point already worked out.
        SetForegroundWindow(window);
        const DWORD front = GetTickCount();
        while (GetForegroundWindow() != window && GetTickCount() - front < 2000) Sleep(50);
        int selected = -1;
        // A click that a busy machine delivers after the list has moved lands elsewhere; the
        // cell is then found and clicked again, at most three times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
            RECT rect{};
            rect.top = number(3);
            rect.left = LVIR_LABEL;
            if (block.address == nullptr || !block.Write(0, &rect, sizeof rect) ||
                !SendMessageW(list, LVM_GETSUBITEMRECT, row,
                              reinterpret_cast<LPARAM>(block.address)) ||
                !block.Read(0, &rect, sizeof rect))
                return Fail(L"no cell " + a[2] + L" " + a[3]);
            // On the cell's text, a little way in from its left edge.
            POINT at{rect.left + std::min(20L, (rect.right - rect.left) / 2),
                     (rect.top + rect.bottom) / 2};
            ClientToScreen(list, &at);
            if (!SetCursorPos(at.x, at.y)) return Fail(L"the pointer cannot be moved");
            INPUT clicks[2] = {};
            clicks[0].type = clicks[1].type = INPUT_MOUSE;
            clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
            clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
            if (SendInput(2, clicks, sizeof(INPUT)) != 2) return Fail(L"the click was not sent");
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < 3000) {
                selected = static_cast<int>(
                    SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
                if (selected == row) return 0;
                Sleep(100);
            }
        }
        return Fail(L"the click on row " + a[2] + L" column " + a[3] + L" selected row " +
                    std::to_wstring(selected));
    }
    if (command == L"loop-gap" && need(4)) {
        // As a 50 ms timer beside the window sees its loop: a message that only the loop
        // answers (WM_NULL), sent every 50 ms and waited for.
        LARGE_INTEGER frequency{};
        LARGE_INTEGER last{};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&last);
        const DWORD start = GetTickCount();
        double longest = 0;
        long ticks = 0;
        while (Titled(a[2]).empty()) {
            if (GetTickCount() - start >= static_cast<DWORD>(number(3)))
                return Fail(L"no window \"" + a[2] + L"\"");
            Sleep(50);
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 300000, &answer) == 0)
                return Fail(L"the window did not answer");
            LARGE_INTEGER now{};
            QueryPerformanceCounter(&now);
            const double gap = static_cast<double>(now.QuadPart - last.QuadPart) * 1000.0 /
                               static_cast<double>(frequency.QuadPart);
            longest = std::max(longest, gap);
            last = now;
            ++ticks;
        }
        const ULONGLONG seen = UnixMilliseconds();
        wchar_t line[128] = {};
        swprintf(line, sizeof line / sizeof line[0], L"longest_gap_ms=%.1f ticks=%ld until_ms=%llu",
                 longest, ticks, seen);
        Print(line);
        return 0;
    }
    if (command == L"press" && need(3)) {
        std::vector<INPUT> strokes = KeyStrokes(a[2]);
        if (strokes.empty()) return 2;
        SetForegroundWindow(window);
        const DWORD start = GetTickCount();
        while (GetForegroundWindow() != window && GetTickCount() - start < 2000) Sleep(50);
        if (GetForegroundWindow() != window) return Fail(L"the window is not in the foreground");
        if (SendInput(static_cast<UINT>(strokes.size()), strokes.data(), sizeof(INPUT)) !=
            strokes.size())
            return Fail(L"the keys were not sent");
        return 0;
    }
    if (command == L"select" && need(3)) {
        HWND list = GetDlgItem(window, kListId);
        RemoteBlock block(list, sizeof(LVITEMW));
        LVITEMW item{};
        item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        item.state = LVIS_FOCUSED | LVIS_SELECTED;
        if (block.address == nullptr || !block.Write(0, &item, sizeof item))
            return Fail(L"no memory");
        SendMessageW(list, LVM_SETITEMSTATE, number(2), reinterpret_cast<LPARAM>(block.address));
        return 0;
    }
    if (command == L"window-rect") {
        // The window's rectangle on the screen, its frame included: left, top, width, height.
        RECT rect{};
        if (!GetWindowRect(window, &rect)) return Fail(L"no rectangle");
        Print(std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
              std::to_wstring(rect.right - rect.left) + L" " +
              std::to_wstring(rect.bottom - rect.top));
        return 0;
    }
    if (command == L"row-rect" && need(3)) {
        // The row's rectangle on the screen: left, top, width and height.
        HWND list = GetDlgItem(window, a.size() > 3 ? number(3) : kListId);
        if (list == nullptr) return Fail(L"no list");
        RemoteBlock block(list, sizeof(RECT));
        // With a column, that cell's text alone.
        const bool cell = a.size() > 4;
        RECT rect{};
        rect.left = LVIR_LABEL;
        rect.top = cell ? number(4) : 0;
        if (block.address == nullptr || !block.Write(0, &rect, sizeof rect))
            return Fail(L"no memory");
        if (!SendMessageW(list, cell ? LVM_GETSUBITEMRECT : LVM_GETITEMRECT, number(2),
                          reinterpret_cast<LPARAM>(block.address)) ||
            !block.Read(0, &rect, sizeof rect))
            return Fail(L"no row " + a[2]);
        MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        Print(std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
              std::to_wstring(rect.right - rect.left) + L" " +
              std::to_wstring(rect.bottom - rect.top));
        return 0;
    }
    if (command == L"control-rect" && need(3)) {
        // The control's rectangle on the screen: left, top, width and height.
        HWND control = GetDlgItem(window, number(2));
        RECT rect{};
        if (control == nullptr || !GetWindowRect(control, &rect))
            return Fail(L"no control " + a[2]);
        Print(std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
              std::to_wstring(rect.right - rect.left) + L" " +
              std::to_wstring(rect.bottom - rect.top));
        return 0;
    }
    if (command == L"enabled") {
        HWND target = a.size() > 2 ? GetDlgItem(window, number(2)) : window;
        if (target == nullptr) return Fail(L"no such control");
        Print(IsWindowEnabled(target) ? L"1" : L"0");
        return 0;
    }
    if ((command == L"click" || command == L"click-at") && need(3)) {
        HWND button = GetDlgItem(window, number(2));
        if (button == nullptr) return Fail(L"no control " + a[2]);
        if (!IsWindowEnabled(button) || !IsWindowEnabled(window))
            return Fail(L"control " + a[2] + L" is disabled");
        if (command == L"click-at") Print(std::to_wstring(UnixMilliseconds()));
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(number(2), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        return 0;
    }
    if (command == L"text" && need(3)) {
        HWND control = GetDlgItem(window, number(2));
        if (control == nullptr) return Fail(L"no control " + a[2]);
        Print(WindowText(control));
        return 0;
    }
    if (command == L"wait-text" && need(4)) {
        HWND control = GetDlgItem(window, number(2));
        if (control == nullptr) return Fail(L"no control " + a[2]);
        const DWORD start = GetTickCount();
        const bool given = a.size() > 4;
        const auto done = [&](const std::wstring& shown) {
            return given ? shown == a[4] : !shown.empty();
        };
        std::wstring text = WindowText(control);
        while (!done(text) && GetTickCount() - start < static_cast<DWORD>(number(3))) {
            Sleep(50);
            text = WindowText(control);
        }
        if (text.empty()) return Fail(L"control " + a[2] + L" shows no text");
        Print(text);
        return done(text) ? 0 : 1;
    }
    if (command == L"set-text" && need(4)) {
        HWND control = GetDlgItem(window, number(2));
        if (control == nullptr) return Fail(L"no control " + a[2]);
        SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[3].c_str()),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
        return 0;
    }
    if (command == L"set-address" && need(4)) {
        HWND control = GetDlgItem(window, number(2));
        if (control == nullptr) return Fail(L"no control " + a[2]);
        unsigned p[4] = {};
        if (swscanf(a[3].c_str(), L"%u.%u.%u.%u", &p[0], &p[1], &p[2], &p[3]) != 4)
            return Fail(L"not an address: " + a[3]);
        const DWORD wanted = MAKEIPADDRESS(p[0], p[1], p[2], p[3]);
        const auto put = [&] {
            SendMessageW(control, IPM_SETADDRESS, 0, wanted);
            // As a typed field does: the form hears of the change.
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(number(2), EN_CHANGE),
                         reinterpret_cast<LPARAM>(control));
        };
        put();
        // The address must stay as put: a form whose own start is still settling (under a
        // loaded Wine, its first field may be written after it shows) gets it again, until it
        // has kept it for 300 ms; 2 s at the most.
        const DWORD start = GetTickCount();
        DWORD keptSince = start;
        while (GetTickCount() - keptSince < 300) {
            if (GetTickCount() - start >= 2000) return Fail(L"the address did not stay " + a[3]);
            Sleep(50);
            DWORD shown = 0;
            SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown));
            if (shown != wanted) {
                put();
                keptSince = GetTickCount();
            }
        }
        return 0;
    }
    if (command == L"progress" && need(3)) {
        const DWORD start = GetTickCount();
        OwnedSearch search{window, nullptr};
        while (search.found == nullptr) {
            EnumWindows(FindProgress, reinterpret_cast<LPARAM>(&search));
            if (search.found == nullptr && GetTickCount() - start >= static_cast<DWORD>(number(2)))
                return Fail(L"no progress window owned by \"" + a[1] + L"\"");
            if (search.found == nullptr) Sleep(50);
        }
        RECT place{};
        GetWindowRect(search.found, &place);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        Print(std::to_wstring(place.left - origin.x) + L" " +
              std::to_wstring(place.top - origin.y) + L" " +
              WindowText(GetDlgItem(search.found, kProgressLabelId)));
        return 0;
    }
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> args(argv + 1, argv + argc);
    const int result = Run(args);
    if (result == 2) Print(L"driver: usage: see the top of torva_driver.cpp");
    return result;
}
