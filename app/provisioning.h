#pragma once
// The window's setup of one camera on the one road (app/exchange_road): the order the setup form
// took, its progress window and labels, and what the window shows of the exchange's ending (the
// boxes, the list's row, the main window enabled again).

#include "platform/ui.h"

// Starts the exchange of the order the setup form took (g_state) on the window's road; the
// credentials leave the state at once, the exchange keeps its own. The progress window is the
// one kept (KeepProgressWindow). False when the exchange could not start.
bool StartSingleExchange(WindowRef mainWindow);
// True while the window's single exchange runs.
bool SingleExchangeRunning();
// The program's end: the exchange is forgotten, its secrets wiped.
void ForgetSingleExchange();

// The progress window of the pending provisioning: the preparing window that the setup opened,
// or a batch's own window; null while none is open. Kept here alone: the setup and the batch
// hand it over, the exchange writes its label and closes it.
WindowRef ProgressWindow();
void KeepProgressWindow(WindowRef window);
