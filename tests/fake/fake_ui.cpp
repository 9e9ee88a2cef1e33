/*
 * Keeps the state of the windows, lists, timers and dialogs in the current fake and journals most
 * calls, so a test can check both the end state and the order. Control also runs back into the
 * program: opening a dialog or progress window calls its init function, and scripts set by the
 * test run where a user would act. Modal dialogs return their result through a map that the end
 * functions fill. A test starts with ResetFake, which replaces the whole fake, so references into
 * the old one must not be kept across it.
 */
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "app/batch_form.h"
#include "app/main_window.h"
#include "res/resource.h"
#include "setup/setup_form.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/fake_record.h"
#include "tests/fake/program_reset.h"
#include "tests/fake/refusing_new.h"

using fake::CopyText;
using fake::Journal;

namespace {

// Owned here. Fake() makes it on first use, without a main window, and ResetFake replaces it.
FakePlatform* g_fake = nullptr;

// Looks the handle up with find, so that naming a window never adds a record. An unknown handle
// reads as "none", while one that FakeWindowOf created on use has an empty kind.
std::string Kind(WindowRef window) {
    auto it = Fake().windows.find(window);
    return it == Fake().windows.end() ? std::string("none") : it->second.kind;
}

WindowRef NewWindow(const std::string& kind, WindowRef owner) {
    // The handle is only a number used as a map key and is never dereferenced. The counter belongs
    // to the fake, so after each reset the handles start over: the main window is 0x1000 and the
    // next window 0x1010.
    auto* handle = reinterpret_cast<WindowRef>(Fake().nextWindow);
    Fake().nextWindow += 0x10;
    FakeWindow& window = Fake().windows[handle];
    window.kind = kind;
    window.owner = owner;
    return handle;
}

}  // namespace

FakePlatform& Fake() {
    if (!g_fake) g_fake = new FakePlatform;
    return *g_fake;
}

void ResetFake() {
    // The way out of the last test's program runs against the fake it ran with.
    ResetProgramState();
    RefuseNothrowNew(false);
    delete g_fake;
    g_fake = new FakePlatform;
    // NewWindow works through Fake(), so the new fake has to be in place before this call.
    g_fake->mainWindow = NewWindow("main", nullptr);
}

FakeWindow& FakeWindowOf(WindowRef window) {
    return Fake().windows[window];
}

int CountEvents(const std::string& prefix) {
    // A prefix matches at the start of an entry only: "enable main" counts both "enable main 1"
    // and "enable main 0", and "message 2" also counts "message 2001".
    return static_cast<int>(
        std::count_if(Fake().events.begin(), Fake().events.end(),
                      [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

int EventIndex(const std::string& prefix) {
    for (std::size_t i = 0; i < Fake().events.size(); ++i)
        if (Fake().events[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- window side

MessageAnswer ShowMessage(WindowRef owner, const char* text, MessageKind kind) {
    // The callback gets this local copy, not the element in messages: a nested box opened from it
    // would grow that vector and could leave a reference into it dangling.
    FakeMessageBox box{owner, text, kind};
    Fake().messages.push_back(box);
    Journal("message " + std::string(text));
    // Runs before the answer is picked, so the callback can still queue the answer to this very
    // box. Boxes it opens itself take their answers from the front of the queue first.
    if (Fake().onMessage) Fake().onMessage(box);
    // Unscripted, a box is answered as Enter answers it: with its default button.
    MessageAnswer answer =
        kind == MessageKind::WarningQuestion ? MessageAnswer::No : MessageAnswer::Ok;
    if (!Fake().boxAnswers.empty()) {
        answer = Fake().boxAnswers.front();
        Fake().boxAnswers.pop_front();
    }
    return answer;
}

int LoadUiString(int id, char* buffer, std::size_t size) {
    const char* text = StringTableText(id, Fake().language);
    if (!text) {
        if (size) buffer[0] = '\0';
        return 0;
    }
    CopyText(text, buffer, size);
    // Counts what arrived in the buffer, not the full text: ten characters cut to a buffer of 5
    // give 4.
    return static_cast<int>(std::strlen(buffer));
}

void EnableUiWindow(WindowRef window, bool enable) {
    FakeWindowOf(window).enabled = enable;
    Journal("enable " + Kind(window) + " " + (enable ? "1" : "0"));
}

void RaiseUiWindow(WindowRef window) {
    Journal("raise " + Kind(window));
}

void DestroyUiWindow(WindowRef window) {
    // The record stays in the map and is only marked, so a test can still read the window's texts
    // and state afterwards.
    FakeWindowOf(window).destroyed = true;
    Journal("destroy " + Kind(window));
}

void SetWindowTitle(WindowRef window, const char* title) {
    FakeWindowOf(window).title = title;
}

void SetProgramIcon(WindowRef) {
    Journal("icon");
}

void EnableControl(WindowRef window, int controlId, bool enable) {
    FakeWindowOf(window).controlEnabled[controlId] = enable;
}

void SetButtonDefaultStyle(WindowRef window, int controlId, bool isDefault) {
    FakeWindowOf(window).defaultStyle[controlId] = isDefault;
}

void SetDefaultButtonId(WindowRef window, int controlId) {
    FakeWindowOf(window).defaultId = controlId;
}

void FocusControl(WindowRef window, int controlId) {
    FakeWindowOf(window).focusedControl = controlId;
}

void ReadControlText(WindowRef window, int controlId, char* buffer, int maxCount) {
    // Must come before the cast below, which would turn a negative count into a huge size. A
    // control never written reads as an empty string.
    if (maxCount <= 0) return;
    CopyText(FakeWindowOf(window).texts[controlId], buffer, static_cast<std::size_t>(maxCount));
}

void WriteControlText(WindowRef window, int controlId, const char* text) {
    FakeWindowOf(window).texts[controlId] = text;
    Journal("text " + Kind(window) + " " + std::to_string(controlId) + " " + text);
}

int AverageCharWidth(WindowRef) {
    return Fake().averageCharWidth;
}

void InsertListColumn(WindowRef, int, int widthPixels, const char* heading) {
    Fake().columns.emplace_back(widthPixels, heading);
}

int WatchServerSocket(WindowRef, SocketHandle socket) {
    Journal("watch " + std::to_string(socket));
    // The attempt is already journalled here, but a refused watch leaves the previously watched
    // socket in place.
    if (Fake().failWatch) return -1;
    Fake().watchedSocket = socket;
    return 0;
}

void UnwatchServerSocket(SocketHandle socket) {
    Journal("unwatch " + std::to_string(socket));
    // Unwatching some other socket must not drop the current watch.
    if (Fake().watchedSocket == socket) Fake().watchedSocket = kNoSocket;
}

void PostCommand(WindowRef, int command) {
    Fake().postedCommands.push_back(command);
    Journal("post-command " + std::to_string(command));
}

void PostQuit(int exitCode) {
    Fake().quitCode = exitCode;
    Journal("quit " + std::to_string(exitCode));
}

void EndMainWindow(WindowRef, int result) {
    Fake().endMainResult = result;
    Journal("end-main " + std::to_string(result));
}

bool PrepareControls() {
    return Fake().controlsReady;
}

int FindDeviceRow(WindowRef, const char* macText) {
    // The case of the hex digits is ignored, as it is in InsertDeviceRow, so search and sort order
    // agree.
    for (std::size_t i = 0; i < Fake().rows.size(); ++i)
        if (strcasecmp(Fake().rows[i].mac.c_str(), macText) == 0) return static_cast<int>(i);
    return -1;
}

int InsertDeviceRow(WindowRef, const char* macText) {
    // Finds the first row that sorts after the new one. With rows ending in 11 and 33, a MAC
    // ending in 22 gets index 1; when no row is greater it goes to the end. An equal MAC is not
    // refused but lands behind the existing one.
    auto& rows = Fake().rows;
    auto at = std::find_if(rows.begin(), rows.end(), [&](const FakeRow& r) {
        return strcasecmp(r.mac.c_str(), macText) > 0;
    });
    // Taken before the insertion, which invalidates the iterator.
    const int index = static_cast<int>(at - rows.begin());
    rows.insert(at, FakeRow{macText, "", false});
    return index;
}

void SetDeviceRowAddress(WindowRef, int row, const char* addressText) {
    if (row >= 0 && row < static_cast<int>(Fake().rows.size()))
        Fake().rows[row].address = addressText;
}

int FocusedDeviceRow(WindowRef) {
    for (std::size_t i = 0; i < Fake().rows.size(); ++i)
        if (Fake().rows[i].focused) return static_cast<int>(i);
    return -1;
}

void ReadDeviceCell(WindowRef, int row, int column, char* buffer, std::size_t size) {
    if (row < 0 || row >= static_cast<int>(Fake().rows.size())) {
        if (size) buffer[0] = '\0';
        return;
    }
    // Column 0 is the MAC; every other column number gives the address.
    CopyText(column == 0 ? Fake().rows[row].mac : Fake().rows[row].address, buffer, size);
}

bool ArmWakeTimer(WindowRef, unsigned milliseconds) {
    if (Fake().onArmTimer) Fake().onArmTimer();
    Journal(Fake().failTimer ? "arm-timer failed" : "arm-timer");
    if (Fake().failTimer) return false;
    Fake().wakeDelays.push_back(milliseconds);
    // Arming again simply replaces the earlier moment, as there is one wake timer. The sum may
    // wrap past 32 bits, which ServeEventsUntil allows for.
    Fake().wakeAt = Fake().tick + milliseconds;
    Fake().timerArmed = true;
    return true;
}

void KillWakeTimer(WindowRef) {
    Journal("kill-timer");
    Fake().timerArmed = false;
}

bool FireWakeTimer() {
    if (!Fake().timerArmed) return false;
    // One shot: it has gone before its handler runs, which may arm it again.
    Fake().timerArmed = false;
    OnWakeTimerExpired(Fake().mainWindow);
    return true;
}

// The condition is asked before each step, so one that already holds costs no time. With the
// default fields it gives up after 120000 / 10 = 12000 steps and returns just as it does on
// success, so a caller that must know asks the condition again. Sleeps made inside a step move the
// clock but do not count towards the bound, and the step length must be above 0 for the bound to
// be reached.
void ServeEventsUntil(const std::function<bool()>& done) {
    Journal("serve-events");
    // The fake clock goes on in small steps; the wake timer expires when its moment has come,
    // as the loop would let it.
    for (unsigned waited = 0; !done() && waited < Fake().serveMostMs;
         waited += Fake().serveStepMs) {
        Fake().tick += Fake().serveStepMs;
        if (Fake().onServeStep) Fake().onServeStep();
        // The signed difference keeps the comparison right when the tick wraps. With wakeAt 5 and
        // tick 0xFFFFFFFB it is -10, so the timer is not due yet, where a plain >= would fire it
        // at once.
        if (Fake().timerArmed && static_cast<std::int32_t>(Fake().tick - Fake().wakeAt) >= 0)
            FireWakeTimer();
    }
}

bool ArmHintTimer(WindowRef) {
    Journal(Fake().failHintTimer ? "arm-hint-timer failed" : "arm-hint-timer");
    if (Fake().failHintTimer) return false;
    Fake().hintTimerArmed = true;
    return true;
}

void KillHintTimer(WindowRef) {
    Fake().hintTimerArmed = false;
    Journal("kill-hint-timer");
}

namespace {
// Result of each dialog that has ended; a dialog without an entry is still open. It lives outside
// the fake, so ResetFake does not empty it.
std::map<WindowRef, int> g_dialogResults;
}

int RunSetupDialog(WindowRef mainWindow) {
    WindowRef dialog = NewWindow("setup", mainWindow);
    Journal("open setup");
    // Handles repeat after a reset, so a result left by an earlier test under the same handle
    // would make this dialog look already ended.
    g_dialogResults.erase(dialog);
    SetupDialogInit(dialog);
    if (Fake().setupScript) Fake().setupScript(dialog);
    // Reached when neither the init nor the script ended the form. The program's own cancel path
    // then runs, which is expected to record a result through EndSetupDialog; with none recorded
    // the lookup below gives 0.
    if (!g_dialogResults.count(dialog)) SetupDialogCancel(dialog);
    const int result = g_dialogResults[dialog];
    FakeWindowOf(dialog).destroyed = true;
    return result;
}

void EndSetupDialog(WindowRef dialog, int result) {
    // Only notes the result. The script goes on running after it, and a second call would
    // overwrite the first.
    g_dialogResults[dialog] = result;
    Journal("end-setup " + std::to_string(result));
}

int RunBatchDialog(WindowRef mainWindow) {
    WindowRef dialog = NewWindow("batch", mainWindow);
    Journal("open batch");
    g_dialogResults.erase(dialog);
    // The order matters as in RunSetupDialog: the init fills the form before the script acts on
    // it, and cancelling is left for a form that nobody ended.
    BatchDialogInit(dialog);
    if (Fake().batchScript) Fake().batchScript(dialog);
    if (!g_dialogResults.count(dialog)) BatchDialogCancel(dialog);
    const int result = g_dialogResults[dialog];
    FakeWindowOf(dialog).destroyed = true;
    return result;
}

void EndBatchDialog(WindowRef dialog, int result) {
    g_dialogResults[dialog] = result;
    Journal("end-batch " + std::to_string(result));
}

void AddCheckListRow(WindowRef dialog, int, const char* mac, const char* address, bool checked,
                     bool greyed) {
    // Rows are numbered from 0 in the order they were added. The control id is ignored, so a
    // dialog has a single check list here.
    Fake().checkRows[dialog].push_back({mac, address, checked, greyed});
}

bool IsCheckListRowChecked(WindowRef dialog, int, int row) {
    const auto& rows = Fake().checkRows[dialog];
    // A row outside the list counts as unchecked.
    return row >= 0 && row < static_cast<int>(rows.size()) && rows[row].checked;
}

void SetCheckListRowChecked(WindowRef dialog, int, int row, bool checked) {
    auto& rows = Fake().checkRows[dialog];
    if (row >= 0 && row < static_cast<int>(rows.size())) rows[row].checked = checked;
}

WindowRef OpenBatchProgressWindow(WindowRef owner, const std::vector<std::string>& headings,
                                  int rows) {
    WindowRef window = NewWindow("batch-progress", owner);
    FakeWindow& record = FakeWindowOf(window);
    record.liveHeadings = headings;
    // A negative count becomes 0 before the cast, which would otherwise ask for an enormous table.
    record.liveRows.assign(static_cast<std::size_t>(std::max(rows, 0)), {});
    record.barMax = std::max(rows, 0);
    record.barDone = 0;
    Journal("open batch-progress");
    return window;
}

void SetLiveTableRow(WindowRef window, int row, const std::vector<std::string>& cells) {
    FakeWindow& record = FakeWindowOf(window);
    // A row outside the table is dropped without a journal entry, so the journal holds only
    // updates that took effect.
    if (row < 0 || row >= static_cast<int>(record.liveRows.size())) return;
    record.liveRows[static_cast<std::size_t>(row)] = cells;
    std::string line = "live-row " + std::to_string(row);
    for (const std::string& cell : cells) line += " " + cell;
    Journal(line);
}

void SetProgressBar(WindowRef window, int done) {
    FakeWindow& record = FakeWindowOf(window);
    // The record holds the clamped value and the journal the one asked for: 7 on a bar of 5 stores
    // 5 but journals "progress-bar 7".
    record.barDone = std::clamp(done, 0, record.barMax);
    Journal("progress-bar " + std::to_string(done));
}

namespace {

// Headings A and B with one row 1 and 2 become two lines, each with a tab between its cells and a
// newline at the end.
std::string TableText(const UiTable& table) {
    std::string text;
    const auto line = [&text](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "\t" : "") + cells[i];
        text += "\n";
    };
    line(table.headings);
    for (const std::vector<std::string>& cells : table.cells) line(cells);
    return text;
}

}  // namespace

void ShowBatchSummary(WindowRef owner, const UiTable& rows, const UiTable& skipped,
                      const char* counts, bool retry) {
    Fake().summaryRetry.push_back(retry);
    WindowRef window = NewWindow("summary", owner);
    Journal("summary");
    const std::string text =
        TableText(rows) + "\n" + TableText(skipped) + "\n" + std::string(counts) + "\n";
    // The text is stored and put into the window before the script runs, so the script finds a
    // complete summary.
    Fake().summaries.push_back(text);
    Fake().summaryTips.push_back(rows.tips);
    FakeWindowOf(window).texts[IDC_BATCH_SUMMARY] = text;
    FakeWindowOf(window).texts[IDC_BATCH_DETAIL] = "";
    if (Fake().summaryScript) Fake().summaryScript(window);
    FakeWindowOf(window).destroyed = true;
}

void CloseBatchSummary(WindowRef summary) {
    Journal("close summary");
    FakeWindowOf(summary).destroyed = true;
}

std::vector<int> SelectedTableRows(WindowRef window, int controlId) {
    return FakeWindowOf(window).selectedRows[controlId];
}

bool AskSavePath(WindowRef, const char* suggestedName, char* path, std::size_t size) {
    Fake().suggestedNames.push_back(suggestedName);
    Journal("ask save path");
    // The suggested name is already noted here, so a test sees it for a cancelled dialog too. On
    // false the path buffer is left untouched.
    if (!Fake().savePath || size == 0) return false;
    std::snprintf(path, size, "%s", Fake().savePath->c_str());
    return true;
}

std::string TextAsUtf8(const std::string& text) {
    return text;
}

bool CopyTextToClipboard(const char* text) {
    Fake().clipboard.push_back(text);
    Journal("clipboard");
    return true;
}

WindowRef OpenProgressWindow(WindowRef owner, ProgressKind kind) {
    const bool preparing = kind == ProgressKind::Preparing;
    WindowRef window = NewWindow(preparing ? "preparing" : "probing", owner);
    Journal(std::string("open ") + (preparing ? "preparing" : "probing"));
    // The init runs before the caller has the handle, so its journal entries come after "open" and
    // before whatever the caller does next.
    if (preparing)
        PreparingWindowInit(window);
    else
        ProbingWindowInit(window);
    return window;
}

bool OpenWebAddress(const char* url, WebOpenFailure* failure) {
    Fake().openedUrls.push_back(url);
    Journal(std::string("open-url ") + url);
    // The address is recorded whether or not opening it succeeds; the failure reason is written
    // only when false is returned.
    if (!Fake().webFailure) return true;
    *failure = *Fake().webFailure;
    return false;
}

// ---------------------------------------------------------------- the front end's entry

bool RaiseRunningInstance(const char* title) {
    Journal(std::string("find-instance ") + title);
    if (!Fake().otherInstance) return false;
    Fake().raisedTitle = title;
    return true;
}

void RunMainWindow() {
    Journal("run-main");
    if (Fake().mainWindowScript) {
        // The script takes the place of the init, so one that needs an initialised main window has
        // to call MainWindowInit itself.
        Fake().mainWindowScript();
    } else {
        MainWindowInit(Fake().mainWindow);
    }
}
