// The progress windows (dialog IDD_PROGRESS, and the batch's IDD_BATCH_PROGRESS): opened at the
// owner's corner and painted before the caller goes on; the hook of the screenshots sees each one.

#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/test_hooks.h"
#include "setup/setup_form.h"

namespace {

std::function<void(QWidget*)> progressHook;

}  // namespace

void SetProgressWindowHook(std::function<void(QWidget*)> hook) {
    progressHook = std::move(hook);
}

WindowRef OpenProgressWindow(WindowRef owner, ProgressKind kind) {
    TemplateWindow* ownerWindow = LiveWindow(owner);
    auto* window = new ProgressWindow(ownerWindow);
    window->setObjectName(kind == ProgressKind::Preparing ? "preparingWindow" : "probingWindow");
    if (kind == ProgressKind::Preparing) {
        PreparingWindowInit(window);
    } else {
        ProbingWindowInit(window);
    }
    ShowProgressWindow(window, ownerWindow, false);
    return window;
}

void ShowProgressWindow(QWidget* window, QWidget* owner, bool activate) {
    // Placed at 0,0 of the owner's client area, not centred.
    if (owner) window->move(owner->mapToGlobal(QPoint(0, 0)));
    window->show();
    if (activate) window->activateWindow();
    PaintNow(window);
    if (progressHook) progressHook(window);
}
