#pragma once
// The batch form's handlers (dialog IDD_BATCH): the listed cameras not yet changed in this run,
// each with a check box, the first address, the user name and the password. The front ends
// build the form and route its events here.

#include "platform/ui.h"

// WM_INITDIALOG: the rows of the check list (every camera checked; after the summary's "Set Up
// the Failed Again" only those that failed), the fields empty, the focus on the first address.
void BatchDialogInit(WindowRef dialog);
// A click on OK: the checks of the setup form on the first address and the credentials, then
// the plan of the addresses; the form ends with 1 when the batch may run, else stays open with
// the box that says why.
void BatchDialogOk(WindowRef dialog);
// Cancel, Escape or the close box: the form ends with 2.
void BatchDialogCancel(WindowRef dialog);
// Every change of a field or a check box: OK is enabled while at least one camera is checked
// and the address, the user name and the password are given (the address's first and last part
// not "0").
void UpdateBatchOkButton(WindowRef dialog);
