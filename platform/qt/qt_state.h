#pragma once
// What the files of the Qt front end share among themselves; none of it is part of the seam.
// Each file owns one thing (see the list in CMakeLists.txt); what only one file needs stays in
// that file.

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/ui.h"

class MainWindow;
class QDialog;
class QSocketNotifier;
class QWidget;
class TemplateWindow;

// The state that more than one file reads while the main window runs.
struct FrontEndState {
    // The main window's loop has been told to end (PostQuit, EndMainWindow), or the window
    // ended before its loop ran.
    bool mainEnded = false;
    // The server socket's read notifier while the main window watches it (qt_run_loop.cpp);
    // the paint-only wait switches it off meanwhile.
    std::unique_ptr<QSocketNotifier> serverNotifier;
};
extern FrontEndState frontEnd;

// --- Windows (qt_state.cpp) ---
// The window behind a handle, or null for no window and one that is being destroyed.
TemplateWindow* LiveWindow(WindowRef window);
// A control of a live window, or null.
QWidget* LiveControl(WindowRef window, int controlId);
// Centres a top-level window on the primary screen.
void CentreOnScreen(QWidget* window);

// --- Texts (qt_text.cpp) ---
// Copies UTF-8 text into a buffer of `size` bytes, cut before a character that would not fit;
// always terminated (when size > 0). Returns the length copied.
int CopyText(const QByteArray& text, char* buffer, std::size_t size);

// --- The posted-command queue (qt_post_queue.cpp) ---
// Opens and closes the queue with the main window's run; a post while it is closed is dropped.
void OpenPostQueue();
void ClosePostQueue();
// Runs `action` after the current event, in the order of posting.
void Post(std::function<void()> action);
// True while posted actions wait for their turn.
bool PostsWaiting();

// --- The modal stack (qt_modal.cpp) ---
// Runs a dialog's modal loop; a quit ends every loop on the stack.
int RunModal(QDialog* dialog);
// Ends every running modal loop, innermost last (the quit message on its way out).
void EndModalLoops();

// --- The progress windows (qt_progress.cpp) ---
// Shows a progress window at 0,0 of its owner's client area (none: where it is), active when
// `activate` says so, painted before this returns, and hands it to the screenshots' hook.
void ShowProgressWindow(QWidget* window, QWidget* owner, bool activate);

// --- Single instance (qt_instance.cpp) ---
// Answers the other instances that start later: each connection raises `mainWindow`.
void ListenForOtherInstances(MainWindow* mainWindow);
void StopListeningForOtherInstances();
