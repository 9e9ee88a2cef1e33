#pragma once
// "Open Test Page": the focused device's web page in the desktop's browser.

#include <cstddef>

#include "platform/ui.h"

void OpenTestPage(WindowRef mainWindow);
// The message for a failure code of the shell. Always 0.
int ShellErrorText(int code, char (&text)[256]);
