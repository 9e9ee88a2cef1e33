#pragma once
// The side picture of the main window, drawn at the scale of the monitor it is on.

#include "platform/win32/win32_front.h"

// The DPI of the monitor the window is on (the system's DPI before Windows 10 1607).
int WindowDpi(HWND window);

// Takes over the painting of the dialog's bitmap statics: each is sized to its bitmap's layout
// size grown as the dialog's units are at the window's DPI, its bitmap drawn reduced to that
// size, and sized again when the window moves to a monitor of another DPI.
void ShowPicturesAtDpi(HWND dialog);
