#include "app/main_window.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "app/batch.h"
#include "app/device_list.h"
#include "app/port_cause.h"
#include "app/program_paths.h"
#include "app/provisioning.h"
#include "app/server_port.h"
#include "app/test_page.h"
#include "app/ui_text.h"
#include "log/packet_log.h"
#include "platform/system.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/settings_file.h"
#include "setup/setup_form.h"

char g_programPath[kPathSize] = {};

namespace {

SocketHandle serverSocket = kNoSocket;

// Whether a datagram of any kind has reached the server socket in this run; until one has,
// the hint's timer may show the hint. And whether the hint stands in the main window.
bool heardAnything = false;
bool hintShown = false;

// What the last receive left; only the datagram's own bytes are copied out of it, into a message
// that is zero behind them.
std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer;

void ShowStringMessage(WindowRef owner, int id, std::size_t bufferSize, MessageKind kind) {
    char text[256] = {};
    LoadUiString(id, text, bufferSize < sizeof text ? bufferSize : sizeof text);
    ShowMessage(owner, text, kind);
}

// The packet log's first failed write of this run, told with its path and its reason; later
// ones are not.
void TellLogFailure(WindowRef mainWindow) {
    const char* path = TakeFirstLogFailure();
    if (path == nullptr) return;
    char reason[128] = {};
    LogFaultText(FirstLogFault(), reason, sizeof reason);
    char format[256] = {};
    LoadUiString(IDS_LOG_UNWRITABLE_WHY, format, sizeof format);
    char text[sizeof format + sizeof reason + kPathSize] = {};
    std::snprintf(text, sizeof text, format, reason, path);
    ShowMessage(mainWindow, text, MessageKind::Warning);
}

// A failure of the server socket's set-up: the box, then the way out.
int FailInit(WindowRef mainWindow, const char* text, MessageKind kind) {
    ShowMessage(mainWindow, text, kind);
    PostCommand(mainWindow, IDC_CANCEL_BUTTON);
    return 1;
}

// Why the port was refused, as the system tells it, and what to do: after the port message
// where a program holds the port, else alone.
void ShowPortCause(WindowRef mainWindow, const PortHolder& holder, int bindError) {
    char text[1024] = {};
    PortCauseText(holder, bindError, g_programPath, text, sizeof text);
    ShowMessage(mainWindow, text, MessageKind::Error);
}

}  // namespace

SocketHandle ServerSocket() {
    return serverSocket;
}

int OpenServerSocket(WindowRef mainWindow) {
    // A new socket has heard nothing yet.
    heardAnything = false;
    hintShown = false;
    serverSocket = OpenUdpSocket();
    if (serverSocket == kNoSocket)
        return FailInit(mainWindow, "Error on calling socket().", MessageKind::Plain);
    // On failure the socket stays open here; the exit path closes it.
    if (WatchServerSocket(mainWindow, serverSocket) != 0)
        return FailInit(mainWindow, "Error on WSAAsyncSelect().", MessageKind::Plain);
    if (EnableBroadcast(serverSocket) != 0) {
        CloseServerSocket();
        return FailInit(mainWindow, "Error on setsockopt().", MessageKind::Plain);
    }
    if (BindToPort(serverSocket, ServerPort()) != 0) {
        // Asked before anything else runs, while the error is the bind's and the holder holds.
        const int bindError = LastSocketError();
        const PortHolder holder = WhyPortUnavailable(ServerPort(), bindError);
        CloseServerSocket();
        if (PortIsHeld(holder)) {
            char text[80] = {};
            LoadUiString(IDS_PORT_IN_USE, text, sizeof text);
            ShowMessage(mainWindow, text, MessageKind::Error);
        }
        ShowPortCause(mainWindow, holder, bindError);
        PostCommand(mainWindow, IDC_CANCEL_BUTTON);
        return 1;
    }
    return 0;
}

void CloseServerSocket() {
    if (serverSocket != kNoSocket) {
        UnwatchServerSocket(serverSocket);
        CloseSocket(serverSocket);
        serverSocket = kNoSocket;
    }
}

int RunProgram(const char* programPath) {
    char title[128] = {};
    LoadUiString(IDS_TITLE, title, sizeof title);
    if (RaiseRunningInstance(title)) return 0;

    switch (StartSocketLibrary()) {
        case 0:
            break;
        case 2:
            ShowMessage(nullptr, "Wrong WinSock Version", MessageKind::Plain);
            return 1;
        default:
            ShowMessage(nullptr, "Error on WSAStartup()", MessageKind::Plain);
            return 1;
    }

    // A path that does not fit is not kept: the files then lie nowhere rather than somewhere
    // the user did not choose, and the log is silently not written.
    std::memset(g_programPath, 0, sizeof g_programPath);
    ProgramFiles files{};
    if (std::strlen(programPath) < sizeof g_programPath) {
        std::memcpy(g_programPath, programPath, std::strlen(programPath));
        LocateProgramFiles(g_programPath, true, files);
    }
    UsePacketLogFile(files.logPath);

    RunMainWindow();
    StopSocketLibrary();
    return 0;
}

int MainWindowInit(WindowRef mainWindow) {
    const int result = InitMainWindow(mainWindow);
    // Runs also after a failed InitMainWindow, so both boxes may appear one after the other.
    if (!PrepareControls()) {
        ShowStringMessage(mainWindow, IDS_NEED_IE4, 256, MessageKind::Error);
        EndMainWindow(mainWindow, 0);
    }
    return result;
}

int InitMainWindow(WindowRef mainWindow) {
    char title[256] = {};
    LoadUiString(IDS_TITLE, title, sizeof title);
    SetWindowTitle(mainWindow, title);

    // Without the program's path (it did not fit) there is no settings file either: the
    // values fall back to none rather than to a file in the current directory.
    ProgramFiles files{};
    if (g_programPath[0] != '\0') LocateProgramFiles(g_programPath, false, files);
    UseSettingsFile(files.settingsPath, files.section);
    SetProgramIcon(mainWindow);

    const int averageWidth = AverageCharWidth(mainWindow);
    char heading[40] = {};
    LoadUiString(IDS_MAC_HEADING, heading, sizeof heading);
    InsertListColumn(mainWindow, 0, kMacColumnChars * averageWidth, heading);
    std::memset(heading, 0, sizeof heading);
    LoadUiString(IDS_ADDRESS_HEADING, heading, sizeof heading);
    InsertListColumn(mainWindow, 1, kAddressColumnChars * averageWidth, heading);

    if (OpenServerSocket(mainWindow) != 0) return 1;
    // Without the timer there is no hint; the tool works as before.
    ArmHintTimer(mainWindow);

    SetButtonDefaultStyle(mainWindow, IDC_CANCEL_BUTTON, true);
    SetDefaultButtonId(mainWindow, IDC_CANCEL_BUTTON);
    FocusControl(mainWindow, IDC_CANCEL_BUTTON);
    return 0;
}

int StartSetup(WindowRef mainWindow) {
    if (IsChangedDevice(g_state.selectedMac) == 1) {
        ShowStringMessage(mainWindow, IDS_ALREADY_CHANGED, 256, MessageKind::Warning);
        return 0;
    }
    return RunSetup(mainWindow);
}

int RunSetup(WindowRef mainWindow) {
    EnableUiWindow(mainWindow, false);
    const int result = RunSetupDialog(mainWindow);
    if (result != 1) {
        // An OK that the address check sent back has already taken the order.
        AbandonProvisioning(g_state);
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
        return result;
    }
    AwaitDiscover(g_state);
    if (!ArmWakeTimer(mainWindow, REPLY_TIMER_MS)) {
        // Settled before the box: its loop still delivers datagrams, and a provisioning
        // without a timer must not start while the program is on its way out.
        AbandonProvisioning(g_state);
        ShowMessage(mainWindow, kSetTimerFailedText, MessageKind::Plain);
        PostCommand(mainWindow, IDC_CANCEL_BUTTON);
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
        return 1;
    }
    // The main window stays disabled until the exchange ends the provisioning.
    KeepProgressWindow(OpenProgressWindow(mainWindow, ProgressKind::Preparing));
    return 1;
}

int OnMainCommand(WindowRef mainWindow, int command) {
    switch (command) {
        case IDC_CANCEL_BUTTON:
            CloseServerSocket();
            // The program's end ends a provisioning too.
            ForgetCredentials(g_state);
            ReleaseChangedDevices();
            ForgetListedDevices();
            ReleaseBatch();
            PostQuit(0);
            return 1;
        case IDC_OPEN_TEST_PAGE:
            OpenTestPage(mainWindow);
            return 1;
        case IDC_SETUP_ADDRESS:
            StartSetup(mainWindow);
            return 1;
        case IDC_SETUP_SEVERAL:
            StartBatch(mainWindow);
            return 1;
        case IDC_BATCH_STOP:
            StopBatchNow(mainWindow);
            return 1;
        default:
            return 0;
    }
}

namespace {

// The most datagrams handed on before the reply timer's expiry: more than the server socket's
// queue holds, so the drain ends even while hosts keep sending.
constexpr long kMostDrainedDatagrams = 100000;

// Receives one datagram and hands it to the exchange, whose result lands in `result`. False
// when none was waiting, the socket is closed, or the receive failed (the box then shown).
bool ServeOneDatagram(WindowRef mainWindow, int& result) {
    result = 0;
    // A read event that was already queued when a failure path closed the socket.
    if (serverSocket == kNoSocket) return false;

    DatagramSource sender{};
    // A datagram longer than the buffer arrives cut to its first 2048 bytes and is handled
    // like any other: one oversized datagram from any host must not stop the tool.
    const int length =
        ReceiveDatagram(serverSocket, receiveBuffer.data(), receiveBuffer.size(), &sender);
    if (length == kNothingWaiting) return false;
    if (length < 0) {
        ShowMessage(mainWindow, "Error on recvfrom()", MessageKind::Plain);
        PostCommand(mainWindow, IDC_CANCEL_BUTTON);
        result = -1;
        return false;
    }
    if (!heardAnything) {
        heardAnything = true;
        KillHintTimer(mainWindow);
        if (hintShown) WriteControlText(mainWindow, IDC_NO_CAMERA_HINT, "");
        hintShown = false;
    }
    // A datagram shorter than the message reads as zeros behind its end.
    BootpMessage message{};
    std::memcpy(&message, receiveBuffer.data(),
                std::min(static_cast<std::size_t>(length), sizeof message));
    result = HandleDatagram(mainWindow, message, sender);
    // Told once the datagram's handling is over, so that the box's loop finds the exchange in
    // a settled state; the datagrams that arrive meanwhile are handled there as usual.
    if (serverSocket != kNoSocket) TellLogFailure(mainWindow);
    return true;
}

}  // namespace

int OnServerSocketEvent(WindowRef mainWindow, int event) {
    if (event != kSocketReadEvent) return 0;
    int result = 0;
    ServeOneDatagram(mainWindow, result);
    return result;
}

int HandleWaitingDatagrams(WindowRef mainWindow, int limit, bool (*mayGoOn)()) {
    int handled = 0;
    while (handled < limit && (handled == 0 || mayGoOn())) {
        int result = 0;
        if (!ServeOneDatagram(mainWindow, result)) break;
        ++handled;
    }
    return handled;
}

void OnWakeTimerExpired(WindowRef mainWindow) {
    int result = 0;
    for (long n = 0; n < kMostDrainedDatagrams && ServeOneDatagram(mainWindow, result); ++n) {
    }
    // A failed receive has shown its box and the program is on its way out.
    if (result == -1) return;
    // The timer is still armed only while a provisioning is pending on an open socket: a
    // matched request, a refusal and every failure path have killed it.
    if (IsProvisioningPending(g_state) && serverSocket != kNoSocket) HandleReplyTimeout(mainWindow);
}

void OnHintTimerExpired(WindowRef mainWindow) {
    // One shot: the timer goes, whatever it finds.
    KillHintTimer(mainWindow);
    if (heardAnything || serverSocket == kNoSocket) return;
    char text[512] = {};
    LoadUiString(NothingHeardHintId(), text, sizeof text);
    WriteControlText(mainWindow, IDC_NO_CAMERA_HINT, text);
    hintShown = true;
}
