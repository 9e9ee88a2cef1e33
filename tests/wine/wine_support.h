// What the Win32 test programs of the Wine tests share: UTF-8 output, one line at a time, a
// window's text, and the search for TORVA.EXE's windows by their titles.

#ifndef TORVA_TESTS_WINE_WINE_SUPPORT_H
#define TORVA_TESTS_WINE_WINE_SUPPORT_H

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace wine_test {

inline std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

// One line on stdout, at once: the test scripts read it while the program may still run.
inline void Print(const std::wstring& text) {
    const std::string bytes = Utf8(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// A failure as "PROGRAM: WHY"; 1, the exit code for it.
inline int FailAs(const wchar_t* program, const std::wstring& why) {
    Print(program + (L": " + why));
    return 1;
}

// The control's own answer; while the program's thread is blocked (the probe, the pauses after
// an offer) the text the window manager keeps for it.
inline std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    if (SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 500, nullptr) == 0) {
        InternalGetWindowText(window, text, 1024);
    }
    return text;
}

struct TitleSearch {
    std::wstring title;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectTitled(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TitleSearch*>(data);
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    if (search->title == text && IsWindowVisible(window)) search->found.push_back(window);
    return TRUE;
}

// The visible top-level windows with that title, in the system's order of windows.
inline std::vector<HWND> Titled(const std::wstring& title) {
    TitleSearch search{title, {}};
    EnumWindows(CollectTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace wine_test

#endif  // TORVA_TESTS_WINE_WINE_SUPPORT_H
