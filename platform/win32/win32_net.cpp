// The socket side of the seam with WinSock 2.2: WSARecvMsg tells each datagram's arrival
// interface (IP_PKTINFO), GetAdaptersAddresses the interfaces' addresses, and a reply socket
// bound to the arrival interface's address broadcasts out of that link only. The address check
// falls back on iphlpapi's ICMP service and asks the link with SendARP or the ARP cache.

#include <cstring>

#include "platform/net.h"
#include "platform/ui.h"
#include "platform/win32/win32_front.h"
// After winsock2.h, which these extend.
#include <iphlpapi.h>
// After iphlpapi.h, whose types it uses.
#include <icmpapi.h>
#include <mswsock.h>
#include <ws2tcpip.h>

namespace {

constexpr WORD kWinSockVersion = MAKEWORD(2, 2);

// WSARecvMsg is an extension function: its address is asked of the socket's provider once,
// when the server socket is bound. Null where the provider lacks it: then plain recvfrom, and
// the arrival interface stays unknown.
LPFN_WSARECVMSG g_receiveMessage = nullptr;

SOCKET ToSocket(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

SocketHandle FromSocket(SOCKET socket) {
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(socket);
}

int SetTimeout(SocketHandle socket, int option, unsigned milliseconds) {
    // WinSock takes the time-out as a DWORD of milliseconds.
    const DWORD value = milliseconds;
    return setsockopt(ToSocket(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0
               ? 0
               : -1;
}

}  // namespace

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
    return FromSocket(socket(AF_INET, SOCK_DGRAM, 0));
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) closesocket(ToSocket(socket));
}

int EnableBroadcast(SocketHandle socket) {
    const int on = 1;
    return setsockopt(ToSocket(socket), SOL_SOCKET, SO_BROADCAST,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0
               ? 0
               : -1;
}

namespace {

// Asks for IP_PKTINFO on every datagram of `socket` and for the provider's WSARecvMsg.
void AskForArrivalInterface(SOCKET socket) {
    const DWORD on = 1;
    if (setsockopt(socket, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on), sizeof on) !=
        0)
        return;
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;
    if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function,
                 sizeof function, &returned, nullptr, nullptr) == 0)
        g_receiveMessage = function;
}

}  // namespace

int BindToPort(SocketHandle socket, std::uint16_t port) {
    // Only the server socket is bound; its queue is sized before the first datagram arrives.
    // WinSock takes the size as given and needs no right for it.
    const int queue = static_cast<int>(kServerQueueBytes);
    setsockopt(ToSocket(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&queue),
               sizeof queue);
    AskForArrivalInterface(ToSocket(socket));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(ToSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
               ? 0
               : -1;
}

namespace {
HWND watchingWindow = nullptr;
}  // namespace

int WatchServerSocket(WindowRef mainWindow, SocketHandle socket) {
    watchingWindow = ToWindow(mainWindow);
    return WSAAsyncSelect(ToSocket(socket), watchingWindow, WM_SERVER_SOCKET, FD_READ | FD_WRITE) ==
                   0
               ? 0
               : -1;
}

void UnwatchServerSocket(SocketHandle socket) {
    // Events already posted still arrive; the handler finds the socket closed.
    if (watchingWindow) WSAAsyncSelect(ToSocket(socket), watchingWindow, 0, 0);
    watchingWindow = nullptr;
}

namespace {

void FillSource(const sockaddr_in& from, DatagramSource* source) {
    std::memcpy(source->address, &from.sin_addr.s_addr, 4);
    source->port = ntohs(from.sin_port);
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
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) return kNothingWaiting;
        // A longer datagram has filled the buffer with its first bytes and is gone from the
        // queue: it counts as received, cut.
        if (error != WSAEMSGSIZE) return -1;
        source->truncated = true;
        received = static_cast<DWORD>(size);
    }
    if ((message.dwFlags & MSG_TRUNC) != 0) source->truncated = true;
    FillSource(from, source);
    for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&message); c != nullptr;
         c = WSA_CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info;
            std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
            source->arrivalInterface = static_cast<int>(info.ipi_ifindex);
            std::memcpy(source->localAddress, &info.ipi_addr.s_addr, 4);
        }
    }
    return static_cast<int>(received);
}

}  // namespace

int ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t size,
                    DatagramSource* source) {
    *source = DatagramSource{};
    if (g_receiveMessage != nullptr)
        return ReceiveWithArrival(ToSocket(socket), buffer, size, source);
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int received =
        recvfrom(ToSocket(socket), reinterpret_cast<char*>(buffer), static_cast<int>(size), 0,
                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // The socket is non-blocking under WSAAsyncSelect: a read event may find nothing.
        if (error == WSAEWOULDBLOCK) return kNothingWaiting;
        if (error != WSAEMSGSIZE) return -1;
        source->truncated = true;
        FillSource(from, source);
        return static_cast<int>(size);
    }
    FillSource(from, source);
    return received;
}

// Pins the limited broadcast to the route's link. Bound to the interface's address, the socket
// sends out of that link only (WSASendMsg's IN_PKTINFO is not honoured everywhere); without an
// address, IP_UNICAST_IF names the interface; without either, the routing table decides.
int SendBroadcast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                  std::uint16_t port, const ReplyRoute& route) {
    static constexpr std::uint8_t kNone[4] = {};
    bool pinned = false;
    if (std::memcmp(route.localAddress, kNone, 4) != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        std::memcpy(&local.sin_addr.s_addr, route.localAddress, 4);
        pinned =
            bind(ToSocket(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    if (!pinned && route.interfaceIndex != 0) {
        // The interface index in network byte order, as IP_UNICAST_IF takes it for IPv4.
        const DWORD index = htonl(static_cast<u_long>(route.interfaceIndex));
        setsockopt(ToSocket(socket), IPPROTO_IP, IP_UNICAST_IF,
                   reinterpret_cast<const char*>(&index), sizeof index);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const int sent =
        sendto(ToSocket(socket), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == SOCKET_ERROR ? -1 : sent;
}

int ListInterfaceAddresses(InterfaceAddress* list, int capacity) {
    // Asked twice at most: the first answer tells the size the list needs.
    ULONG size = 16 * 1024;
    HANDLE heap = GetProcessHeap();
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* adapters = static_cast<IP_ADAPTER_ADDRESSES*>(HeapAlloc(heap, 0, size));
        if (adapters == nullptr) return -1;
        const ULONG flags =
            GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
        const ULONG result = GetAdaptersAddresses(AF_INET, flags, nullptr, adapters, &size);
        if (result == ERROR_BUFFER_OVERFLOW) {
            HeapFree(heap, 0, adapters);
            continue;
        }
        if (result != NO_ERROR) {
            HeapFree(heap, 0, adapters);
            return result == ERROR_NO_DATA ? 0 : -1;
        }
        int count = 0;
        for (const IP_ADAPTER_ADDRESSES* a = adapters; a != nullptr && count < capacity;
             a = a->Next) {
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
            }
        }
        HeapFree(heap, 0, adapters);
        return count;
    }
    return -1;
}

SocketHandle OpenRawIcmpSocket() {
    return FromSocket(socket(AF_INET, SOCK_RAW, IPPROTO_ICMP));
}

int SetReceiveTimeout(SocketHandle socket, unsigned milliseconds) {
    return SetTimeout(socket, SO_RCVTIMEO, milliseconds);
}

int SetSendTimeout(SocketHandle socket, unsigned milliseconds) {
    return SetTimeout(socket, SO_SNDTIMEO, milliseconds);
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

int SendIcmp(SocketHandle socket, const std::uint8_t* data, std::size_t size,
             const std::uint8_t address[4]) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = 0;
    std::memcpy(&to.sin_addr.s_addr, address, 4);
    const int sent =
        sendto(ToSocket(socket), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == SOCKET_ERROR ? -1 : sent;
}

// A datagram longer than the buffer fails with WSAEMSGSIZE, which is not a time-out.
int ReceiveIcmp(SocketHandle socket, std::uint8_t* buffer, std::size_t size) {
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int received =
        recvfrom(ToSocket(socket), reinterpret_cast<char*>(buffer), static_cast<int>(size), 0,
                 reinterpret_cast<sockaddr*>(&from), &fromLength);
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
    if (count == 0) {
        // IP_REQ_TIMED_OUT and the other IP_ statuses: nothing answered within the wait.
        const DWORD error = GetLastError();
        return error >= IP_STATUS_BASE && error <= IP_STATUS_BASE + 50 ? EchoOutcome::Timeout
                                                                       : EchoOutcome::Failed;
    }
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(replies);
    return reply->Status == IP_SUCCESS ? EchoOutcome::Reply : EchoOutcome::Other;
}

// --- Who holds an address on the local link: SendARP, else the ARP cache ---

namespace {

// Shared by the check and the thread that runs SendARP, which may outlive the check on a
// link where nobody answers: the last of the two to let go frees it.
struct NeighbourQuestion {
    IPAddr address;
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

bool NonZero(const unsigned char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != 0) return true;
    return false;
}

// The ARP cache's row for the address: 1 with a hardware address, 0 without or no row, -1 the
// table cannot be read. Wine keeps the row with a zero address while nobody has answered.
int ReadArpCache(IPAddr address) {
    HANDLE heap = GetProcessHeap();
    ULONG size = 0;
    DWORD result = GetIpNetTable(nullptr, &size, FALSE);
    if (result == ERROR_NO_DATA) return 0;
    for (int attempt = 0; attempt < 2 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        auto* table = static_cast<MIB_IPNETTABLE*>(HeapAlloc(heap, 0, size));
        if (table == nullptr) return -1;
        result = GetIpNetTable(table, &size, FALSE);
        if (result == NO_ERROR) {
            int held = 0;
            for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                const MIB_IPNETROW& row = table->table[i];
                if (row.dwAddr != address || row.dwType == MIB_IPNET_TYPE_INVALID) continue;
                const std::size_t length =
                    row.dwPhysAddrLen <= MAXLEN_PHYSADDR ? row.dwPhysAddrLen : MAXLEN_PHYSADDR;
                if (NonZero(row.bPhysAddr, length)) held = 1;
            }
            HeapFree(heap, 0, table);
            return held;
        }
        HeapFree(heap, 0, table);
    }
    return result == ERROR_NO_DATA ? 0 : -1;
}

}  // namespace

NeighbourQuery StartNeighbourQuery(const std::uint8_t address[4], int) {
    auto* question = static_cast<NeighbourQuestion*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(NeighbourQuestion)));
    if (question == nullptr) return kNoNeighbourQuery;
    std::memcpy(&question->address, address, 4);
    question->owners = 1;
    // One datagram to the discard port: the stack resolves the address on its link, and the
    // ARP cache tells the answer where SendARP is not implemented (Wine's gives 50 at once).
    const SOCKET udp = socket(AF_INET, SOCK_DGRAM, 0);
    if (udp != INVALID_SOCKET) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        to.sin_addr.s_addr = question->address;
        const char nothing = 0;
        sendto(udp, &nothing, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        closesocket(udp);
    }
    // SendARP blocks until the link has answered or given up; it runs beside the echo attempts.
    question->owners = 2;
    question->thread = CreateThread(nullptr, 0, RunSendArp, question, 0, nullptr);
    if (question->thread == nullptr) {
        question->owners = 1;
        question->arpResult = ERROR_NOT_SUPPORTED;
    }
    return reinterpret_cast<NeighbourQuery>(question);
}

int PollNeighbourQuery(NeighbourQuery query) {
    auto* question = reinterpret_cast<NeighbourQuestion*>(query);
    const bool arpEnded =
        question->thread == nullptr || WaitForSingleObject(question->thread, 0) == WAIT_OBJECT_0;
    if (arpEnded && question->arpResult == NO_ERROR && question->hardwareLength >= 6 &&
        NonZero(question->hardware, question->hardwareLength))
        return 1;
    const int cached = ReadArpCache(question->address);
    if (cached != -1) return cached;
    // Without the cache, only SendARP can tell: not yet while it runs, and nobody once it has
    // given up on the link.
    if (!arpEnded) return 0;
    return question->arpResult == ERROR_BAD_NET_NAME || question->arpResult == NO_ERROR ? 0 : -1;
}

void EndNeighbourQuery(NeighbourQuery query) {
    Release(reinterpret_cast<NeighbourQuestion*>(query));
}
