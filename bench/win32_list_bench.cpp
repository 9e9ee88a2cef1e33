// The device list of TORVA.EXE's main window, timed under Wine: the program's own code, entry
// and window procedures included, plus a driver that a thread timer starts once the main
// window is up. It lists N devices on the real list-view control by UpsertDevice, as datagrams
// from N cameras would, then hears each again, and ends the program through Exit.
//   TORVA_BENCH_LIST.EXE [--hidden] [N...]    (default 10 1000 10000)
// With --hidden the main window is hidden while the list fills.
// Writes one line per N to torva_bench_list.txt in the working directory:
//   win32_list devices=N new_ns_per_upsert=... fill_ns_per_upsert=...
//              update_ns_per_upsert=... redraw_ns=... rounds=... window=shown|hidden
// redraw_ns is the one drawing of the list that follows a burst of new devices.
// Binds port 67 as the program does: run it inside a network namespace of its own.

// windows.h first: the common-controls header builds on it.
#include "platform/win32/win32_front.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "bench/device_macs.h"

namespace {

double NowNs() {
    static const double nsPerTick = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1e9 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * nsPerTick;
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

bool hidden = false;

std::vector<long> Sizes() {
    std::vector<long> sizes;
    for (int i = 1; i < __argc; ++i) {
        if (std::string(__argv[i]) == "--hidden")
            hidden = true;
        else
            sizes.push_back(std::strtol(__argv[i], nullptr, 10));
    }
    if (sizes.empty()) sizes = {10, 1000, 10000};
    return sizes;
}

// The measurement of the Qt front end's (bench/qt_bench.cpp): the last min(N, 100) new devices
// of a fill to N, and 2,000 or N calls for listed devices.
void Measure(HWND mainWindow, std::FILE* out) {
    HWND list = GetDlgItem(mainWindow, IDC_DEVICE_LIST);
    const std::vector<long> sizes = Sizes();
    // Hidden, the control does not paint the rows that an insert moves: what is left is the
    // list's own work and the program's.
    if (hidden) ShowWindow(mainWindow, SW_HIDE);
    for (long size : sizes) {
        const auto count = static_cast<std::size_t>(size);
        const std::vector<std::string> macs = bench::ShuffledMacs(count);
        const std::size_t timed = std::min<std::size_t>(count, 100);
        // Fewer rounds than the Qt front end's: under Wine a shown list costs milliseconds
        // per insert once it scrolls.
        const std::size_t rounds = count >= 1000 ? 1 : std::max<std::size_t>(1, 200 / timed);
        double newNs = 0;
        double fillNs = 0;
        double redrawNs = 0;
        for (std::size_t round = 0; round < rounds; ++round) {
            SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
            const double fillStart = NowNs();
            for (std::size_t i = 0; i < count - timed; ++i)
                UpsertDevice(mainWindow, macs[i].c_str(), bench::kListedAddress);
            const double newStart = NowNs();
            for (std::size_t i = count - timed; i < count; ++i)
                UpsertDevice(mainWindow, macs[i].c_str(), bench::kListedAddress);
            const double end = NowNs();
            newNs += end - newStart;
            fillNs += end - fillStart;
            // The inserts held the list's redraw; the timer would take it up within 50 ms, and
            // the list is then drawn once, here at once.
            const double redrawStart = NowNs();
            ResumeListRedraw(mainWindow);
            UpdateWindow(list);
            redrawNs += NowNs() - redrawStart;
        }
        const std::vector<std::string> again = bench::ShuffledMacs(count, 2);
        const std::size_t updates = std::max<std::size_t>(count, 2000);
        const double updateStart = NowNs();
        for (std::size_t i = 0; i < updates; ++i)
            UpsertDevice(mainWindow, again[i % count].c_str(), bench::kListedAddress);
        const double updateNs = NowNs() - updateStart;

        const auto rows = static_cast<std::size_t>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        if (rows != count) std::fprintf(out, "# list holds %zu rows, expected %zu\n", rows, count);
        const double r = static_cast<double>(rounds);
        std::fprintf(out,
                     "win32_list devices=%zu new_ns_per_upsert=%.0f fill_ns_per_upsert=%.0f "
                     "update_ns_per_upsert=%.0f redraw_ns=%.0f rounds=%zu window=%s\n",
                     count, newNs / (r * double(timed)), fillNs / (r * double(count)),
                     updateNs / double(updates), redrawNs / r, rounds, hidden ? "hidden" : "shown");
        std::fflush(out);
    }
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    if (hidden) ShowWindow(mainWindow, SW_SHOW);
}

VOID CALLBACK OnTick(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND mainWindow = MainWindowOfThisThread();
    if (mainWindow == nullptr || !IsWindowVisible(mainWindow)) return;
    KillTimer(nullptr, timer);
    if (std::FILE* out = std::fopen("torva_bench_list.txt", "w")) {
        Measure(mainWindow, out);
        std::fclose(out);
    }
    PostMessageA(mainWindow, WM_COMMAND, IDCANCEL, 0);
}

// Set before WinMain runs: the modal loop of the main window delivers it.
struct StartDriver {
    StartDriver() { SetTimer(nullptr, 0, 100, OnTick); }
} startDriver;

}  // namespace
