#pragma once
// The window side of the platform: every operation the portable code needs from a window system.
// Implemented once per front end (platform/win32, platform/qt) and by the recording fake of the
// unit tests (tests/fake). Control identifiers are those of res/resource.h.
//
// The event side is the mirror image: each front end turns its own events into calls of the
// portable handlers declared in app/main_window.h and setup/setup_form.h.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/net.h"

// A window of the front end: the main window, the setup form or a progress window.
// Null means "no window" (a message box without owner, no progress window).
using WindowRef = void*;

// What a message box asks of the user, by its buttons and its icon.
enum class MessageKind {
    Plain,            // OK, no icon
    Error,            // OK, the error icon
    Warning,          // OK, the warning icon
    WarningQuestion,  // Yes and No, the warning icon; No is the default button, so that Enter
                      // declines
};
// The button that closed a box.
enum class MessageAnswer { Ok, Yes, No };

// Shows a message box captioned "TORVA", owned by `owner` (or by no window), with the buttons
// and the icon of `kind`. Returns when the user has closed it, with the button that closed it;
// a box that goes with its owner, or that cannot be shown, counts as answered No (OK for a box
// with OK alone). Its loop still handles the main window's socket and timer events, as a Win32
// message box does.
MessageAnswer ShowMessage(WindowRef owner, const char* text, MessageKind kind);

// --- The program's start (called by RunProgram, app/main_window.h) ---
// True when another instance of the program already shows its main window, titled `title`;
// that window has then been raised.
bool RaiseRunningInstance(const char* title);
// Creates the main window (dialog IDD_MAIN) and runs it modally: its initialisation handler
// (MainWindowInit) runs first, its events reach the handlers of app/main_window.h, and this
// returns when its loop has ended (PostQuit, EndMainWindow) and the window is gone.
void RunMainWindow();

// Loads string `id` of the string table in the user interface language into `buffer`
// (cut to size - 1 bytes, always terminated). Returns the length, 0 when there is no such string.
int LoadUiString(int id, char* buffer, std::size_t size);

// --- Windows and controls ---
void EnableUiWindow(WindowRef window, bool enable);

// From now on the server socket's read events reach the main window's handlers
// (OnServerSocketEvent, or HandleWaitingDatagrams for all that wait): WSAAsyncSelect with
// FD_READ | FD_WRITE on Windows, a socket notifier of the event loop elsewhere. 0 on success.
int WatchServerSocket(WindowRef mainWindow, SocketHandle socket);
// No more events of the socket; asked for just before it is closed, so that nothing watches a
// closed descriptor that a later socket may reuse.
void UnwatchServerSocket(SocketHandle socket);
void RaiseUiWindow(WindowRef window);  // BringWindowToTop
void DestroyUiWindow(WindowRef window);
void SetWindowTitle(WindowRef window, const char* title);
// Icon IDI_TORVA as the icon of every window of the program.
void SetProgramIcon(WindowRef mainWindow);
void EnableControl(WindowRef window, int controlId, bool enable);
// Draws or removes the default-button outline of a push button (BM_SETSTYLE, redrawn at once).
void SetButtonDefaultStyle(WindowRef window, int controlId, bool isDefault);
// Makes `controlId` the button that answers the Enter key in `window` (DM_SETDEFID).
void SetDefaultButtonId(WindowRef window, int controlId);
void FocusControl(WindowRef window, int controlId);
// Reads a control's text with a maximum count (GetDlgItemTextA): at most maxCount - 1 characters
// are copied into `buffer`, which must hold maxCount bytes, and the text is terminated.
void ReadControlText(WindowRef window, int controlId, char* buffer, int maxCount);
// Sets a control's text. A label changed this way is repainted at once, so that a caller that
// blocks right afterwards still shows it.
void WriteControlText(WindowRef window, int controlId, const char* text);

// --- The main window ---
// Average character width in pixels of the font a device context of the main window carries.
int AverageCharWidth(WindowRef mainWindow);
// Adds a left-aligned column to the device list.
void InsertListColumn(WindowRef mainWindow, int column, int widthPixels, const char* heading);
// Posts WM_COMMAND with `command` (and lParam 0) to the main window: handled after the current
// message, through OnMainCommand.
void PostCommand(WindowRef mainWindow, int command);
// Posts the quit message: the main window's modal loop ends with `exitCode`.
void PostQuit(int exitCode);
// Ends the main dialog with `result` (EndDialog).
void EndMainWindow(WindowRef mainWindow, int result);
// Makes ready the controls the windows are built of (on Windows, registers the common controls'
// IP-address class); false when the window system cannot.
bool PrepareControls();

// --- The device list (control IDC_DEVICE_LIST of the main window) ---
// Row whose column-0 text equals macText, letter case ignored, or a negative value.
int FindDeviceRow(WindowRef mainWindow, const char* macText);
// Inserts a row with column-0 text macText at its sorted place; returns that place.
int InsertDeviceRow(WindowRef mainWindow, const char* macText);
// Sets column 1 of a row; the row keeps its place.
void SetDeviceRowAddress(WindowRef mainWindow, int row, const char* addressText);
// The first row from the top whose state has the focus (LVIS_FOCUSED), or a negative value.
int FocusedDeviceRow(WindowRef mainWindow);
// Reads a cell into `buffer` of `size` bytes (terminated; empty when the read yields nothing).
void ReadDeviceCell(WindowRef mainWindow, int row, int column, char* buffer, std::size_t size);

// --- The wake timer (identifier REPLY_TIMER_ID, on the main window): the road's next deadline ---
// One shot: armed to expire once after `milliseconds` (0: as soon as the events already waiting
// have been handled); arming it again replaces the earlier moment. Its expiry reaches
// OnWakeTimerExpired (app/main_window.h). False when the timer cannot be set.
bool ArmWakeTimer(WindowRef mainWindow, unsigned milliseconds);
void KillWakeTimer(WindowRef mainWindow);
// Serves the program's events (the windows', the server socket's, the timers') as a modal box's
// loop does, until `done` gives true; `done` is asked after each event and at least every 50 ms.
// The caller disables what must not be used meanwhile. For a wait that must not hold the loop.
void ServeEventsUntil(const std::function<bool()>& done);

// --- The hint's timer (identifier HINT_TIMER_ID, HINT_TIMER_MS, one shot, on the main window) ---
// Its expiry reaches OnHintTimerExpired (app/main_window.h).
bool ArmHintTimer(WindowRef mainWindow);  // false when the timer cannot be set
void KillHintTimer(WindowRef mainWindow);

// --- The setup form (dialog IDD_SETUP) and the progress windows (dialog IDD_PROGRESS) ---
// Runs the setup form modally, owned by the main window (which the caller has disabled and
// which stays disabled). Returns the value given to EndSetupDialog, or -1 when the form
// cannot be created. The form's events reach the handlers of setup/setup_form.h.
int RunSetupDialog(WindowRef mainWindow);
void EndSetupDialog(WindowRef dialog, int result);

enum class ProgressKind { Preparing, Probing };
// Opens a progress window (no caption, no buttons) at 0,0 of `owner`, visible at once. Its
// initialisation handler (PreparingWindowInit or ProbingWindowInit) has run before this returns.
WindowRef OpenProgressWindow(WindowRef owner, ProgressKind kind);

// --- The batch: its form (IDD_BATCH), progress window (IDD_BATCH_PROGRESS), summary
// (IDD_BATCH_SUMMARY) ---
// Runs the batch form modally, owned by the main window (which the caller has disabled). Returns
// the value given to EndBatchDialog, or -1 when the form cannot be created. Its events reach the
// handlers of app/batch_form.h: BatchDialogInit first; BatchDialogOk for OK; BatchDialogCancel
// for Cancel, Escape or the close box; BatchDialogCheckAll for "Check all" (IDC_BATCH_CHECK_ALL,
// true) and "Check none" (IDC_BATCH_CHECK_NONE, false); UpdateBatchOkButton after every change
// of a field and of a check box.
int RunBatchDialog(WindowRef mainWindow);
void EndBatchDialog(WindowRef dialog, int result);
// The check list of the form (IDC_BATCH_LIST): two columns headed IDS_MAC_HEADING and
// IDS_ADDRESS_HEADING, the second taking the rest of the list's width, a check box in each row,
// the rows in the order they are added. A greyed row is drawn in the colour of disabled text and
// can still be checked and cleared.
void AddCheckListRow(WindowRef dialog, int controlId, const char* mac, const char* address,
                     bool checked, bool greyed);
bool IsCheckListRowChecked(WindowRef dialog, int controlId, int row);
// Sets a row's check box as a click on it does; UpdateBatchOkButton follows.
void SetCheckListRowChecked(WindowRef dialog, int controlId, int row, bool checked);

// Opens the batch progress window (no caption) at 0,0 of `owner`, visible at once, sized for the
// dialog IDD_BATCH_PROGRESS: the counts line (IDC_BATCH_CAMERA), a progress bar (IDC_BATCH_BAR,
// from 0 to `rows`, at 0), the live table (IDC_BATCH_LIVE) with the columns `headings` and `rows`
// empty rows, the status line (IDC_PROGRESS_LABEL) and Stop (IDC_BATCH_STOP). A click on Stop, or
// Escape while the window is active, reaches BatchStopPressed (app/batch.h). Closed with
// DestroyUiWindow.
WindowRef OpenBatchProgressWindow(WindowRef owner, const std::vector<std::string>& headings,
                                  int rows);
// Sets the cells of row `row` of the live table; the row keeps its place, and a row outside the
// table is ignored. Drawn at once.
void SetLiveTableRow(WindowRef window, int row, const std::vector<std::string>& cells);
// Moves the progress bar to `done` (of the `rows` the window was opened with).
void SetProgressBar(WindowRef window, int done);

// A table of the summary: its column headings, and for each row its cells (each one line) and
// the tip its cells show when the pointer rests on them (empty for none).
struct UiTable {
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> tips;
};
// Shows the summary modally, owned by `owner`, until OK, Enter or Escape: `rows` in the table
// IDC_BATCH_SUMMARY (several rows may be selected; each column as wide as its widest text),
// `skipped` in the table IDC_BATCH_SKIPPED, `counts` in the text IDC_BATCH_COUNTS; the text
// IDC_BATCH_DETAIL empty, the focus on the first table with no row selected. Each change of the
// rows selected in IDC_BATCH_SUMMARY reaches BatchSummarySelectionChanged, and Copy
// (IDC_BATCH_COPY), and Ctrl+C anywhere in the window, reach BatchSummaryCopy; "Save as CSV..."
// (IDC_BATCH_SAVE) reaches BatchSummarySave, and "Set Up the Failed Again" (IDC_BATCH_RETRY),
// enabled when `retry` is, BatchSummaryRetry (app/batch.h).
void ShowBatchSummary(WindowRef owner, const UiTable& rows, const UiTable& skipped,
                      const char* counts, bool retry);
// Closes the summary, as its OK does.
void CloseBatchSummary(WindowRef summary);
// The rows selected in table `controlId` of `window`, in ascending order.
std::vector<int> SelectedTableRows(WindowRef window, int controlId);
// Asks where to save a CSV file: the platform's dialog for saving, owned by `owner`, titled
// IDS_SUMMARY_SAVE_TITLE, showing the files IDS_SUMMARY_CSV_FILES (*.csv), `suggestedName`
// filled in, ".csv" added to a name without it, and asking before it replaces a file. True with
// the path chosen in `path` (zero-terminated, cut to `size`); false when the user cancelled.
bool AskSavePath(WindowRef owner, const char* suggestedName, char* path, std::size_t size);
// A text of the user interface (the string table's, the device list's) as UTF-8: on Windows
// from the ANSI code page, as the window texts are; elsewhere as it is.
std::string TextAsUtf8(const std::string& text);
// Puts `text` on the clipboard as plain text, lines ending in '\n' (the front end writes its
// platform's line ends). True when done.
bool CopyTextToClipboard(const char* text);

// --- The shell ---
// Why the desktop could not open a web address.
enum class OpenFailure {
    OutOfResources,
    FileNotFound,
    PathNotFound,
    AccessDenied,
    OutOfMemory,
    BadFormat,
    SharingViolation,
    AssociationIncomplete,
    DdeTimeout,
    DdeFailed,
    DdeBusy,
    NoAssociation,
    DllNotFound,
    NoOpener,   // Linux: the desktop's opener of web pages (xdg-open) is not installed
    NoBrowser,  // Linux: the opener knows no program that opens web pages
    Unknown,    // none of the above; the platform's own code says more
};
struct WebOpenFailure {
    OpenFailure reason = OpenFailure::Unknown;
    // The platform's own failure code, kept for an Unknown failure (the user is shown it).
    int unknownCode = 0;
};

// Hands a web address to the desktop's handler of web pages (the browser). True when it was
// handed on; otherwise false, with the reason in *failure.
bool OpenWebAddress(const char* url, WebOpenFailure* failure);
