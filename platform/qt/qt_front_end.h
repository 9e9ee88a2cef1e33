#pragma once
// What the Qt front end offers beyond the seam: its start for main() and the handles that the
// GUI tests and the scripted demo reach the real windows through (their hooks are in
// test_hooks.h).

class MainWindow;
class QWidget;

// Application-wide settings (style, font of the language); call once after QApplication.
void InitQtFrontEnd();

// The main window while RunMainWindow runs, else null.
MainWindow* CurrentMainWindow();
// The exit code that PostQuit gave to the main window's loop (-1 before any).
int LastQuitCode();
// Waits, without handling input, socket or timer events, until the window has been painted.
void PaintNow(QWidget* window);

// The packet log's and the settings file's paths for the program at `programPath`, as a run
// would take them, printed on standard output (for --help); nothing is created.
void PrintProgramFiles(const char* programPath);
