// Bitmap IDB_SIDE_PICTURE is drawn at twice its layout size (240 x 528 for a 120 x 264 layout), so
// that it stays crisp up to 200 %. A plain bitmap static would show it at its pixel size whatever
// the DPI; here it is reduced at paint time with halftoning to the size the dialog has grown to at
// the monitor's DPI.

#include "platform/win32/win32_picture.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR kPictureSubclassId = 112;
// The DPI at which the bitmap's pixels are shown one to one.
constexpr int kPictureSourceDpi = 192;
constexpr int kDefaultDpi = 96;
// Sent to child windows after the parent has handled WM_DPICHANGED (Windows 10 1703 and later).
constexpr UINT kDpiChangedAfterParent = 0x02E3;

}  // namespace

int WindowDpi(HWND window) {
    // GetDpiForWindow exists from Windows 10 1607 on; before it, the system DPI is the one.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(window);
    const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc != nullptr) ReleaseDC(window, dc);
    return dpi > 0 ? dpi : kDefaultDpi;
}

namespace {

HBITMAP PictureOf(HWND control) {
    return reinterpret_cast<HBITMAP>(SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

bool PictureSize(HWND control, BITMAP& bitmap) {
    HBITMAP picture = PictureOf(control);
    return picture != nullptr && GetObjectA(picture, sizeof bitmap, &bitmap) == sizeof bitmap;
}

// A font's dialog base units, as the dialog manager computes them: the average width of the
// alphabet (rounded) and the height.
SIZE BaseUnits(HDC dc) {
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SIZE alphabet{};
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &alphabet);
    return SIZE{(alphabet.cx / 26 + 1) / 2, metrics.tmHeight};
}

// How much larger the dialog is drawn than at 96 DPI: its font's base units now against the same
// font at 96 DPI. Fonts round to whole pixels, so widths and heights may grow by a little more
// or less than the DPI's ratio; the smaller of the two keeps the picture inside its place.
void DialogScale(HWND dialog, int& numerator, int& denominator) {
    const int dpi = WindowDpi(dialog);
    numerator = dpi;
    denominator = kDefaultDpi;
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    LOGFONTA shape{};
    if (font == nullptr || GetObjectA(font, sizeof shape, &shape) == 0) return;
    HDC dc = GetDC(dialog);
    if (dc == nullptr) return;
    HGDIOBJ previous = SelectObject(dc, font);
    const SIZE now = BaseUnits(dc);
    // Back to the template's point size first, as the dialog manager made the font from it.
    const int points = MulDiv(shape.lfHeight < 0 ? -shape.lfHeight : shape.lfHeight, 72, dpi);
    shape.lfHeight = -MulDiv(points, kDefaultDpi, 72);
    shape.lfWidth = 0;
    SIZE at96{0, 0};
    HFONT reference = CreateFontIndirectA(&shape);
    if (reference != nullptr) {
        SelectObject(dc, reference);
        at96 = BaseUnits(dc);
    }
    SelectObject(dc, previous);
    if (reference != nullptr) DeleteObject(reference);
    ReleaseDC(dialog, dc);
    if (now.cx <= 0 || now.cy <= 0 || at96.cx <= 0 || at96.cy <= 0) return;
    // now.cx / at96.cx against now.cy / at96.cy, compared without division.
    if (now.cx * at96.cy <= now.cy * at96.cx) {
        numerator = now.cx;
        denominator = at96.cx;
    } else {
        numerator = now.cy;
        denominator = at96.cy;
    }
}

// The control's client area becomes the picture's layout size scaled as the dialog is; its
// frame (the sunken edge) stays as the system draws it.
void FitToDpi(HWND control) {
    BITMAP bitmap{};
    if (!PictureSize(control, bitmap)) return;
    int numerator = kDefaultDpi;
    int denominator = kDefaultDpi;
    DialogScale(GetParent(control), numerator, denominator);
    // The bitmap holds the layout at kPictureSourceDpi.
    const int width =
        MulDiv(bitmap.bmWidth, numerator * kDefaultDpi, denominator * kPictureSourceDpi);
    const int height =
        MulDiv(bitmap.bmHeight, numerator * kDefaultDpi, denominator * kPictureSourceDpi);
    RECT outer{};
    RECT client{};
    GetWindowRect(control, &outer);
    GetClientRect(control, &client);
    const int frameWidth = (outer.right - outer.left) - client.right;
    const int frameHeight = (outer.bottom - outer.top) - client.bottom;
    SetWindowPos(control, nullptr, 0, 0, width + frameWidth, height + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(control, nullptr, FALSE);
}

void DrawPicture(HWND control, HDC dc) {
    BITMAP bitmap{};
    if (!PictureSize(control, bitmap)) return;
    RECT client{};
    GetClientRect(control, &client);
    HDC source = CreateCompatibleDC(dc);
    if (source == nullptr) return;
    HGDIOBJ previous = SelectObject(source, PictureOf(control));
    // Halftoning averages the pixels that fall into one: a reduced picture stays smooth.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, bitmap.bmWidth, bitmap.bmHeight,
               SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
}

LRESULT CALLBACK PictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(control, &paint);
            if (dc != nullptr) DrawPicture(control, dc);
            EndPaint(control, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            DrawPicture(control, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the picture covers the whole client area
        case kDpiChangedAfterParent:
            FitToDpi(control);
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(control, PictureProc, kPictureSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

bool IsBitmapStatic(HWND window) {
    char className[16] = {};
    if (GetClassNameA(window, className, sizeof className) == 0) return false;
    if (lstrcmpiA(className, "Static") != 0) return false;
    return (GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

}  // namespace

void ShowPicturesAtDpi(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsBitmapStatic(child)) continue;
        if (SetWindowSubclass(child, PictureProc, kPictureSubclassId, 0)) FitToDpi(child);
    }
}
