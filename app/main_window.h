#pragma once
// The program's frame: start-up, the main window's handlers and the receive path.

#include "platform/net.h"
#include "platform/system.h"
#include "platform/ui.h"

// The entry: single instance, socket library, paths, the main window. Returns the exit code.
int RunProgram(const char* programPath);

// WM_INITDIALOG of the main window: InitMainWindow, then the preparation of the controls.
int MainWindowInit(WindowRef mainWindow);
// 0 when everything succeeded, 1 after a failure (the exit command is then posted).
int InitMainWindow(WindowRef mainWindow);
// Command IDC_SETUP_ADDRESS: a device already re-addressed in this run is refused with its warning
// (0); otherwise the setup runs (RunSetup), 1 when its form closed with OK.
int StartSetup(WindowRef mainWindow);
// Disables the main window, runs the setup form and, after OK, arms the provisioning and opens
// the preparing window (kept as ProgressWindow, app/provisioning.h; the exchange closes it). 1
// when the form closed with OK, otherwise the form's result. A form left after its OK had taken
// the order (the address in use, or not checked and not wanted) leaves no credentials behind.
int RunSetup(WindowRef mainWindow);
// WM_COMMAND: IDC_CANCEL_BUTTON exit, IDC_OPEN_TEST_PAGE, IDC_SETUP_ADDRESS, IDC_SETUP_SEVERAL and
// IDC_BATCH_STOP (the batch, app/batch.h); 1 when handled, else 0.
int OnMainCommand(WindowRef mainWindow, int command);
// WM_SERVER_SOCKET: for a read event (kSocketReadEvent) receives one datagram and hands it on;
// any other event gives 0. -1 after a failed receive (the exit command is then posted).
inline constexpr int kSocketReadEvent = 0x01;   // FD_READ
inline constexpr int kSocketWriteEvent = 0x02;  // FD_WRITE
int OnServerSocketEvent(WindowRef mainWindow, int event);
// WM_TIMER of the wake timer: the datagrams already waiting are handed on first, then the road
// serves the deadlines that have come (the pauses' ends, the reply times, the address checks'
// answers) and arms the timer for the next one.
void OnWakeTimerExpired(WindowRef mainWindow);
// For the GUI tests: the road's clock moves on by the reply time and its deadlines are served,
// as if the reply time had run out. False when nothing waits for a deadline.
bool ExpireReplyTimeNow(WindowRef mainWindow);
// WM_TIMER of the hint's timer, armed when the server socket is ready: when nothing at all has
// reached the socket since, the hint beneath the list (IDC_NO_CAMERA_HINT) tells the user what
// to check, in the words of this platform's firewall. The first datagram takes the hint away.
void OnHintTimerExpired(WindowRef mainWindow);
// For a front end whose read event stands for all the datagrams waiting: handles them one
// after another as separate read events would, until none waits, `limit` are handled, a
// receive fails, or `mayGoOn` (asked before every datagram after the first) says that another
// event must have its turn first. Returns the number of datagrams taken from the socket.
int HandleWaitingDatagrams(WindowRef mainWindow, int limit, bool (*mayGoOn)());

// The window's road (app/exchange_road): the server socket, the packet log and the exchanges.
class ExchangeRoad;
ExchangeRoad& WindowRoad();
// Has the window hear what its road tells (the list, the hint, the log's failure, a reply that
// could not go out, the next wake); OpenServerSocket does it first.
void ListenToRoad(WindowRef mainWindow);
// Arms the wake timer for the road's next deadline (killed when there is none). False when the
// timer cannot be set.
bool ArmWakeForRoad(WindowRef mainWindow);
// The server socket, on the DHCP server port; kNoSocket while it is closed. Only the code
// here opens and closes it.
SocketHandle ServerSocket();
// Opens the server socket, has the front end watch it, allows broadcasts and binds the DHCP
// server port (ServerPort, app/server_port.h). 0 when done; 1 after a failure, whose box has been
// shown and the way out posted.
int OpenServerSocket(WindowRef mainWindow);
// Closes the server socket unless a failure path has closed it already.
void CloseServerSocket();
// The program's own path, as the entry received it.
extern char g_programPath[kPathSize];
