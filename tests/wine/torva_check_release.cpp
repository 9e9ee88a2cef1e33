// Reads back from TORVA.EXE what a Windows user gets from the release build, for the Wine
// release tests (release.sh). One command per run:
//
//   version FILE          prints the fixed version, the translations and, for each, the
//                         VERSIONINFO strings as "LANGCP Name=Value"
//   manifest FILE         prints the embedded manifest (RT_MANIFEST 1) as stored
//   layout TITLE FONT PT  checks the window TITLE as it is shown: every control lies inside
//                         the client area and its text fits its control, measured with the
//                         dialog's font FONT at PT points and the window's DPI; prints the
//                         window's place, its DPI and the side picture's size and place
// Texts are UTF-8. Exit code 0 on success, 1 on a failed check (with a line), 2 on misuse.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/wine/wine_support.h"

namespace {

using wine_test::FailAs;
using wine_test::Print;
using wine_test::Titled;
using wine_test::WindowText;

int Fail(const std::wstring& why) {
    return FailAs(L"check", why);
}

std::wstring Hex4(unsigned value) {
    wchar_t text[8] = {};
    swprintf(text, 8, L"%04X", value & 0xFFFF);
    return text;
}

int Version(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return Fail(L"no VERSIONINFO in " + file);
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return Fail(L"unreadable");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed) {
        return Fail(L"no fixed file info");
    }
    Print(L"fixed " + std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
          std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
          std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
          std::to_wstring(LOWORD(fixed->dwFileVersionLS)));
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length)) {
        return Fail(L"no translation list");
    }
    for (UINT i = 0; i < length / sizeof(Translation); ++i) {
        const std::wstring block = Hex4(translations[i].language) + Hex4(translations[i].codePage);
        Print(L"translation " + block);
        for (const wchar_t* name :
             {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
              L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
            wchar_t* value = nullptr;
            UINT chars = 0;
            const std::wstring path = L"\\StringFileInfo\\" + block + L"\\" + name;
            if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value),
                               &chars) &&
                value != nullptr) {
                Print(block + L" " + name + L"=" + value);
            }
        }
    }
    return 0;
}

int Manifest(const std::wstring& file) {
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return Fail(L"cannot load " + file);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (found == nullptr) return Fail(L"no manifest");
    const DWORD size = SizeofResource(module, found);
    const void* bytes = LockResource(LoadResource(module, found));
    if (bytes == nullptr) return Fail(L"unreadable manifest");
    std::fwrite(bytes, 1, size, stdout);
    std::fputc('\n', stdout);
    return 0;
}

UINT DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = getDpi != nullptr ? getDpi(window) : 0;
    if (dpi == 0) {
        HDC dc = GetDC(nullptr);
        dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(nullptr, dc);
    }
    return dpi;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Whether the text fits the control's client area, in the dialog's font: buttons keep room for
// their edges, and word-wrapping controls may use several lines of their height. A selectable
// text (a multi-line edit) wraps its words within its formatting rectangle.
bool TextFits(HDC dc, HWND control, const std::wstring& text, LONG style, bool button, bool edit,
              std::wstring& why) {
    RECT client{};
    GetClientRect(control, &client);
    if (edit) {
        RECT format{};
        SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        RECT need{0, 0, format.right - format.left, 0};
        DrawTextW(dc, text.c_str(), -1, &need,
                  DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL);
        why = L"needs " + std::to_wstring(need.right) + L"x" + std::to_wstring(need.bottom) +
              L", has " + std::to_wstring(format.right - format.left) + L"x" +
              std::to_wstring(client.bottom - format.top);
        return need.right <= format.right - format.left &&
               need.bottom <= client.bottom - format.top;
    }
    // A button's text keeps clear of its edge.
    const int margin = button ? GetSystemMetrics(SM_CXEDGE) : 0;
    RECT need{0, 0, client.right - 2 * margin, 0};
    const bool wraps = button
                           ? (style & BS_MULTILINE) != 0
                           : (style & SS_TYPEMASK) == SS_LEFT || (style & SS_TYPEMASK) == SS_CENTER;
    UINT flags = DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(dc, text.c_str(), -1, &need, flags);
    const int width = need.right;
    const int height = need.bottom;
    why = L"needs " + std::to_wstring(width) + L"x" + std::to_wstring(height) + L", has " +
          std::to_wstring(client.right - 2 * margin) + L"x" + std::to_wstring(client.bottom);
    return width <= client.right - 2 * margin && height <= client.bottom;
}

int Layout(const std::wstring& title, const std::wstring& face, int points) {
    const std::vector<HWND> titled = Titled(title);
    HWND window = titled.empty() ? nullptr : titled.front();
    if (window == nullptr) return Fail(L"no window \"" + title + L"\"");
    const UINT dpi = DpiOf(window);
    RECT place{};
    GetWindowRect(window, &place);
    RECT client{};
    GetClientRect(window, &client);
    Print(L"window " + std::to_wstring(place.left) + L" " + std::to_wstring(place.top) + L" " +
          std::to_wstring(place.right - place.left) + L" " +
          std::to_wstring(place.bottom - place.top));
    Print(L"client " + std::to_wstring(client.right) + L" " + std::to_wstring(client.bottom));
    Print(L"dpi " + std::to_wstring(dpi));

    HDC dc = GetDC(window);
    TEXTMETRICW system{};
    GetTextMetricsW(dc, &system);
    SIZE alphabet{};
    GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &alphabet);
    wchar_t systemFace[64] = {};
    GetTextFaceW(dc, 64, systemFace);
    Print(L"system font " + std::to_wstring(system.tmHeight) + L" " +
          std::to_wstring(system.tmAveCharWidth) + L" " + std::to_wstring(alphabet.cx) + L" " +
          systemFace);
    HFONT font = CreateFontW(-MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, 0, 0,
                             0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    HGDIOBJ previous = SelectObject(dc, font);
    int problems = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT box{};
        GetWindowRect(child, &box);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
        const int id = GetDlgCtrlID(child);
        const std::wstring name = ClassOf(child) + L" " + std::to_wstring(id);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (box.left < 0 || box.top < 0 || box.right > client.right || box.bottom > client.bottom) {
            ++problems;
            Print(L"outside " + name);
        }
        const std::wstring kind = ClassOf(child);
        if (lstrcmpiW(kind.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_BITMAP) {
            RECT picture{};
            GetClientRect(child, &picture);
            // Its client area's place within the window, for a crop of the screenshot.
            POINT origin{0, 0};
            ClientToScreen(child, &origin);
            Print(L"picture " + std::to_wstring(picture.right) + L" " +
                  std::to_wstring(picture.bottom) + L" " + std::to_wstring(origin.x - place.left) +
                  L" " + std::to_wstring(origin.y - place.top));
            continue;
        }
        if (lstrcmpiW(kind.c_str(), L"SysListView32") == 0) {
            // The device list and the batch form's check list; the summary's tables are as wide
            // as their texts, which the driver's table-fit checks.
            if (id != IDC_DEVICE_LIST && id != IDC_BATCH_LIST) continue;
            // The widest texts the columns show: a MAC address and a dotted quad.
            const wchar_t* widest[] = {L"00-00-00-00-00-00", L"255.255.255.255"};
            for (int column = 0; column < 2; ++column) {
                const int width =
                    static_cast<int>(SendMessageTimeoutW(child, LVM_GETCOLUMNWIDTH, column, 0,
                                                         SMTO_ABORTIFHUNG, 1000, nullptr)
                                         ? SendMessageW(child, LVM_GETCOLUMNWIDTH, column, 0)
                                         : 0);
                RECT need{0, 0, 0, 0};
                DrawTextW(dc, widest[column], -1, &need, DT_CALCRECT | DT_SINGLELINE);
                // A list view keeps some 6 pixels of padding on each side of a cell's text.
                const int wanted = need.right + MulDiv(12, static_cast<int>(dpi), 96);
                const std::wstring what = L"column " + std::to_wstring(column) + L" " +
                                          std::to_wstring(width) + L" px for \"" + widest[column] +
                                          L"\" (" + std::to_wstring(wanted) + L")";
                if (width >= wanted) {
                    Print(L"fits " + what);
                } else {
                    ++problems;
                    Print(L"clipped " + what);
                }
            }
            continue;
        }
        const bool button = lstrcmpiW(kind.c_str(), L"Button") == 0;
        const bool text =
            lstrcmpiW(kind.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT;
        const bool edit = lstrcmpiW(kind.c_str(), L"Edit") == 0 && (style & ES_MULTILINE) != 0 &&
                          (style & ES_READONLY) != 0 && (style & WS_VSCROLL) == 0;
        const std::wstring shown = WindowText(child);
        if (!(button || text || edit) || shown.empty()) continue;
        std::wstring why;
        if (TextFits(dc, child, shown, style, button, edit, why)) {
            Print(L"fits " + name + L" \"" + shown + L"\"");
        } else {
            ++problems;
            Print(L"clipped " + name + L" \"" + shown + L"\": " + why);
        }
    }
    // Controls do not cover each other: a picture grown past its place would run under the
    // rule or the labels beside it.
    std::vector<std::pair<RECT, std::wstring>> boxes;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT box{};
        GetWindowRect(child, &box);
        for (const auto& [other, otherName] : boxes) {
            RECT common{};
            if (IntersectRect(&common, &box, &other)) {
                ++problems;
                Print(L"overlap " + ClassOf(child) + L" " + std::to_wstring(GetDlgCtrlID(child)) +
                      L" and " + otherName);
            }
        }
        boxes.emplace_back(box, ClassOf(child) + L" " + std::to_wstring(GetDlgCtrlID(child)));
    }
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(window, dc);
    return problems == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Measured in the window's own pixels, not in coordinates scaled for an unaware program.
    using SetContextFunction = BOOL(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContextFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (setContext == nullptr || !setContext(reinterpret_cast<HANDLE>(-4))) SetProcessDPIAware();

    const std::vector<std::wstring> a(argv + 1, argv + argc);
    if (a.size() == 2 && a[0] == L"version") return Version(a[1]);
    if (a.size() == 2 && a[0] == L"manifest") return Manifest(a[1]);
    if (a.size() == 4 && a[0] == L"layout") return Layout(a[1], a[2], _wtoi(a[3].c_str()));
    Print(L"check: usage: see the top of torva_check_release.cpp");
    return 2;
}
