#pragma once
// "Open Test Page": the focused device's web page in the desktop's browser.

#include <cstddef>

#include "platform/ui.h"

void OpenTestPage(WindowRef mainWindow);
// The message shown for a web page that could not be opened: the fixed text of its reason, with
// the reason's code number (an unknown failure's own code).
void OpenFailureText(const WebOpenFailure& failure, char (&text)[256]);
