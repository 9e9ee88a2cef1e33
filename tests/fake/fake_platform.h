#pragma once
// The recording fake of the whole platform seam for the unit tests. Every call is journalled
// in order (events), windows and controls keep their state, and each result a test may want
// to script (a refused socket, a failing timer, a dialog result) is a field.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "res/string_table.h"

// Readable names in a failed assertion.
inline void PrintTo(MessageKind kind, std::ostream* out) {
    static constexpr const char* kNames[] = {"Plain", "Error", "Warning", "WarningQuestion"};
    *out << kNames[static_cast<int>(kind)];
}
inline void PrintTo(MessageAnswer answer, std::ostream* out) {
    static constexpr const char* kNames[] = {"Ok", "Yes", "No"};
    *out << kNames[static_cast<int>(answer)];
}

struct FakeMessageBox {
    WindowRef owner;
    std::string text;
    MessageKind kind;
};

struct FakeRow {
    std::string mac;
    std::string address;
    bool focused = false;
};

struct FakeWindow {
    std::string kind;  // "main", "setup", "preparing", "probing"
    WindowRef owner = nullptr;
    bool enabled = true;
    bool destroyed = false;
    std::map<int, std::string> texts;
    std::map<int, bool> controlEnabled;
    std::map<int, bool> defaultStyle;
    int defaultId = 0;
    int focusedControl = 0;
    std::string title;
    // The rows selected in each table, as SelectedTableRows gives them.
    std::map<int, std::vector<int>> selectedRows;
    // The batch progress window's live table: its headings and the cells of each row (as many
    // rows as it was opened with, each empty until set), and its progress bar (done of max).
    std::vector<std::string> liveHeadings;
    std::vector<std::vector<std::string>> liveRows;
    int barMax = 0;
    int barDone = 0;
};

struct FakeDatagram {
    std::vector<std::uint8_t> bytes;
    DatagramSource source{};
};

struct FakeSentDatagram {
    std::vector<std::uint8_t> bytes;
    std::uint16_t port = 0;
    int interfaceIndex = 0;                // the route's interface (0: the routing table)
    std::array<std::uint8_t, 4> source{};  // the route's local address
    bool broadcastEnabled = false;
    // SendUnicast: the destination and the socket it left (0.0.0.0 and -1 for a broadcast).
    std::array<std::uint8_t, 4> destination{};
    SocketHandle fromSocket = -1;
};

struct FakePlatform {
    // Ordered journal of what the code asked the platform to do, e.g. "message 2001",
    // "kill-timer", "destroy preparing", "post-command 2", "enable main 1", "sleep 3000".
    std::vector<std::string> events;

    // --- Window side ---
    Language language = Language::English;
    WindowRef mainWindow = nullptr;  // created by ResetFake
    std::map<WindowRef, FakeWindow> windows;
    std::vector<FakeMessageBox> messages;
    // The buttons that close the next boxes, one per box; without one a box is closed as Enter
    // closes it, with its default button (OK; No for a question).
    std::deque<MessageAnswer> boxAnswers;
    // Runs while a box is "open" (its nested loop): a test may deliver datagrams here.
    std::function<void(const FakeMessageBox&)> onMessage;
    std::vector<FakeRow> rows;  // kept in ascending order of mac, as the sorted list does
    std::vector<std::pair<int, std::string>> columns;  // width, heading
    int averageCharWidth = 7;
    std::vector<int> postedCommands;
    int quitCode = -1;
    int endMainResult = -1;
    bool controlsReady = true;  // what PrepareControls answers
    // The wake timer: armed, whether arming it fails, each delay asked in order (the last is
    // the next wake), and the tick at which it expires while armed.
    bool timerArmed = false;
    bool failTimer = false;
    std::vector<unsigned> wakeDelays;
    std::uint32_t wakeAt = 0;
    // Runs when the code asks for the wake timer, before the answer: a test may look at the
    // state of that moment.
    std::function<void()> onArmTimer;
    // ServeEventsUntil: runs at each step of the fake clock before `done` is asked (a test may
    // deliver a datagram or press a button here); the steps' length and their bound.
    std::function<void()> onServeStep;
    unsigned serveStepMs = 10;
    unsigned serveMostMs = 120000;
    // The hint's timer: armed, and whether arming it fails.
    bool hintTimerArmed = false;
    bool failHintTimer = false;
    // The modal setup form: gets the dialog window, returns what RunSetupDialog returns.
    // Without a script the form ends with 2 (Cancel).
    std::function<int(WindowRef dialog)> setupScript;
    // --- The batch ---
    // Runs inside the batch form after its initialisation; without it the form is cancelled.
    std::function<void(WindowRef dialog)> batchScript;
    // The check list rows of each form: MAC, the address column, checked, greyed.
    struct CheckRow {
        std::string mac;
        std::string address;
        bool checked;
        bool greyed = false;
    };
    std::map<WindowRef, std::vector<CheckRow>> checkRows;
    // Each summary shown as text: the rows' table (headings, then a line per row, cells
    // separated by tabs), an empty line, the skipped addresses' table as the same, an empty
    // line and the counts; the tips of the rows; and what went onto the clipboard.
    std::vector<std::string> summaries;
    std::vector<std::vector<std::string>> summaryTips;
    std::vector<bool> summaryRetry;  // "Set Up the Failed Again" enabled
    std::vector<std::string> clipboard;
    // The save dialog: the names it suggested, and the path it answers (none: cancelled).
    std::vector<std::string> suggestedNames;
    std::optional<std::string> savePath;
    // Runs inside the summary, with its window, before it closes.
    std::function<void(WindowRef summary)> summaryScript;
    // The front end's part of the entry: another instance running, and the modal main window
    // (without a script it runs MainWindowInit on the fake main window and returns).
    bool otherInstance = false;
    std::string raisedTitle;
    std::function<void()> mainWindowScript;
    // Empty: the web page is handed on; else OpenWebAddress fails with this reason.
    std::optional<WebOpenFailure> webFailure;
    std::vector<std::string> openedUrls;

    // --- System ---
    std::uint32_t tick = 1000;
    std::uint32_t processId = 0x1234;
    FirewallKind firewall = FirewallKind::UfwOrFirewalld;
    std::vector<unsigned> sleeps;
    // RunOnWorker: how many workers were started (each runs its work at once); with
    // failWorker none can be, and the work is left to the caller.
    int workersStarted = 0;
    bool failWorker = false;
    LocalTime now{2026, 12, 5, 9, 7, 3, 6};  // Sat Dec 05 09:07:03 2026
    std::string hostName = "torva-pc";
    int hostNameResult = 0;
    // IsDoubleByteLead follows Shift-JIS when set, else a code page without double-byte
    // characters (UTF-8 on Linux).
    bool shiftJisCodePage = true;
    std::uint8_t hostAddress[4] = {192, 168, 0, 10};
    // The folders and files the choice of the program's files looks at: every folder may be
    // written unless listed, no file is readable unless listed, the program's own file and the
    // user folders are unknown unless set. The state folders made are noted.
    std::vector<std::string> unwritableFolders;
    std::vector<std::string> readableFiles;
    std::string runningProgram;
    std::string stateFolder;
    std::string configFolder;
    std::string systemConfigFolder;
    std::vector<std::string> madeFolders;
    int resolveResult = 0;

    // --- Sockets ---
    int startResult = 0;
    int lastError = 0;
    bool failUdpSocket = false;
    bool failBroadcast = false;         // every SO_BROADCAST refused
    bool failBroadcastOnReply = false;  // only on sockets other than the server socket
    bool failBind = false;
    int bindError = 10048;  // the last error a refused bind leaves (WSAEADDRINUSE)
    // What WhyPortUnavailable answers after a refused bind.
    PortHolder portHolder{PortHolder::Unknown, "", 0, "", "show-port-holder"};
    bool failWatch = false;
    // The socket the main window watches, kNoSocket when none.
    SocketHandle watchedSocket = kNoSocket;
    bool failSend = false;
    int sendError = 10051;
    std::map<SocketHandle, bool> openSockets;  // handle -> broadcast enabled
    std::vector<SocketHandle> closedSockets;
    std::deque<FakeDatagram> incoming;
    int receiveError = 0;  // when non-zero the next receive fails with it
    std::vector<FakeSentDatagram> sent;
    // The PC's interfaces as ListInterfaceAddresses reports them; -1 in listResult: it fails.
    std::vector<InterfaceAddress> interfaces;
    int listResult = 0;
    // Raw ICMP: scripted per attempt.
    bool failRawSocket = false;
    bool failReceiveTimeout = false;
    // Every receive time-out set, in milliseconds; with failReceiveTimeoutAfter >= 0, the
    // setting fails once that many have been set.
    std::vector<unsigned> receiveTimeouts;
    int failReceiveTimeoutAfter = -1;
    bool failSendTimeout = false;
    int probeResolveResult = 0;
    std::uint8_t probeTarget[4] = {};
    std::vector<std::vector<std::uint8_t>> icmpSent;
    std::vector<std::array<std::uint8_t, 4>> icmpDestinations;
    // One entry per receive: bytes to deliver, or empty for a time-out.
    std::deque<std::vector<std::uint8_t>> icmpReplies;
    int icmpSendError = 0;     // non-zero: the send fails with it
    int icmpReceiveError = 0;  // non-zero: the receive fails with it (not a time-out)
    // The echo service of a PC that refuses the raw socket: closed unless a test opens it.
    bool echoServiceOpen = false;
    std::uint16_t echoIdentifier = 0;  // the identifier the probe asked for
    std::vector<std::vector<std::uint8_t>> echoSent;
    // One outcome per exchange; without one, a time-out (which takes 1000 ms of the clock).
    std::deque<EchoOutcome> echoOutcomes;
    // The routing table's answer for every address: FindRoute's result, and the route.
    int routeResult = -1;
    RouteToAddress route{};
    // InterfaceName: the name per interface index; without one it fails. AddAddressCommand
    // writes "add-address NAME ADDRESS NETMASK".
    std::map<int, std::string> interfaceNames;
    bool addAddressNeedsAdministrator = false;  // the command of a Windows PC
    // PinnedInterfaceAddress: the address per interface index; without one it fails.
    std::map<int, std::array<std::uint8_t, 4>> pinnedAddresses;
    // The system's resolution of an address on the link: who was asked, on which interface,
    // and the answers of the polls one by one (then linkAnswer for every further poll).
    bool failNeighbourStart = false;
    std::vector<std::array<std::uint8_t, 4>> neighbourAsked;
    std::vector<int> neighbourInterfaces;
    std::deque<LinkHeard> linkAnswers;
    LinkHeard linkAnswer = LinkHeard::Asking;
    int neighbourPolls = 0;
    int openNeighbourQueries = 0;
    // The ARP probe from 0.0.0.0: refused (no right to raw frames) unless allowed; its answers
    // as the link's above.
    bool arpProbeAllowed = false;
    std::vector<int> probeInterfaces;
    std::deque<LinkHeard> probeAnswers;
    LinkHeard probeAnswer = LinkHeard::Asking;
    // The TCP connections: refused to start when failTcpStart, else answered poll by poll
    // (then tcpAnswer for every further poll); the addresses and ports asked.
    bool failTcpStart = false;
    std::vector<std::string> tcpAsked;                      // "ADDRESS:PORT"
    std::vector<std::array<std::uint8_t, 4>> tcpAddresses;  // the same, one per attempt
    std::deque<TcpHeard> tcpAnswers;
    TcpHeard tcpAnswer = TcpHeard::Pending;
    int openTcpAttempts = 0;
    // The cameras of the fake's link take the address of every DHCPACK sent, as a camera does:
    // from then on the link's resolution of that address answers and a connection to it is
    // made, ahead of the scripted answers above (which are the address checks', made before any
    // ACK), and the raw socket's echo of it is answered from it. A test of a camera that does
    // not take its address clears camerasTakeTheirAddress.
    bool camerasTakeTheirAddress = true;
    std::vector<std::array<std::uint8_t, 4>> acknowledgedAddresses;  // yiaddr of each ACK sent

    SocketHandle nextSocket = 100;
    std::uintptr_t nextWindow = 0x1000;
};

FakePlatform& Fake();

// An echo reply from another host that holds `a.b.c.d`, as the raw socket delivers it to the
// probe of that address: IPv4 header from that source, then ICMP with the identifier the probe
// uses (the process id) and the first attempt's sequence number.
inline std::vector<std::uint8_t> EchoReplyFromAnotherHost(std::uint8_t a, std::uint8_t b,
                                                          std::uint8_t c, std::uint8_t d) {
    std::vector<std::uint8_t> bytes(20 + 8 + 32, 0x45);
    bytes[12] = a;
    bytes[13] = b;
    bytes[14] = c;
    bytes[15] = d;
    bytes[20] = 0;  // echo reply
    bytes[21] = 0;
    bytes[24] = static_cast<std::uint8_t>(Fake().processId & 0xFF);
    bytes[25] = static_cast<std::uint8_t>((Fake().processId >> 8) & 0xFF);
    bytes[26] = 0;
    bytes[27] = 0;
    return bytes;
}
// A fresh fake with its main window; the portable program state is reset too.
void ResetFake();
// The window record of a handle (created on first use).
FakeWindow& FakeWindowOf(WindowRef window);
// Lets the wake timer expire now, as it would at its time, when it is armed (OnWakeTimerExpired
// on the main window); false when it is not, and nothing is called.
bool FireWakeTimer();
// Count of journal entries that begin with `prefix`.
int CountEvents(const std::string& prefix);
// Index of the first journal entry that begins with `prefix`, or -1.
int EventIndex(const std::string& prefix);
inline constexpr int kFakeTimeoutError = 10060;
