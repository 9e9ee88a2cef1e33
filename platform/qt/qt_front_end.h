#pragma once
// What the Qt front end offers beyond the seam: its start for main() and the handles that the
// GUI tests and the scripted demo reach the real windows through.

#include <QMessageBox>
#include <functional>

class MainWindow;
class QWidget;

// Application-wide settings (style, font of the language); call once after QApplication.
void InitQtFrontEnd();

// The main window while RunMainWindow runs, else null.
MainWindow* CurrentMainWindow();
// Runs `hook` once the main window is shown and its loop runs (for the scripted driver).
void SetMainWindowReadyHook(std::function<void(MainWindow*)> hook);
// Runs `hook` with every progress window once it is shown and painted (for screenshots).
void SetProgressWindowHook(std::function<void(QWidget*)> hook);
// Answers every message box from now on as it opens, inside its own loop, with the button that
// `answer` gives for it; an empty function leaves the boxes to the user again.
void SetMessageBoxAnswer(std::function<QMessageBox::StandardButton(QMessageBox*)> answer);
// The exit code that PostQuit gave to the main window's loop (-1 before any).
int LastQuitCode();
// Waits, without handling input, socket or timer events, until the window has been painted.
void PaintNow(QWidget* window);
