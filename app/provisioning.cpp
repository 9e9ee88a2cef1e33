#include "app/provisioning.h"

#include <cstdio>
#include <cstring>

#include "app/batch.h"
#include "app/device_list.h"
#include "app/main_window.h"
#include "app/other_server_advice.h"
#include "app/reply_broadcast.h"
#include "log/packet_log.h"
#include "platform/system.h"
#include "protocol/exchange.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/address_probe.h"
#include "setup/setup_form.h"

namespace {

WindowRef progressWindow = nullptr;

void CloseProgressWindow() {
    // A batch keeps its own window from one camera to the next.
    if (BatchRunning()) return;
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

// The target's DHCPREQUEST that names this PC: the timer ends, the verdict is checked, and an
// accepted one is acknowledged and shown with the camera's new address.
int AnswerRequest(WindowRef mainWindow, const BootpMessage& request, const DatagramSource& sender,
                  const char* mac) {
    KillWakeTimer(mainWindow);
    const int result = CheckVerdict(mainWindow, request);
    if (result == 0) {
        SendAck(mainWindow, request, sender);
        // The row shows the address that the accepted request asks for (option 50).
        const Verdict verdict = ReadVerdict(request);
        UpsertDevice(mainWindow, mac, verdict.requestedAddress);
        RememberChangedDevice(mac);
        UpdateBatchButton(mainWindow);
        NoteCameraOutcome(CameraOutcome::Acknowledged, verdict.requestedAddress);
    }
    if (BatchRunning()) {
        // A failed acknowledgement has closed the socket: the program is on its way out.
        if (ServerSocket() == kNoSocket)
            AbandonBatch();
        else
            ContinueBatch(mainWindow);
        return result;
    }
    EnableUiWindow(mainWindow, true);
    RaiseUiWindow(mainWindow);
    return result;
}

// A batch's camera whose DHCPREQUEST named another server never asks this PC again: it ends
// at once instead of at the reply timer.
void EndCameraTurnedElsewhere(WindowRef mainWindow) {
    std::uint8_t otherServer[4] = {};
    ExpireProvisioning(g_state, otherServer);
    KillWakeTimer(mainWindow);
    char advice[256] = {};
    OtherServerAdvice(otherServer, advice);
    NoteCameraOutcome(CameraOutcome::OtherServer, advice);
    ContinueBatch(mainWindow);
}

void Pause(unsigned milliseconds) {
    if (BatchRunning())
        PauseInBatch(milliseconds);
    else
        SleepMs(milliseconds);
}

// Every failure of a reply is fatal: the sockets close, the box explains, the program leaves
// through the Exit command.
int FailReply(WindowRef mainWindow, SocketHandle replySocket, const char* text) {
    if (replySocket != kNoSocket) CloseSocket(replySocket);
    CloseServerSocket();
    // Settled before the box: the reply timer must not expire into its message loop and show
    // a time-out over it.
    KillWakeTimer(mainWindow);
    // The provisioning ends with the program.
    ForgetCredentials(g_state);
    ShowMessage(mainWindow, text, MessageKind::Plain);
    PostCommand(mainWindow, IDC_CANCEL_BUTTON);
    return 1;
}

// Builds and broadcasts one reply; `sendFailure` is the format of the failed-send text.
int SendReply(WindowRef mainWindow, const BootpMessage& request, std::uint8_t type,
              const DatagramSource& arrival, const char* sendFailure) {
    const bool sent = BroadcastReply(request, type, arrival, sendFailure,
                                     [mainWindow](SocketHandle replySocket, const char* text) {
                                         FailReply(mainWindow, replySocket, text);
                                     });
    return sent ? 0 : 1;
}

}  // namespace

WindowRef ProgressWindow() {
    return progressWindow;
}

void KeepProgressWindow(WindowRef window) {
    progressWindow = window;
}

int HandleDatagram(WindowRef mainWindow, const BootpMessage& message,
                   const DatagramSource& sender) {
    // The decision changes only the state; the record of the datagram is written first.
    const DatagramDecision decision = DecideDatagram(message, g_state, IsAddressOfThisPc);
    LogReceivedPacket(message, sender, decision.compatible);
    switch (decision.action) {
        case DatagramAction::Record:
            return 0;
        case DatagramAction::Offer:
            return SendOffer(mainWindow, message, sender);
        case DatagramAction::CheckVerdict:
            return AnswerRequest(mainWindow, message, sender, decision.mac);
        case DatagramAction::List:
            break;
    }
    char senderText[kTextSize];
    AddressText(sender.address, senderText);
    NoteDeviceInterface(decision.mac, sender.arrivalInterface);
    UpsertDevice(mainWindow, decision.mac, senderText);
    if (BatchRunning() && IsProvisioningPending(g_state) && !IsNoAddress(g_state.otherServer))
        EndCameraTurnedElsewhere(mainWindow);
    return 0;
}

int CheckVerdict(WindowRef mainWindow, const BootpMessage& request) {
    const Verdict verdict = ReadVerdict(request);
    if (verdict.accepted) {
        CloseProgressWindow();
        return 0;
    }
    // A refused request ends the provisioning: its box, and the user may start anew at once.
    char text[256] = {};
    LoadUiString(verdict.refusalMessage, text, sizeof text);
    // A batch names the cause in its summary instead.
    if (BatchRunning())
        NoteCameraOutcome(CameraOutcome::Refused, text);
    else
        ShowMessage(mainWindow, text,
                    verdict.refusalIsWarning ? MessageKind::Warning : MessageKind::Error);
    CloseProgressWindow();
    ClearProvisioningState(g_state);
    return -1;
}

void HandleReplyTimeout(WindowRef mainWindow) {
    std::uint8_t otherServer[4] = {};
    ExpireProvisioning(g_state, otherServer);
    KillWakeTimer(mainWindow);
    CloseProgressWindow();
    char text[256] = {};
    LoadUiString(IDS_REPLY_TIMEOUT, text, sizeof text);
    if (BatchRunning()) {
        NoteCameraOutcome(CameraOutcome::TimedOut, text);
        ContinueBatch(mainWindow);
        return;
    }
    ShowMessage(mainWindow, text, MessageKind::Error);
    if (!IsNoAddress(otherServer)) {
        char advice[256] = {};
        OtherServerAdvice(otherServer, advice);
        ShowMessage(mainWindow, advice, MessageKind::Warning);
    }
    EnableUiWindow(mainWindow, true);
    RaiseUiWindow(mainWindow);
}

int SendOffer(WindowRef mainWindow, const BootpMessage& discover, const DatagramSource& arrival) {
    ShowProgressLabel(IDS_SETTING_ADDRESS);
    if (SendReply(mainWindow, discover, DHCP_OFFER, arrival,
                  "Calling &sendto() failed for reply.(Err=%d)") != 0)
        return 1;
    SleepMs(kPauseAfterOfferMs);
    ShowProgressLabel(IDS_VERIFYING);
    // The longer pause: in a batch, the next camera's address check runs within it.
    Pause(kPauseWhileVerifyingMs);
    return 0;
}

int SendAck(WindowRef mainWindow, const BootpMessage& request, const DatagramSource& arrival) {
    if (SendReply(mainWindow, request, DHCP_ACK, arrival,
                  "Calling sendto() failed for reply.(Err=%d)") != 0)
        return 1;
    ClearProvisioningState(g_state);
    return 0;
}
