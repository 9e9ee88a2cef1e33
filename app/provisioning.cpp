#include "app/provisioning.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/answer_check.h"
#include "app/batch.h"
#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/other_server_advice.h"
#include "app/ui_text.h"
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

std::string FormatText(int id, const char* first, const char* second = "") {
    char text[256] = {};
    std::snprintf(text, sizeof text, LoadText(id).c_str(), first, second);
    return text;
}

// The list row of a camera set up, with its answer at the new address: the address first, so
// that the row's address is what it always was up to the first space.
std::string RowWithAnswer(const std::string& address, const AnswerState& state) {
    switch (state.answer) {
        case CameraAnswer::answers: {
            const char* way = state.way == AnswerWay::arp    ? "ARP"
                              : state.way == AnswerWay::echo ? "ping"
                                                             : "TCP 80";
            return FormatText(IDS_ROW_ANSWERS, address.c_str(), way);
        }
        case CameraAnswer::silent:
            return FormatText(IDS_ROW_SILENT, address.c_str());
        case CameraAnswer::notAsked:
            return FormatText(IDS_ROW_NOT_ASKED, address.c_str());
        default:
            return address;
    }
}

// The one camera of the setup form, as the window shows its exchange and then its answer at the
// new address.
class SingleCamera final : public ExchangeUser, public RoadTicker {
  public:
    WindowRef mainWindow = nullptr;

    void Label(const std::string&, int labelId) override { ShowProgressLabel(labelId); }

    void Ended(const ExchangeOutcome& outcome) override {
        switch (outcome.ending) {
            case ExchangeEnding::acknowledged:
                // The row shows the address that the accepted request asks for (option 50).
                mac_ = outcome.mac;
                address_ = outcome.verdict.requestedAddress;
                UpsertDevice(mainWindow, mac_.c_str(), address_.c_str());
                RememberChangedDevice(mac_.c_str());
                UpdateBatchButton(mainWindow);
                // A request without its address (no option 50) leaves nothing to ask at.
                if (progressWindow && !BatchRunning() && address_ != "0.0.0.0" &&
                    !address_.empty()) {
                    // The window stays, its label saying what is asked, until the answer.
                    AskForAnswer(DeviceInterfaceOf(mac_.c_str()),
                                 DeviceRelayOf(mac_.c_str())[0] != '\0');
                    return;
                }
                CloseProgressWindow();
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

    // RoadTicker: the answer's questions, then the moment the window closes.
    ExchangeClock NextTick() const override {
        if (closeAt_ != kNeverWake) return closeAt_;
        return check_ ? check_->NextTick() : kNeverWake;
    }
    void Tick(ExchangeClock now) override {
        if (closeAt_ != kNeverWake && now >= closeAt_) {
            Over();
            return;
        }
        if (!check_) return;
        check_->Tick(now);
        Answered(now);
    }

    // The program's end or the next test: nothing more is asked or shown.
    void Forget() {
        WindowRoad().RemoveTicker(this);
        check_.reset();
        closeAt_ = kNeverWake;
    }

  private:
    void AskForAnswer(int cameraInterface, bool behindRelay) {
        WriteControlText(progressWindow, IDC_PROGRESS_LABEL,
                         FormatText(IDS_ANSWER_WAITING, address_.c_str()).c_str());
        check_ = std::make_unique<AnswerCheck>(address_, cameraInterface, behindRelay);
        closeAt_ = kNeverWake;
        WindowRoad().AddTicker(this);
        check_->Begin(WindowRoad().Now());
        Answered(WindowRoad().Now());
    }
    // Once the answer is known: the row says it, and the window's last line for a moment.
    void Answered(ExchangeClock now) {
        const AnswerState state = check_->State();
        if (!AnswerSettled(state.answer)) return;
        UpsertDevice(mainWindow, mac_.c_str(), RowWithAnswer(address_, state).c_str());
        if (progressWindow) {
            WriteControlText(
                progressWindow, IDC_PROGRESS_LABEL,
                FormatText(IDS_ANSWER_LINE, address_.c_str(), LoadText(AnswerTextId(state)).c_str())
                    .c_str());
        }
        check_.reset();
        closeAt_ = now + kAnswerLineShownMs;
    }
    void Over() {
        Forget();
        CloseProgressWindow();
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
    }

    std::string mac_;
    std::string address_;
    std::unique_ptr<AnswerCheck> check_;
    ExchangeClock closeAt_ = kNeverWake;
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
    single.Forget();
}
