#pragma once
// "Open Test Page": the focused device's web page in the desktop's browser.

#include <cstddef>
#include <cstdint>

#include "app/reach.h"
#include "platform/ui.h"

// Where the device was heard on a known card but no card of this PC has an address in its
// network, and nothing but a default route by another card leads there, a box first tells which
// card needs an address there and the command that gives it; the page opens all the same.
void OpenTestPage(WindowRef mainWindow);
// The message shown for a web page at `address` that could not be opened: the fixed text of its
// reason, with the reason's code number (an unknown failure's own code); for a desktop without
// a browser, the string table's text in the interface language, which names the address.
void OpenFailureText(const WebOpenFailure& failure, const char* address, char (&text)[512]);
