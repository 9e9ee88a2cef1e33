// The main window's run: its loop and the ways out of it (the quit, EndMainWindow), the wake
// timer, the hint's timer and the server socket's notifier, which reach the core's handlers from
// that loop.

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>

#include "app/main_window.h"
#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/test_hooks.h"
#include "res/resource.h"

namespace {

MainWindow* currentMainWindow = nullptr;
QEventLoop* mainLoop = nullptr;
std::unique_ptr<QTimer> wakeTimer;
std::unique_ptr<QTimer> hintTimer;
std::function<void(MainWindow*)> readyHook;
int lastQuitCode = -1;

// Another event must have its turn: a posted command, a notifier switched off or dropped.
bool ServerSocketMayGoOn() {
    return frontEnd.serverNotifier && frontEnd.serverNotifier->isEnabled() && !PostsWaiting();
}

// A read event handles the datagrams already waiting, up to a bound: a pass of the event loop
// for each datagram cost a third of the tool's time under load.
void HandleReadEvent(WindowRef mainWindow) {
    constexpr int kDatagramsPerEvent = 64;
    HandleWaitingDatagrams(mainWindow, kDatagramsPerEvent, ServerSocketMayGoOn);
}

}  // namespace

MainWindow* CurrentMainWindow() {
    return currentMainWindow;
}

void SetMainWindowReadyHook(std::function<void(MainWindow*)> hook) {
    readyHook = std::move(hook);
}

int LastQuitCode() {
    return lastQuitCode;
}

void RunMainWindow() {
    frontEnd.mainEnded = false;
    OpenPostQueue();
    // The road's deadlines are a few milliseconds apart at the least: not a coarse timer.
    wakeTimer = std::make_unique<QTimer>();
    wakeTimer->setSingleShot(true);
    wakeTimer->setTimerType(Qt::PreciseTimer);
    hintTimer = std::make_unique<QTimer>();
    hintTimer->setSingleShot(true);
    hintTimer->setInterval(HINT_TIMER_MS);

    auto* mainWindow = new MainWindow();
    currentMainWindow = mainWindow;
    QObject::connect(wakeTimer.get(), &QTimer::timeout, mainWindow,
                     [mainWindow] { OnWakeTimerExpired(mainWindow); });
    QObject::connect(hintTimer.get(), &QTimer::timeout, mainWindow,
                     [mainWindow] { OnHintTimerExpired(mainWindow); });

    MainWindowInit(mainWindow);
    if (!frontEnd.mainEnded) {
        ListenForOtherInstances(mainWindow);
        CentreOnScreen(mainWindow);
        mainWindow->show();
        QEventLoop loop;
        mainLoop = &loop;
        if (readyHook)
            QTimer::singleShot(0, mainWindow, [mainWindow] {
                if (readyHook) readyHook(mainWindow);
            });
        if (!frontEnd.mainEnded) loop.exec();
        mainLoop = nullptr;
    }

    frontEnd.serverNotifier.reset();
    StopListeningForOtherInstances();
    wakeTimer.reset();
    hintTimer.reset();
    ClosePostQueue();
    currentMainWindow = nullptr;
    // Progress windows are children of the windows they belong to and go with them.
    delete mainWindow;
}

void PostQuit(int exitCode) {
    Post([exitCode] {
        lastQuitCode = exitCode;
        // The quit message ends every modal loop on its way to the main window's.
        EndModalLoops();
        if (mainLoop) mainLoop->exit(exitCode);
        frontEnd.mainEnded = true;
    });
}

void EndMainWindow(WindowRef, int result) {
    frontEnd.mainEnded = true;
    if (mainLoop) mainLoop->exit(result);
}

// --- The wake timer ---

bool ArmWakeTimer(WindowRef, unsigned milliseconds) {
    if (!wakeTimer) return false;
    // A zero-time timer fires once the events already waiting have been handled; started
    // again, it forgets the earlier moment.
    wakeTimer->start(static_cast<int>(std::min<unsigned>(milliseconds, INT_MAX)));
    return wakeTimer->isActive();
}

void KillWakeTimer(WindowRef) {
    if (wakeTimer) wakeTimer->stop();
}

bool FireWakeTimerNow() {
    if (!wakeTimer || !wakeTimer->isActive() || !currentMainWindow) return false;
    // A single-shot timer that fires is no longer active, as here.
    wakeTimer->stop();
    OnWakeTimerExpired(currentMainWindow);
    return true;
}

int WakeTimerRemaining() {
    return wakeTimer && wakeTimer->isActive() ? wakeTimer->remainingTime() : -1;
}

// --- The hint's timer ---

bool ArmHintTimer(WindowRef) {
    if (!hintTimer) return false;
    hintTimer->start();
    return hintTimer->isActive();
}

void KillHintTimer(WindowRef) {
    if (hintTimer) hintTimer->stop();
}

bool ExpireHintTimerNow() {
    if (!hintTimer || !hintTimer->isActive() || !currentMainWindow) return false;
    hintTimer->stop();
    OnHintTimerExpired(currentMainWindow);
    return true;
}

// --- The server socket's notifier ---

int WatchServerSocket(WindowRef mainWindow, SocketHandle socket) {
    frontEnd.serverNotifier =
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket), QSocketNotifier::Read);
    QObject::connect(frontEnd.serverNotifier.get(), &QSocketNotifier::activated,
                     frontEnd.serverNotifier.get(), [mainWindow] { HandleReadEvent(mainWindow); });
    return 0;
}

void UnwatchServerSocket(SocketHandle) {
    if (!frontEnd.serverNotifier) return;
    // It may be the notifier whose event is being handled: it goes once that has returned.
    frontEnd.serverNotifier->setEnabled(false);
    frontEnd.serverNotifier.release()->deleteLater();
}
