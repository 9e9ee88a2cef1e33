#include "app/provisioning.h"

#include <cstring>

#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/other_server_advice.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"

namespace {

WindowRef progressWindow = nullptr;

void CloseProgressWindow() {
    if (progressWindow) DestroyUiWindow(progressWindow);
    // The handle is dead from here on; nothing may show a box owned by it.
    progressWindow = nullptr;
}

void ShowProgressLabel(int id) {
    if (!progressWindow) return;
    char text[256] = {};
    LoadUiString(id, text, sizeof text);
    WriteControlText(progressWindow, IDC_PROGRESS_LABEL, text);
}

void ShowStringBox(WindowRef owner, int id, MessageKind kind) {
    char text[256] = {};
    LoadUiString(id, text, sizeof text);
    ShowMessage(owner, text, kind);
}

// The one camera of the setup form, as the window shows its exchange.
class SingleCamera final : public ExchangeUser {
  public:
    WindowRef mainWindow = nullptr;

    void Label(const std::string&, int labelId) override { ShowProgressLabel(labelId); }

    void Ended(const ExchangeOutcome& outcome) override {
        switch (outcome.ending) {
            case ExchangeEnding::acknowledged:
                CloseProgressWindow();
                // The row shows the address that the accepted request asks for (option 50).
                UpsertDevice(mainWindow, outcome.mac.c_str(), outcome.verdict.requestedAddress);
                RememberChangedDevice(outcome.mac.c_str());
                UpdateBatchButton(mainWindow);
                break;
            case ExchangeEnding::refused:
                // A refused request ends the provisioning: its box, and the user may start anew.
                ShowStringBox(
                    mainWindow, outcome.verdict.refusalMessage,
                    outcome.verdict.refusalIsWarning ? MessageKind::Warning : MessageKind::Error);
                CloseProgressWindow();
                break;
            case ExchangeEnding::timedOut:
            case ExchangeEnding::otherServer: {
                CloseProgressWindow();
                ShowStringBox(mainWindow, IDS_REPLY_TIMEOUT, MessageKind::Error);
                if (!IsNoAddress(outcome.otherServer)) {
                    char advice[256] = {};
                    OtherServerAdvice(outcome.otherServer, advice);
                    ShowMessage(mainWindow, advice, MessageKind::Warning);
                }
                break;
            }
            case ExchangeEnding::stopped:
            case ExchangeEnding::none:
                CloseProgressWindow();
                break;
        }
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
    }
};

SingleCamera single;

}  // namespace

WindowRef ProgressWindow() {
    return progressWindow;
}

void KeepProgressWindow(WindowRef window) {
    progressWindow = window;
}

bool StartSingleExchange(WindowRef mainWindow) {
    single.mainWindow = mainWindow;
    const ExchangeOrder order{g_state.targetMac, g_state.newIp,      g_state.userName,
                              g_state.password,  g_state.subnetMask, g_state.router};
    // The window waits for the reply time and names another server then.
    const bool started = WindowRoad().Start(order, ExchangePolicy{false}, &single);
    // The exchange holds the order now; the state keeps the selection alone.
    ClearProvisioningState(g_state);
    return started;
}

bool SingleExchangeRunning() {
    return WindowRoad().Running(&single) > 0;
}

void ForgetSingleExchange() {
    WindowRoad().Forget(&single);
}
