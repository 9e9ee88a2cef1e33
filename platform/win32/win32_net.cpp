// The socket side of the seam with WinSock 2.2: WSARecvMsg tells each datagram's arrival
// interface (IP_PKTINFO), GetAdaptersAddresses the interfaces' addresses, and a reply socket
// bound to the arrival interface's address, or pinned to it by IP_UNICAST_IF, broadcasts out of
// that link only. The address check falls back on iphlpapi's ICMP service and asks the link with
// SendARP and the neighbour table. A port's holder is found in the UDP tables with their owners'
// process ids.

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/bsd_sockets.h"
#include "platform/neighbour_rule.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "platform/win32/control_messages.h"
#include "platform/win32/echo_status.h"
#include "platform/win32/win32_front.h"
// After winsock2.h, which these extend; ws2tcpip.h before iphlpapi.h, whose neighbour table
// with its states (GetIpNetTable2) is declared only where the socket address types are known.
#include <ws2tcpip.h>
//
#include <iphlpapi.h>
// After iphlpapi.h, whose types it uses.
#include <icmpapi.h>
#include <mswsock.h>
#include <tlhelp32.h>
#include <winsvc.h>

namespace {

constexpr WORD kWinSockVersion = MAKEWORD(2, 2);

// WSARecvMsg is an extension function: its address is asked of the socket's provider once,
// when the server socket is bound. Null where the provider lacks it: then plain recvfrom, and
// the arrival interface stays unknown.
LPFN_WSARECVMSG g_receiveMessage = nullptr;

}  // namespace

int SetSocketTimeout(SocketHandle socket, int option, unsigned milliseconds) {
    // WinSock takes the time-out as a DWORD of milliseconds.
    const DWORD value = milliseconds;
    return setsockopt(ToNative(socket), SOL_SOCKET, option, OptionValue(&value), sizeof value) == 0
               ? 0
               : -1;
}

int StartSocketLibrary() {
    WSADATA data{};
    if (WSAStartup(kWinSockVersion, &data) != 0) return 1;
    if (data.wVersion != kWinSockVersion) {
        WSACleanup();
        return 2;
    }
    return 0;
}

void StopSocketLibrary() {
    WSACleanup();
}

int LastSocketError() {
    return WSAGetLastError();
}
bool IsTimeoutError(int error) {
    return error == WSAETIMEDOUT;
}

SocketHandle OpenUdpSocket() {
    return FromNative(OpenNative(SOCK_DGRAM, 0));
}

namespace {

// Asks for IP_PKTINFO on every datagram of `socket` and for the provider's WSARecvMsg.
void AskForArrivalInterface(SOCKET socket) {
    const DWORD on = 1;
    if (setsockopt(socket, IPPROTO_IP, IP_PKTINFO, OptionValue(&on), sizeof on) != 0) return;
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;
    if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function,
                 sizeof function, &returned, nullptr, nullptr) == 0)
        g_receiveMessage = function;
}

}  // namespace

// The server socket's queue, and the arrival interface of its datagrams, before it is bound.
void PrepareServerSocket(SOCKET socket) {
    // WinSock takes the size as given and needs no right for it.
    const int queue = static_cast<int>(kServerQueueBytes);
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, OptionValue(&queue), sizeof queue);
    AskForArrivalInterface(socket);
}

namespace {
HWND watchingWindow = nullptr;
}  // namespace

int WatchServerSocket(WindowRef mainWindow, SocketHandle socket) {
    watchingWindow = ToWindow(mainWindow);
    return WSAAsyncSelect(ToNative(socket), watchingWindow, WM_SERVER_SOCKET, FD_READ | FD_WRITE) ==
                   0
               ? 0
               : -1;
}

void UnwatchServerSocket(SocketHandle socket) {
    // Events already posted still arrive; the handler finds the socket closed.
    if (watchingWindow) WSAAsyncSelect(ToNative(socket), watchingWindow, 0, 0);
    watchingWindow = nullptr;
}

namespace {

// The walk over the control buffer reads WinSock's own layout.
static_assert(sizeof(ControlHeader) == sizeof(WSACMSGHDR));
static_assert(offsetof(ControlHeader, level) == offsetof(WSACMSGHDR, cmsg_level));
static_assert(offsetof(ControlHeader, type) == offsetof(WSACMSGHDR, cmsg_type));
static_assert(kControlDataOffset == WSA_CMSGDATA_ALIGN(sizeof(WSACMSGHDR)));

// One recvfrom into `buffer`, its sender into `from`.
int ReceiveFrom(SOCKET socket, std::uint8_t* buffer, std::size_t size, sockaddr_in* from) {
    int fromLength = sizeof *from;
    return recvfrom(socket, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0,
                    reinterpret_cast<sockaddr*>(from), &fromLength);
}

// What a receive that failed gives: kNothingWaiting where nothing was queued, -1 for a failure,
// and 0 where a longer datagram has filled the buffer with its first bytes and is gone from the
// queue: it counts as received, cut.
int AfterFailedReceive(DatagramSource* source) {
    const int error = WSAGetLastError();
    // The socket is non-blocking under WSAAsyncSelect: a read event may find nothing.
    if (error == WSAEWOULDBLOCK) return kNothingWaiting;
    if (error != WSAEMSGSIZE) return -1;
    source->truncated = true;
    return 0;
}

// WSARecvMsg with its IP_PKTINFO: the arrival interface and the packet's destination (on
// Wine the destination as sent, 255.255.255.255 for a broadcast).
int ReceiveWithArrival(SOCKET socket, std::uint8_t* buffer, std::size_t size,
                       DatagramSource* source) {
    sockaddr_in from{};
    WSABUF part{static_cast<ULONG>(size), reinterpret_cast<char*>(buffer)};
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&from);
    message.namelen = sizeof from;
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    message.Control.buf = control;
    message.Control.len = sizeof control;
    DWORD received = 0;
    if (g_receiveMessage(socket, &message, &received, nullptr, nullptr) == SOCKET_ERROR) {
        if (const int failed = AfterFailedReceive(source); failed != 0) return failed;
        received = static_cast<DWORD>(size);
    }
    if ((message.dwFlags & MSG_TRUNC) != 0) source->truncated = true;
    FillSource(from, source);
    const std::size_t controlSize = message.Control.len <= sizeof control ? message.Control.len : 0;
    WalkControlMessages(reinterpret_cast<const unsigned char*>(control), controlSize,
                        [&](int level, int type, const unsigned char* data, std::size_t size) {
                            if (level != IPPROTO_IP || type != IP_PKTINFO) return;
                            if (size < sizeof(IN_PKTINFO)) return;
                            IN_PKTINFO info;
                            std::memcpy(&info, data, sizeof info);
                            source->arrivalInterface = static_cast<int>(info.ipi_ifindex);
                            std::memcpy(source->localAddress, &info.ipi_addr.s_addr, 4);
                            std::memcpy(source->destination, &info.ipi_addr.s_addr, 4);
                        });
    return static_cast<int>(received);
}

}  // namespace

int ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t size,
                    DatagramSource* source) {
    *source = DatagramSource{};
    if (g_receiveMessage != nullptr)
        return ReceiveWithArrival(ToNative(socket), buffer, size, source);
    sockaddr_in from{};
    const int received = ReceiveFrom(ToNative(socket), buffer, size, &from);
    if (received == SOCKET_ERROR) {
        if (const int failed = AfterFailedReceive(source); failed != 0) return failed;
        FillSource(from, source);
        return static_cast<int>(size);
    }
    FillSource(from, source);
    return received;
}

// Pins the limited broadcast to the route's link. Bound to the interface's address, the socket
// sends out of that link only (WSASendMsg's IN_PKTINFO is not honoured everywhere); the route
// names an address only where it is that interface's own, for the bound address chooses the
// card. Without an address, IP_UNICAST_IF names the interface; without either, the routing
// table decides.
int SendBroadcast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                  std::uint16_t port, const ReplyRoute& route) {
    static constexpr std::uint8_t kNone[4] = {};
    bool pinned = false;
    if (std::memcmp(route.localAddress, kNone, 4) != 0) {
        const sockaddr_in local = Ipv4Endpoint(route.localAddress, 0);
        pinned =
            bind(ToNative(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    if (!pinned && route.interfaceIndex != 0) {
        // The interface index in network byte order, as IP_UNICAST_IF takes it for IPv4.
        const DWORD index = htonl(static_cast<u_long>(route.interfaceIndex));
        setsockopt(ToNative(socket), IPPROTO_IP, IP_UNICAST_IF, OptionValue(&index), sizeof index);
    }
    return SendDatagramTo(ToNative(socket), data, size, 0,
                          Ipv4Endpoint(htonl(INADDR_BROADCAST), port));
}

namespace {

// Links that resolve addresses with ARP: Ethernet and Wi-Fi. A tunnel, PPP or a mobile
// broadband adapter does not.
bool ResolvesWithArp(IFTYPE type) {
    return type == IF_TYPE_ETHERNET_CSMACD || type == IF_TYPE_IEEE80211;
}

// Fills `list` from the adapters' addresses; the number filled.
int FillInterfaceList(const IP_ADAPTER_ADDRESSES* adapters, InterfaceAddress* list, int capacity) {
    int count = 0;
    for (const IP_ADAPTER_ADDRESSES* a = adapters; a != nullptr && count < capacity; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress;
             u != nullptr && count < capacity; u = u->Next) {
            if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET)
                continue;
            InterfaceAddress& entry = list[count++];
            entry = InterfaceAddress{};
            entry.interfaceIndex = static_cast<int>(a->IfIndex);
            const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
            std::memcpy(entry.address, &in->sin_addr.s_addr, 4);
            const unsigned prefix = u->OnLinkPrefixLength <= 32 ? u->OnLinkPrefixLength : 32;
            const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
            const std::uint32_t wire = htonl(mask);
            std::memcpy(entry.netmask, &wire, 4);
            entry.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            entry.noArp = !entry.loopback && !ResolvesWithArp(a->IfType);
        }
    }
    return count;
}

// A table can grow between two calls: each answer that it did not fit tells the size it needs
// now, and the call is made again, a bounded number of times.
constexpr int kMostTableAttempts = 8;

}  // namespace

namespace {

// Hands the adapters' table of `family`, as GetAdaptersAddresses gives it with `flags`, to
// `use`, and returns what `use` returns: `noAdapters` where the system lists none, -1 where the
// table cannot be had.
template <typename Use>
int WithAdapterTable(ULONG family, ULONG flags, int noAdapters, Use use) {
    ULONG size = 16 * 1024;
    HANDLE heap = GetProcessHeap();
    for (int attempt = 0; attempt < kMostTableAttempts; ++attempt) {
        auto* adapters = static_cast<IP_ADAPTER_ADDRESSES*>(HeapAlloc(heap, 0, size));
        if (adapters == nullptr) return -1;
        const ULONG result = GetAdaptersAddresses(family, flags, nullptr, adapters, &size);
        if (result == ERROR_BUFFER_OVERFLOW) {
            HeapFree(heap, 0, adapters);
            continue;
        }
        const int answer = result == NO_ERROR        ? use(adapters)
                           : result == ERROR_NO_DATA ? noAdapters
                                                     : -1;
        HeapFree(heap, 0, adapters);
        return answer;
    }
    return -1;
}

}  // namespace

int ListInterfaceAddresses(InterfaceAddress* list, int capacity) {
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    return WithAdapterTable(AF_INET, flags, 0, [&](const IP_ADAPTER_ADDRESSES* adapters) {
        return FillInterfaceList(adapters, list, capacity);
    });
}

// The adapter's friendly name, the one netsh takes, in the ANSI code page that the boxes show.
int InterfaceName(int interfaceIndex, char* name, std::size_t size) {
    if (size == 0 || interfaceIndex <= 0) return 1;
    const ULONG flags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                        GAA_FLAG_SKIP_DNS_SERVER;
    // Every adapter, those without an IPv4 address too.
    const int found =
        WithAdapterTable(AF_UNSPEC, flags, 1, [&](const IP_ADAPTER_ADDRESSES* adapters) {
            for (const IP_ADAPTER_ADDRESSES* a = adapters; a != nullptr; a = a->Next) {
                if (static_cast<int>(a->IfIndex) != interfaceIndex || a->FriendlyName == nullptr)
                    continue;
                char converted[256] = {};
                if (WideCharToMultiByte(CP_ACP, 0, a->FriendlyName, -1, converted, sizeof converted,
                                        nullptr, nullptr) == 0 ||
                    converted[0] == '\0')
                    return 1;
                std::snprintf(name, size, "%s", converted);
                return 0;
            }
            return 1;
        });
    return found == 0 ? 0 : 1;
}

// On two lines, joined by the Command Prompt's ^ at the end of the first: a message box wraps
// the whole command where it likes, and this way it never cuts the adapter's name or an address.
void AddAddressCommand(const char* name, const std::uint8_t address[4],
                       const std::uint8_t netmask[4], char* command, std::size_t size) {
    std::snprintf(command, size,
                  "netsh interface ipv4 add address ^\n\"%s\" %u.%u.%u.%u %u.%u.%u.%u", name,
                  address[0], address[1], address[2], address[3], netmask[0], netmask[1],
                  netmask[2], netmask[3]);
}

bool AddAddressNeedsAdministrator() {
    return true;
}

int FindRoute(const std::uint8_t address[4], RouteToAddress* route) {
    IPAddr destination = 0;
    std::memcpy(&destination, address, 4);
    MIB_IPFORWARDROW row{};
    *route = RouteToAddress{};
    const DWORD result = GetBestRoute(destination, 0, &row);
    if (result == ERROR_NETWORK_UNREACHABLE || result == ERROR_HOST_UNREACHABLE) return 1;
    if (result != NO_ERROR) return -1;
    route->interfaceIndex = static_cast<int>(row.dwForwardIfIndex);
    route->onLink = row.dwForwardType == MIB_IPROUTE_TYPE_DIRECT;
    route->defaultRoute = row.dwForwardMask == 0;
    return 0;
}

// A UDP socket pinned to the interface and connected to the limited broadcast is given the
// interface's address as its own.
int PinnedInterfaceAddress(int interfaceIndex, std::uint8_t address[4]) {
    const SOCKET pinned = OpenNative(SOCK_DGRAM, 0);
    if (!IsOpen(pinned)) return 1;
    const DWORD index = htonl(static_cast<u_long>(interfaceIndex));
    const BOOL on = TRUE;
    const sockaddr_in to = Ipv4Endpoint(htonl(INADDR_BROADCAST), 68);
    sockaddr_in local{};
    int localLength = sizeof local;
    const bool found =
        setsockopt(pinned, IPPROTO_IP, IP_UNICAST_IF, OptionValue(&index), sizeof index) == 0 &&
        setsockopt(pinned, SOL_SOCKET, SO_BROADCAST, OptionValue(&on), sizeof on) == 0 &&
        connect(pinned, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(pinned, reinterpret_cast<sockaddr*>(&local), &localLength) == 0;
    CloseNative(pinned);
    if (!found) return 1;
    std::memcpy(address, &local.sin_addr.s_addr, 4);
    return 0;
}

int ResolveProbeTarget(const char* text, std::uint8_t address[4]) {
    const hostent* host = gethostbyname(text);
    if (host != nullptr && host->h_addrtype == AF_INET && host->h_length == 4 &&
        host->h_addr_list[0] != nullptr) {
        std::memcpy(address, host->h_addr_list[0], 4);
        return 0;
    }
    const unsigned long value = inet_addr(text);
    if (value == INADDR_NONE) return 1;
    std::memcpy(address, &value, 4);
    return 0;
}

// A datagram longer than the buffer fails with WSAEMSGSIZE, which is not a time-out.
int ReceiveIcmp(SocketHandle socket, std::uint8_t* buffer, std::size_t size) {
    sockaddr_in from{};
    const int received = ReceiveFrom(ToNative(socket), buffer, size, &from);
    return received == SOCKET_ERROR ? -1 : received;
}

// --- Echo without the raw socket's right: the ICMP service of iphlpapi ---

EchoService OpenEchoService(std::uint16_t) {
    // The service writes the identifier itself.
    const HANDLE service = IcmpCreateFile();
    return service == INVALID_HANDLE_VALUE ? kNoEchoService
                                           : reinterpret_cast<EchoService>(service);
}

void CloseEchoService(EchoService service) {
    if (service != kNoEchoService) IcmpCloseHandle(reinterpret_cast<HANDLE>(service));
}

namespace {

// True when `destination` lies in the subnet of one of the PC's links.
bool OnOneOfTheLinks(const std::uint8_t destination[4]) {
    InterfaceAddress list[kMaxInterfaceAddresses] = {};
    const int count = ListInterfaceAddresses(list, kMaxInterfaceAddresses);
    for (int i = 0; i < count; ++i) {
        static constexpr std::uint8_t kNone[4] = {};
        if (list[i].loopback || std::memcmp(list[i].netmask, kNone, 4) == 0) continue;
        if (InSubnetOf(destination, list[i])) return true;
    }
    return false;
}

}  // namespace

EchoOutcome ExchangeEcho(EchoService service, const std::uint8_t* request, std::size_t size,
                         const std::uint8_t address[4], unsigned milliseconds) {
    // The service builds the ICMP header; the bytes after it (time stamp and data) are ours.
    constexpr std::size_t kHeaderSize = 8;
    if (size < kHeaderSize) return EchoOutcome::Failed;
    IPAddr destination = 0;
    std::memcpy(&destination, address, 4);
    // Room for one reply with our data, and an ICMP error's quoted header besides.
    alignas(ICMP_ECHO_REPLY) unsigned char replies[sizeof(ICMP_ECHO_REPLY) + 1024 + 8];
    const DWORD count = IcmpSendEcho(reinterpret_cast<HANDLE>(service), destination,
                                     const_cast<std::uint8_t*>(request + kHeaderSize),
                                     static_cast<WORD>(size - kHeaderSize), nullptr, replies,
                                     sizeof replies, milliseconds);
    // Without a reply the status is the last error; with one, the reply's own.
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(replies);
    const DWORD status = count == 0 ? GetLastError() : reply->Status;
    const bool onLink = status == kIpDestHostUnreachable && OnOneOfTheLinks(address);
    if (count == 0) return EchoOutcomeOfStatus(status, onLink);
    return EchoOutcomeOfReply(status, reply->Address == destination, onLink);
}

// --- Who holds an address on the local link: SendARP, and the neighbour table ---

namespace {

// Shared by the check and the thread that runs SendARP, which may outlive the check on a
// link where nobody answers: the last of the two to let go frees it.
struct NeighbourQuestion {
    IPAddr address;
    int interfaceIndex;
    DWORD startTick;
    NeighbourRow atStart;  // the table's row just before the question
    LONG owners;
    HANDLE thread;
    DWORD arpResult;  // what SendARP gave; read once the thread has ended
    unsigned char hardware[8];
    ULONG hardwareLength;
};

void Release(NeighbourQuestion* question) {
    if (InterlockedDecrement(&question->owners) == 0) {
        if (question->thread != nullptr) CloseHandle(question->thread);
        HeapFree(GetProcessHeap(), 0, question);
    }
}

DWORD WINAPI RunSendArp(void* data) {
    auto* question = static_cast<NeighbourQuestion*>(data);
    question->hardwareLength = sizeof question->hardware;
    question->arpResult =
        SendARP(question->address, 0, question->hardware, &question->hardwareLength);
    Release(question);
    return 0;
}

NeighbourRow::Kind KindOfRow(const MIB_IPNET_ROW2& row) {
    using Kind = NeighbourRow::Kind;
    const std::size_t length =
        row.PhysicalAddressLength <= IF_MAX_PHYS_ADDRESS_LENGTH ? row.PhysicalAddressLength : 0;
    const bool hardware = NonZero(row.PhysicalAddress, length);
    if (row.State == NlnsPermanent) return hardware ? Kind::Permanent : Kind::NoArp;
    // Wine reports a row that the kernel gave up as stale and unreachable, with its old address.
    const bool held = row.State == NlnsReachable || row.State == NlnsStale ||
                      row.State == NlnsDelay || row.State == NlnsProbe;
    return held && hardware && !row.IsUnreachable ? Kind::Resolved : Kind::Unresolved;
}

NeighbourRow::Kind KindOfRow(const MIB_IPNETROW& row) {
    using Kind = NeighbourRow::Kind;
    const std::size_t length =
        row.dwPhysAddrLen <= MAXLEN_PHYSADDR ? row.dwPhysAddrLen : MAXLEN_PHYSADDR;
    if (row.dwType == MIB_IPNET_TYPE_INVALID || !NonZero(row.bPhysAddr, length))
        return Kind::Unresolved;
    return row.dwType == MIB_IPNET_TYPE_STATIC ? Kind::Permanent : Kind::Resolved;
}

// The older table, where GetIpNetTable2 cannot be had.
bool ReadIpNetTable(IPAddr address, int interfaceIndex, NeighbourRow* row) {
    HANDLE heap = GetProcessHeap();
    ULONG size = 0;
    DWORD result = GetIpNetTable(nullptr, &size, FALSE);
    if (result == ERROR_NO_DATA) return true;
    for (int attempt = 0; attempt < kMostTableAttempts && result == ERROR_INSUFFICIENT_BUFFER;
         ++attempt) {
        auto* table = static_cast<MIB_IPNETTABLE*>(HeapAlloc(heap, 0, size));
        if (table == nullptr) return false;
        result = GetIpNetTable(table, &size, FALSE);
        if (result == NO_ERROR) {
            for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                const MIB_IPNETROW& entry = table->table[i];
                if (entry.dwAddr == address && static_cast<int>(entry.dwIndex) == interfaceIndex)
                    row->kind = KindOfRow(entry);
            }
            HeapFree(heap, 0, table);
            return true;
        }
        HeapFree(heap, 0, table);
    }
    return result == ERROR_NO_DATA;
}

// The table's row for the address on the interface. False when the table cannot be read.
bool ReadNeighbourRow(IPAddr address, int interfaceIndex, NeighbourRow* row) {
    *row = NeighbourRow{};
    MIB_IPNET_TABLE2* table = nullptr;
    if (GetIpNetTable2(AF_INET, &table) != NO_ERROR)
        return ReadIpNetTable(address, interfaceIndex, row);
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPNET_ROW2& entry = table->Table[i];
        if (entry.Address.si_family == AF_INET && entry.Address.Ipv4.sin_addr.s_addr == address &&
            static_cast<int>(entry.InterfaceIndex) == interfaceIndex)
            row->kind = KindOfRow(entry);
    }
    FreeMibTable(table);
    return true;
}

}  // namespace

NeighbourQuery StartNeighbourQuery(const std::uint8_t address[4], int interfaceIndex) {
    auto* question = static_cast<NeighbourQuestion*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(NeighbourQuestion)));
    if (question == nullptr) return kNoNeighbourQuery;
    std::memcpy(&question->address, address, 4);
    question->interfaceIndex = interfaceIndex;
    question->owners = 1;
    // The row as it stood before the question: an answer older than that proves nothing.
    if (!ReadNeighbourRow(question->address, interfaceIndex, &question->atStart))
        question->atStart = NeighbourRow{};
    question->startTick = GetTickCount();
    // One datagram to the discard port: the stack resolves the address on its link, and the
    // table tells the answer where SendARP is not implemented (Wine's gives 50 at once).
    SendToDiscardPort(address);
    // SendARP blocks until the link has answered or given up; it runs beside the echo attempts.
    question->owners = 2;
    question->thread = CreateThread(nullptr, 0, RunSendArp, question, 0, nullptr);
    if (question->thread == nullptr) {
        question->owners = 1;
        question->arpResult = ERROR_NOT_SUPPORTED;
    }
    return reinterpret_cast<NeighbourQuery>(question);
}

// Raw frames need a driver on Windows: no probe from 0.0.0.0 here.
NeighbourQuery StartArpProbe(const std::uint8_t[4], int) {
    return kNoNeighbourQuery;
}

LinkHeard PollNeighbourQuery(NeighbourQuery query) {
    auto* question = reinterpret_cast<NeighbourQuestion*>(query);
    const bool arpEnded =
        question->thread == nullptr || WaitForSingleObject(question->thread, 0) == WAIT_OBJECT_0;
    if (arpEnded && question->arpResult == NO_ERROR && question->hardwareLength >= 6 &&
        NonZero(question->hardware, question->hardwareLength))
        return LinkHeard::Answered;
    NeighbourRow now;
    const LinkHeard table =
        ReadNeighbourRow(question->address, question->interfaceIndex, &now)
            ? JudgeNeighbourRow(question->atStart, now, GetTickCount() - question->startTick)
            : LinkHeard::Unknown;
    if (table == LinkHeard::Answered) return table;
    // SendARP is the question where it is implemented: still asking while it runs, and nobody
    // answered once it has given up on the link.
    if (!arpEnded) return LinkHeard::Asking;
    if (question->arpResult == ERROR_BAD_NET_NAME || question->arpResult == ERROR_GEN_FAILURE)
        return LinkHeard::Asking;
    return table;
}

void EndNeighbourQuery(NeighbourQuery query) {
    Release(reinterpret_cast<NeighbourQuestion*>(query));
}

// ---------------------------------------------------------------- the port's holder

namespace {

// The process id of the first socket bound to `port` in the UDP table of `family`
// (MIB_UDPTABLE_OWNER_PID or MIB_UDP6TABLE_OWNER_PID as `Table`); false when none is listed or
// the table cannot be had.
template <typename Table>
bool FindPortOwner(ULONG family, std::uint16_t port, DWORD* pid) {
    DWORD size = 16 * 1024;
    HANDLE heap = GetProcessHeap();
    for (int attempt = 0; attempt < kMostTableAttempts; ++attempt) {
        auto* table = static_cast<Table*>(HeapAlloc(heap, 0, size));
        if (table == nullptr) return false;
        const DWORD result =
            GetExtendedUdpTable(table, &size, FALSE, family, UDP_TABLE_OWNER_PID, 0);
        if (result == ERROR_INSUFFICIENT_BUFFER) {
            HeapFree(heap, 0, table);
            continue;
        }
        bool found = false;
        if (result == NO_ERROR) {
            for (DWORD i = 0; i < table->dwNumEntries && !found; ++i) {
                // The port lies in the low two bytes in network order.
                if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) != port) continue;
                *pid = table->table[i].dwOwningPid;
                found = true;
            }
        }
        HeapFree(heap, 0, table);
        return found;
    }
    return false;
}

// The file name of process `pid`'s image into `name`: asked of the process where this user may
// open it, else from the process list, which every user may read. False when neither tells.
bool ProcessImageName(DWORD pid, char* name, std::size_t size) {
    char path[MAX_PATH] = {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process != nullptr) {
        DWORD length = sizeof path;
        const BOOL named = QueryFullProcessImageNameA(process, 0, path, &length);
        CloseHandle(process);
        if (named && length > 0) {
            const char* slash = std::strrchr(path, '\\');
            std::snprintf(name, size, "%s", slash ? slash + 1 : path);
            return true;
        }
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID != pid || entry.szExeFile[0] == '\0') continue;
        std::snprintf(name, size, "%s", entry.szExeFile);
        found = true;
    }
    CloseHandle(snapshot);
    return found;
}

// The display name of the service that process `pid` runs, where it runs exactly one: in a
// shared service host the holder among several cannot be told.
void ServiceOfProcess(DWORD pid, char* service, std::size_t size) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) return;
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, nullptr, 0,
                          &needed, &count, &resume, nullptr);
    HANDLE heap = GetProcessHeap();
    BYTE* buffer = needed > 0 ? static_cast<BYTE*>(HeapAlloc(heap, 0, needed)) : nullptr;
    resume = 0;
    if (buffer != nullptr &&
        EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, buffer,
                              needed, &needed, &count, &resume, nullptr)) {
        const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA*>(buffer);
        int found = 0;
        const char* only = nullptr;
        for (DWORD i = 0; i < count; ++i) {
            if (services[i].ServiceStatusProcess.dwProcessId != pid) continue;
            ++found;
            only = services[i].lpDisplayName;
        }
        if (found == 1 && only != nullptr) std::snprintf(service, size, "%s", only);
    }
    if (buffer != nullptr) HeapFree(heap, 0, buffer);
    CloseServiceHandle(manager);
}

}  // namespace

// Windows has no privileged ports: a refused bind (WSAEADDRINUSE, or WSAEACCES where the holder
// asked for exclusive use) always has a holder to look for.
PortHolder WhyPortUnavailable(std::uint16_t port, int) {
    PortHolder holder{};
    holder.kind = PortHolder::Unknown;
    // Its lines for the port alone, each ending in the process ID; needs no administrator.
    std::snprintf(holder.command, sizeof holder.command,
                  "netstat -ano -p udp | findstr /C:\":%u \"", static_cast<unsigned>(port));
    DWORD pid = 0;
    if (!FindPortOwner<MIB_UDPTABLE_OWNER_PID>(AF_INET, port, &pid) &&
        !FindPortOwner<MIB_UDP6TABLE_OWNER_PID>(AF_INET6, port, &pid))
        return holder;
    // No process of Windows' own has id 0: a table that gives it does not know the owner.
    if (pid == 0 || !ProcessImageName(pid, holder.name, sizeof holder.name)) {
        holder.kind = PortHolder::HeldByUnseen;
        return holder;
    }
    holder.kind = PortHolder::HeldBy;
    holder.pid = static_cast<unsigned>(pid);
    ServiceOfProcess(pid, holder.service, sizeof holder.service);
    return holder;
}

TcpAttempt StartTcpConnect(const std::uint8_t address[4], std::uint16_t port) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kNoTcpAttempt;
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return kNoTcpAttempt;
    }
    const sockaddr_in to = Ipv4Endpoint(address, port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        closesocket(s);
        return kNoTcpAttempt;
    }
    return static_cast<TcpAttempt>(s);
}

TcpHeard PollTcpConnect(TcpAttempt attempt) {
    if (attempt == kNoTcpAttempt) return TcpHeard::Failed;
    const SOCKET s = static_cast<SOCKET>(attempt);
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval none{};
    const int ready = select(0, nullptr, &writable, &failed, &none);
    if (ready == SOCKET_ERROR) return TcpHeard::Failed;
    if (ready == 0) return TcpHeard::Pending;
    if (FD_ISSET(s, &writable)) return TcpHeard::Connected;
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return TcpHeard::Failed;
    return error == WSAECONNREFUSED ? TcpHeard::Refused : TcpHeard::Failed;
}

void EndTcpConnect(TcpAttempt attempt) {
    if (attempt != kNoTcpAttempt) closesocket(static_cast<SOCKET>(attempt));
}
