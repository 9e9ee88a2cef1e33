#pragma once
// The test seam of the Qt front end: hooks through which the GUI tests, the scripted demo and
// the benchmarks drive the real windows. The program itself never sets them; only tests and
// benchmarks include this header. A hook left unset changes nothing.

#include <QMessageBox>
#include <functional>

class MainWindow;
class QWidget;

// Runs `hook` once the main window is shown and its loop runs (for the scripted driver).
void SetMainWindowReadyHook(std::function<void(MainWindow*)> hook);
// Runs `hook` with every progress window once it is shown and painted (for screenshots).
void SetProgressWindowHook(std::function<void(QWidget*)> hook);
// Lets the wake timer expire now, as it would at its time, when it is armed; false when it is
// not (nothing is then called).
bool FireWakeTimerNow();
// The milliseconds left before the wake timer expires, or -1 when it is not armed.
int WakeTimerRemaining();
// The same for the hint's timer: true when it was armed and has now expired.
bool ExpireHintTimerNow();
// Answers every message box from now on as it opens, inside its own loop, with the button that
// `answer` gives for it; an empty function leaves the boxes to the user again.
void SetMessageBoxAnswer(std::function<QMessageBox::StandardButton(QMessageBox*)> answer);
