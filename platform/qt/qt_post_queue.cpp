// The posted-command queue: what the core posts to the main window (PostCommand, the quit)
// runs after the current event, one post at a time, in the order of posting.

#include <QTimer>
#include <deque>
#include <memory>

#include "app/main_window.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"

namespace {

// Posted actions run from a zero-time timer, so that a paint-only wait (which handles no
// timer) cannot run them early.
std::unique_ptr<QTimer> postTimer;
std::deque<std::function<void()>> posted;

void RunPosted() {
    if (posted.empty()) return;
    std::function<void()> next = std::move(posted.front());
    posted.pop_front();
    // Later posts run after this one, also while it runs a nested loop.
    if (!posted.empty()) postTimer->start(0);
    next();
}

}  // namespace

void OpenPostQueue() {
    postTimer = std::make_unique<QTimer>();
    postTimer->setSingleShot(true);
    QObject::connect(postTimer.get(), &QTimer::timeout, RunPosted);
}

void ClosePostQueue() {
    posted.clear();
    postTimer.reset();
}

void Post(std::function<void()> action) {
    if (!postTimer) return;
    posted.push_back(std::move(action));
    if (!postTimer->isActive()) postTimer->start(0);
}

bool PostsWaiting() {
    return !posted.empty();
}

void PostCommand(WindowRef mainWindow, int command) {
    Post([mainWindow, command] {
        if (TemplateWindow::IsLive(mainWindow)) {
            OnMainCommand(mainWindow, command);
        }
    });
}
