#pragma once
// The batch form's handlers (dialog IDD_BATCH): the listed cameras not yet changed in this run,
// each with a check box, the first address, the user name and the password. The front ends
// build the form and route its events here.

#include <cstdint>

#include "platform/ui.h"

// A camera not heard for longer than this is greyed in the form, with the time it was heard
// last, and is not checked when the form opens (the user may still check it).
inline constexpr std::uint32_t kNotHeardLatelyMs = 60000;
// True when a camera heard last at tick `heardTick` has not been heard for more than
// kNotHeardLatelyMs at tick `now` (the difference holds across the tick count's wrap).
bool NotHeardLately(std::uint32_t heardTick, std::uint32_t now);

// WM_INITDIALOG: the rows of the check list, each camera checked unless it has not been heard
// lately (after the summary's "Set Up the Failed Again" only those that failed, whether heard
// lately or not); a camera not heard lately greyed, "not heard since HH:MM" in its address
// column. The first address and the user name of the last batch of this run filled in (the
// password never), the focus on the first address.
void BatchDialogInit(WindowRef dialog);
// A click on OK: the checks of the setup form on the first address and the credentials, then
// the plan of the addresses; the form ends with 1 when the batch may run, else stays open with
// the box that says why.
void BatchDialogOk(WindowRef dialog);
// Cancel, Escape or the close box: the form ends with 2.
void BatchDialogCancel(WindowRef dialog);
// "Check all" (true) and "Check none" (false): every row's check box set, greyed rows too; OK
// follows as after a click on a check box.
void BatchDialogCheckAll(WindowRef dialog, bool checked);
// Every change of a field or a check box: OK is enabled while at least one camera is checked
// and the address, the user name and the password are given (the address's first and last part
// not "0").
void UpdateBatchOkButton(WindowRef dialog);
