// The setup form (dialog IDD_SETUP), run modally on the modal stack.

#include <QPointer>

#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "setup/setup_form.h"

int RunSetupDialog(WindowRef mainWindow) {
    TemplateWindow* owner = LiveWindow(mainWindow);
    QPointer<SetupForm> form = new SetupForm(owner);
    SetupDialogInit(form);
    CentreOnScreen(form);
    int result = RunModal(form);
    delete form;
    // A quit that ended the loop gives 0, as a dialog loop ended by the quit message does.
    if (frontEnd.mainEnded) result = 0;
    return result;
}

void EndSetupDialog(WindowRef dialog, int result) {
    if (TemplateWindow* w = LiveWindow(dialog)) w->done(result);
}
