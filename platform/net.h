#pragma once
// The socket library as the portable code uses it: the BSD calls common to WinSock and POSIX,
// each named after what it does for its caller. Implemented in platform/posix and
// platform/win32, and by the scriptable fake of the unit tests.

#include <cstddef>
#include <cstdint>

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Where a datagram came from, as the receive call reports it.
struct DatagramSource {
    std::uint8_t address[4];       // source IPv4 address, network order
    std::uint16_t port;            // source port, host order
    int arrivalInterface;          // interface on which it arrived (0 when unknown)
    std::uint8_t localAddress[4];  // address it was received on, network order (0.0.0.0 when
                                   // unknown; may be the destination, 255.255.255.255)
    bool truncated;                // the datagram was longer than the buffer and was cut
    std::uint8_t destination[4];   // the destination in its IP header, network order: one of
                                   // ours for a unicast, a broadcast address for a broadcast
                                   // (0.0.0.0 when unknown)
};

// One IPv4 address of one of the PC's network interfaces.
struct InterfaceAddress {
    int interfaceIndex;       // the system's index, as DatagramSource::arrivalInterface gives it
    std::uint8_t address[4];  // network order
    std::uint8_t netmask[4];  // network order
    bool loopback;
    bool noArp;  // the link resolves no addresses (a tunnel, WireGuard, PPP): nobody is asked there
};
inline constexpr int kMaxInterfaceAddresses = 64;

// True when `address` lies in the subnet of `entry` (its address under its mask).
inline bool InSubnetOf(const std::uint8_t address[4], const InterfaceAddress& entry) {
    for (int i = 0; i < 4; ++i)
        if ((address[i] & entry.netmask[i]) != (entry.address[i] & entry.netmask[i])) return false;
    return true;
}

// The IPv4 addresses of the PC's interfaces that are up, in the system's order (an interface's
// primary address before its secondary ones). Fills at most `capacity` entries and returns how
// many it filled, or -1 when the system cannot tell.
int ListInterfaceAddresses(InterfaceAddress* list, int capacity);

// How the routing table sends a datagram to an address.
struct RouteToAddress {
    int interfaceIndex;         // the interface it leaves by
    bool onLink;                // straight to the address on that link, not through a router
    bool defaultRoute = false;  // the route taken is the default route (prefix length 0), not one
                                // made for the address's network
};
// 0 when `route` is filled; 1 when no route leads to `address`; -1 when the system cannot tell.
int FindRoute(const std::uint8_t address[4], RouteToAddress* route);

// The name under which the system's own tools know interface `interfaceIndex` (Linux: the
// kernel's name, eth0; Windows: the adapter's friendly name, "Ethernet 2"), cut to `size`.
// 0 when filled; non-zero when the system has no such interface or cannot tell.
int InterfaceName(int interfaceIndex, char* name, std::size_t size);
// The command line with which an administrator gives the interface named `name` the address
// `address` under `netmask` with the system's own tool (Linux: ip; Windows: netsh, on two lines
// joined by the Command Prompt's ^), cut to `size`.
void AddAddressCommand(const char* name, const std::uint8_t address[4],
                       const std::uint8_t netmask[4], char* command, std::size_t size);
// True where that command must be run by an administrator (Windows: in a Command Prompt run as
// administrator); false where it asks for the rights itself (Linux: sudo).
bool AddAddressNeedsAdministrator();

// The PC's address on interface `interfaceIndex` found without the interface list, for when that
// list cannot be had: the source address of a socket pinned to the interface. 0 on success.
int PinnedInterfaceAddress(int interfaceIndex, std::uint8_t address[4]);

// Starts and stops the socket library (WSAStartup asking for 1.1, WSACleanup).
// 0 started; 1 the start failed; 2 the library does not give version 1.1.
int StartSocketLibrary();
void StopSocketLibrary();

// The error code of the last failed socket call of this thread (WSAGetLastError / errno).
int LastSocketError();
// True when `error` is the time-out of a receive or send that has a time-out set.
bool IsTimeoutError(int error);

// The receive queue that BindToPort asks for on the server socket, which must hold everything
// that arrives while the tool does not read: the 13 s of pauses after an offer are the longest
// such gap. The kernel charges each queued datagram its buffer's true size, not its payload: a
// 492-byte discover costs 1280 bytes on a veth link (measured with 300 simulated cameras) and
// up to about 2.5 KiB behind a NIC driver that receives into 2 KiB buffers. Planned for 500
// broadcasting hosts at one datagram a second, several times the 300 cameras at one per 3 s of
// a busy floor, with a quarter for margin: 500 /s x 13 s x 2560 B x 1.25 = 20.8 MB.
inline constexpr long kPlannedDatagramsPerSecond = 500;
inline constexpr long kLongestPauseSeconds = 13;
inline constexpr long kBytesPerQueuedDatagram = 2560;
inline constexpr long kServerQueueBytes =
    kPlannedDatagramsPerSecond * kLongestPauseSeconds * kBytesPerQueuedDatagram * 5 / 4;
static_assert(kServerQueueBytes == 20800000);

SocketHandle OpenUdpSocket();  // AF_INET, SOCK_DGRAM; kNoSocket on failure
void CloseSocket(SocketHandle socket);
int EnableBroadcast(SocketHandle socket);  // SO_BROADCAST = 1; 0 on success
// INADDR_ANY; 0 on success. Also asks for a receive queue of kServerQueueBytes (what the system
// grants beyond its own limit is not a failure).
int BindToPort(SocketHandle socket, std::uint16_t port);

// Why BindToPort could not have a port: what the system tells of the port's holder.
struct PortHolder {
    enum Kind {
        NoRight,       // the process lacks the right to bind a port this low (Linux EACCES)
        HeldBy,        // a process holds it, and the system names it
        HeldByUnseen,  // a socket holds it, but whose cannot be seen without more rights
        Unknown,       // no holder found: the port's table cannot be read or lists no socket
    } kind;
    char name[64];     // HeldBy: the holder's program name
    unsigned pid;      // HeldBy: its process id
    char service[64];  // HeldBy: the one service that process runs, where the system says so
    char command[64];  // the command that shows the port's holder, with administrator rights
};
// Asked right after a failed BindToPort of `port`, with the error that bind left
// (LastSocketError).
PortHolder WhyPortUnavailable(std::uint16_t port, int bindError);

// Receives one datagram into `buffer`. Returns the number of bytes placed in the buffer, or -1
// on failure (LastSocketError tells why). A datagram longer than `size` fills the buffer,
// sets source->truncated and counts as received. Returns kNothingWaiting when no datagram is
// queued (a read event can be spurious: WSAEWOULDBLOCK / EAGAIN on a non-blocking socket);
// an interrupted call (EINTR) is retried inside.
inline constexpr int kNothingWaiting = -2;
int ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t size,
                    DatagramSource* source);

// The link a reply leaves by: the interface its request came in on and the PC's address there.
// Both zero: wherever the routing table sends a limited broadcast.
struct ReplyRoute {
    int interfaceIndex;
    std::uint8_t localAddress[4];  // network order
};

// Sends one datagram to 255.255.255.255 at `port` out of `route`'s link, so that a limited
// broadcast reaches the link the request came from, route or no route, and only that link.
// Where the platform cannot pin the link, the datagram follows the routing table. Returns the
// number of bytes sent or -1.
int SendBroadcast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                  std::uint16_t port, const ReplyRoute& route);

// Sends one datagram to `address` at `port` from `socket` (a relay agent's reply leaves the
// server socket, so that it comes from the server's port). Returns the number of bytes sent or -1.
int SendUnicast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                const std::uint8_t address[4], std::uint16_t port);

// --- The raw ICMP socket of the address probe ---
SocketHandle OpenRawIcmpSocket();  // kNoSocket when it cannot be opened (no right to do so)
int SetReceiveTimeout(SocketHandle socket, unsigned milliseconds);  // 0 on success
int SetSendTimeout(SocketHandle socket, unsigned milliseconds);     // 0 on success
// Turns a probe's address text into an address: first as a host name, then as a dotted quad.
// 0 on success.
int ResolveProbeTarget(const char* text, std::uint8_t address[4]);
// Sends `size` bytes of ICMP to `address`. Returns bytes sent or -1.
int SendIcmp(SocketHandle socket, const std::uint8_t* data, std::size_t size,
             const std::uint8_t address[4]);
// Receives one ICMP datagram with its IPv4 header. Returns its length or -1; a datagram longer
// than `size` is a failure whose error is not a time-out.
int ReceiveIcmp(SocketHandle socket, std::uint8_t* buffer, std::size_t size);

// --- Echo without the raw socket's right ---
// What the PC offers an ordinary user for ICMP echo: on Linux an ICMP datagram socket (allowed
// where net.ipv4.ping_group_range admits the user's group), on Windows the ICMP service of
// iphlpapi (IcmpCreateFile), which needs no administrator.
using EchoService = std::intptr_t;
inline constexpr EchoService kNoEchoService = -1;
// `identifier` is the request's identifier as its two bytes lie in the request (read low byte
// first); where the system sets the identifier itself, it is asked for this one. kNoEchoService
// when there is no such service for this user.
EchoService OpenEchoService(std::uint16_t identifier);
void CloseEchoService(EchoService service);

// What one echo exchange gave.
enum class EchoOutcome {
    Reply,    // an echo reply to this service's requests arrived
    Other,    // something else arrived in time (an ICMP error, a foreign message)
    Timeout,  // nobody answered within the wait
    Failed,   // the attempt failed: not sent, not read, or the system reports another trouble
              // than nobody answering (no route, no resources)
};
// Sends the echo request `request` (`size` bytes from its ICMP header on; where the system
// writes the header itself, only the bytes after it are handed over) to `address` and waits up
// to `milliseconds` for one answer.
EchoOutcome ExchangeEcho(EchoService service, const std::uint8_t* request, std::size_t size,
                         const std::uint8_t address[4], unsigned milliseconds);

// --- Who holds an address on the local link (ARP) ---
// Only an answer given after the question began counts: a table entry from before says who held
// the address then, not now.
enum class LinkHeard {
    Answered,  // a host answered for the address since the question began, or the
               // administrator has fixed its entry
    Asking,    // asked, and nobody has answered yet
    Unasked,   // what the system knows is older than the question, and it is not asking again
    Unknown,   // the system cannot tell
};
using NeighbourQuery = std::intptr_t;
inline constexpr NeighbourQuery kNoNeighbourQuery = -1;
// The system's own resolution, asked without any right: one UDP datagram to the address's
// discard port makes the system resolve it on its link, and its neighbour table tells the answer
// (Linux through netlink; Windows with SendARP beside, and the table where SendARP is not
// implemented). Meant for an address the routing table reaches on link `interfaceIndex`.
// kNoNeighbourQuery when it cannot be asked.
NeighbourQuery StartNeighbourQuery(const std::uint8_t address[4], int interfaceIndex);
// An ARP probe from 0.0.0.0 (RFC 5227) for `address` on interface `interfaceIndex`, three
// broadcasts a second apart: a question that needs no address of the PC in that network, only the
// right to send raw frames. kNoNeighbourQuery where that right or such a link is missing.
NeighbourQuery StartArpProbe(const std::uint8_t address[4], int interfaceIndex);
LinkHeard PollNeighbourQuery(NeighbourQuery query);
void EndNeighbourQuery(NeighbourQuery query);

// --- Whether a host answers a TCP connection ---
// A non-blocking connection, started and then asked, never waited for.
enum class TcpHeard {
    Connected,  // the connection was made
    Refused,    // the host answered with a reset: it holds the address, nothing listens there
    Pending,    // no answer yet
    Failed,     // no route, unreachable, or the system could not try
};
using TcpAttempt = std::intptr_t;
inline constexpr TcpAttempt kNoTcpAttempt = -1;
// Starts a connection to `address` at `port`; kNoTcpAttempt when it cannot be started.
TcpAttempt StartTcpConnect(const std::uint8_t address[4], std::uint16_t port);
TcpHeard PollTcpConnect(TcpAttempt attempt);
// Closes the attempt's socket; nothing is sent on it.
void EndTcpConnect(TcpAttempt attempt);
