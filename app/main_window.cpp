#include "app/main_window.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "app/batch.h"
#include "app/device_list.h"
#include "app/exchange_road.h"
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

// Whether the hint stands in the main window (until the road has heard anything, the hint's
// timer may show it).
bool hintShown = false;
WindowRef roadWindow = nullptr;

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

ExchangeRoad& WindowRoad() {
    // Never destroyed: the batch and the single exchange, statics of their own, still let go of
    // it at the program's end, whatever the order of the statics' ends.
    static ExchangeRoad* const road = new ExchangeRoad;
    return *road;
}

SocketHandle ServerSocket() {
    return WindowRoad().Socket();
}

bool ArmWakeForRoad(WindowRef mainWindow) {
    const ExchangeClock wait = WindowRoad().WaitBeforeWake();
    if (wait == kNeverWake) {
        KillWakeTimer(mainWindow);
        return true;
    }
    // The longest wait a timer takes is the reply time; the road wakes again from there.
    return ArmWakeTimer(mainWindow,
                        static_cast<unsigned>(std::min<ExchangeClock>(wait, REPLY_TIMER_MS)));
}

// What the window does with what the road tells it.
void ListenToRoad(WindowRef mainWindow) {
    roadWindow = mainWindow;
    ExchangeRoad::Events& events = WindowRoad().events;
    events.unwatch = UnwatchServerSocket;
    events.heard = [](const HeardDevice& device) {
        NoteDeviceInterface(device.mac, device.interfaceIndex);
        UpsertHeardDevice(roadWindow, device.mac, device.address, device.relay);
        BatchHeard(device);
    };
    events.firstDatagram = [] {
        KillHintTimer(roadWindow);
        if (hintShown) WriteControlText(roadWindow, IDC_NO_CAMERA_HINT, "");
        hintShown = false;
    };
    // Told once the datagram's handling is over, so that the box's loop finds the road settled;
    // the datagrams that arrive meanwhile are handled there as usual.
    events.afterDatagram = [] {
        if (ServerSocket() != kNoSocket) TellLogFailure(roadWindow);
    };
    // Every failure of a reply is fatal: the road has closed the socket, the box explains, the
    // program leaves through the Exit command.
    events.replyFailed = [](const char* text) {
        KillWakeTimer(roadWindow);
        ShowMessage(roadWindow, text, MessageKind::Plain);
        PostCommand(roadWindow, IDC_CANCEL_BUTTON);
    };
    events.wakeChanged = [] {
        if (!ArmWakeForRoad(roadWindow)) {
            // Settled before the box: its loop still delivers datagrams, and no exchange may go
            // on without its deadlines while the program is on its way out.
            WindowRoad().ForgetAll();
            CloseServerSocket();
            ShowMessage(roadWindow, kSetTimerFailedText, MessageKind::Plain);
            PostCommand(roadWindow, IDC_CANCEL_BUTTON);
        }
    };
}

int OpenServerSocket(WindowRef mainWindow) {
    // A new socket has heard nothing yet.
    hintShown = false;
    ListenToRoad(mainWindow);
    const ExchangeRoad::Opened opened = WindowRoad().Open(
        [mainWindow](SocketHandle socket) { return WatchServerSocket(mainWindow, socket); });
    switch (opened.failure) {
        case ExchangeRoad::OpenFailure::none:
            return 0;
        case ExchangeRoad::OpenFailure::socket:
            return FailInit(mainWindow, "Error on calling socket().", MessageKind::Plain);
        case ExchangeRoad::OpenFailure::watch:
            // The socket stays open here; the exit path closes it.
            return FailInit(mainWindow, "Error on WSAAsyncSelect().", MessageKind::Plain);
        case ExchangeRoad::OpenFailure::broadcast:
            CloseServerSocket();
            return FailInit(mainWindow, "Error on setsockopt().", MessageKind::Plain);
        case ExchangeRoad::OpenFailure::bind:
            break;
    }
    CloseServerSocket();
    if (PortIsHeld(opened.holder)) {
        char text[80] = {};
        LoadUiString(IDS_PORT_IN_USE, text, sizeof text);
        ShowMessage(mainWindow, text, MessageKind::Error);
    }
    ShowPortCause(mainWindow, opened.holder, opened.bindError);
    PostCommand(mainWindow, IDC_CANCEL_BUTTON);
    return 1;
}

void CloseServerSocket() {
    WindowRoad().Close();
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
    // The exchange's ending and its deadlines reach this window.
    ListenToRoad(mainWindow);
    EnableUiWindow(mainWindow, false);
    const int result = RunSetupDialog(mainWindow);
    if (result != 1) {
        // An OK that the address check sent back has already taken the order: its secrets go.
        ForgetCredentials(g_state);
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
        return result;
    }
    // The main window stays disabled until the exchange ends. A wake timer that cannot be
    // armed ends the program (the road's wakeChanged tells it).
    if (StartSingleExchange(mainWindow) && ServerSocket() != kNoSocket)
        KeepProgressWindow(OpenProgressWindow(mainWindow, ProgressKind::Preparing));
    else {
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
    }
    return 1;
}

int OnMainCommand(WindowRef mainWindow, int command) {
    switch (command) {
        case IDC_CANCEL_BUTTON:
            CloseServerSocket();
            // The program's end ends the exchanges too.
            ForgetSingleExchange();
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

// The most datagrams handed on before the wake timer's deadlines: more than the server socket's
// queue holds, so the drain ends even while hosts keep sending.
constexpr long kMostDrainedDatagrams = 100000;

// Receives one datagram and hands it to the road. False when none was waiting, the socket is
// closed, or the receive failed (the box then shown, and `result` -1).
bool ServeOneDatagram(WindowRef mainWindow, int& result) {
    result = 0;
    switch (WindowRoad().ReceiveOne()) {
        case ExchangeRoad::Receive::handled:
            return true;
        case ExchangeRoad::Receive::nothing:
            return false;
        case ExchangeRoad::Receive::failed:
            break;
    }
    ShowMessage(mainWindow, "Error on recvfrom()", MessageKind::Plain);
    PostCommand(mainWindow, IDC_CANCEL_BUTTON);
    result = -1;
    return false;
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
    // Datagrams that were already queued come first, as they would on Windows, where timer
    // messages wait for every posted one: a request that came in time is answered in time.
    int result = 0;
    for (long n = 0; n < kMostDrainedDatagrams && ServeOneDatagram(mainWindow, result); ++n) {
    }
    // A failed receive has shown its box and the program is on its way out.
    if (result == -1) return;
    WindowRoad().Serve();
}

bool ExpireReplyTimeNow(WindowRef mainWindow) {
    if (WindowRoad().NextWake() == kNeverWake) return false;
    AdvanceRoadClockForTest(REPLY_TIMER_MS);
    OnWakeTimerExpired(mainWindow);
    return true;
}

void OnHintTimerExpired(WindowRef mainWindow) {
    // One shot: the timer goes, whatever it finds.
    KillHintTimer(mainWindow);
    if (WindowRoad().HeardAnything() || ServerSocket() == kNoSocket) return;
    char text[512] = {};
    LoadUiString(NothingHeardHintId(), text, sizeof text);
    WriteControlText(mainWindow, IDC_NO_CAMERA_HINT, text);
    hintShown = true;
}
