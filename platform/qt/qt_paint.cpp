// The paint-only wait: a window is shown painted before the caller blocks, with no input,
// socket or timer event handled meanwhile.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_state.h"

namespace {

constexpr QEventLoop::ProcessEventsFlags kPaintOnly = QEventLoop::ExcludeUserInputEvents |
                                                      QEventLoop::ExcludeSocketNotifiers |
                                                      QEventLoop::X11ExcludeTimers;

}  // namespace

void PaintNow(QWidget* window) {
    if (!window || !window->isVisible()) return;
    // The glib event dispatcher does not honour ExcludeSocketNotifiers: the server socket's
    // notifier is switched off by hand, or a datagram would be handled in the middle of the
    // caller (an offer sent from inside the opening of the progress window, a request handled
    // inside the offer's pauses).
    QSocketNotifier* notifier = frontEnd.serverNotifier.get();
    const bool notifierWasOn = notifier && notifier->isEnabled();
    if (notifierWasOn) notifier->setEnabled(false);
    // Bounded: a window system that never exposes the window must not hang the program.
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) &&
           waited.elapsed() < 1000) {
        QCoreApplication::processEvents(kPaintOnly);
        QThread::msleep(2);
    }
    window->repaint();
    QCoreApplication::processEvents(kPaintOnly);
    if (notifierWasOn && frontEnd.serverNotifier.get() == notifier) notifier->setEnabled(true);
}
