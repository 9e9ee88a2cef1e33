// The socket side of the seam on Linux: BSD sockets, with the arrival interface learned from
// IP_PKTINFO and replies sent out of that interface.

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/net.h"

namespace {

// Linux doubles the value given to SO_RCVBUF(FORCE) for its own bookkeeping, so half is asked.
constexpr int kServerReceiveBufferRequest = static_cast<int>(kServerQueueBytes / 2);

int ToFd(SocketHandle socket) {
    return static_cast<int>(socket);
}

void FillSource(const sockaddr_in& from, DatagramSource* source) {
    std::memcpy(source->address, &from.sin_addr.s_addr, 4);
    source->port = ntohs(from.sin_port);
}

// As large a queue as the process may have: SO_RCVBUFFORCE needs CAP_NET_ADMIN; without it the
// kernel caps SO_RCVBUF at net.core.rmem_max. Neither failing stops the tool.
void EnlargeReceiveQueue(int fd) {
    const int size = kServerReceiveBufferRequest;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0) return;
    const int saved = errno;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    errno = saved;
}

}  // namespace

int StartSocketLibrary() {
    return 0;
}
void StopSocketLibrary() {}

int LastSocketError() {
    return errno;
}
bool IsTimeoutError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

SocketHandle OpenUdpSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNoSocket;
    // Every datagram then carries the interface it came in on, for the reply's way out.
    const int on = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return kNoSocket;
    }
    return fd;
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) close(ToFd(socket));
}

int EnableBroadcast(SocketHandle socket) {
    const int on = 1;
    return setsockopt(ToFd(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : -1;
}

int BindToPort(SocketHandle socket, std::uint16_t port) {
    const int fd = ToFd(socket);
    // Only the server socket is bound; its queue is sized before the first datagram arrives.
    EnlargeReceiveQueue(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

int ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t size,
                    DatagramSource* source) {
    *source = DatagramSource{};
    sockaddr_in from{};
    iovec part{buffer, size};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;

    ssize_t received;
    do {
        // Never blocks: a read event may be spurious, and the user interface thread must go on.
        received = recvmsg(ToFd(socket), &message, MSG_DONTWAIT);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? kNothingWaiting : -1;

    FillSource(from, source);
    source->truncated = (message.msg_flags & MSG_TRUNC) != 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            source->arrivalInterface = info.ipi_ifindex;
            // The local address the kernel would answer from: the interface's own address
            // for a broadcast, the destination for a datagram sent to one of ours.
            std::memcpy(source->localAddress, &info.ipi_spec_dst.s_addr, 4);
        }
    }
    return static_cast<int>(received);
}

int SendBroadcast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                  std::uint16_t port, const ReplyRoute& route) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    iovec part{const_cast<std::uint8_t*>(data), size};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (route.interfaceIndex != 0) {
        // Names the outgoing link and the source address: a limited broadcast needs no route
        // then, which matters on a PC wired straight to a camera with no default route.
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = route.interfaceIndex;
        std::memcpy(&info.ipi_spec_dst.s_addr, route.localAddress, 4);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    ssize_t sent;
    do {
        sent = sendmsg(ToFd(socket), &message, 0);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int ListInterfaceAddresses(InterfaceAddress* list, int capacity) {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return -1;
    int count = 0;
    for (const ifaddrs* p = all; p != nullptr && count < capacity; p = p->ifa_next) {
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) continue;
        if ((p->ifa_flags & IFF_UP) == 0) continue;
        // A secondary address carries its label ("eth0:1"); the index is the interface's.
        char name[IF_NAMESIZE] = {};
        std::strncpy(name, p->ifa_name, sizeof name - 1);
        if (char* colon = std::strchr(name, ':')) *colon = '\0';
        const unsigned index = if_nametoindex(name);
        if (index == 0) continue;
        InterfaceAddress& entry = list[count++];
        entry = InterfaceAddress{};
        entry.interfaceIndex = static_cast<int>(index);
        std::memcpy(entry.address, &reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr, 4);
        if (p->ifa_netmask != nullptr)
            std::memcpy(entry.netmask,
                        &reinterpret_cast<const sockaddr_in*>(p->ifa_netmask)->sin_addr, 4);
        entry.loopback = (p->ifa_flags & IFF_LOOPBACK) != 0;
    }
    freeifaddrs(all);
    return count;
}

SocketHandle OpenRawIcmpSocket() {
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    return fd < 0 ? kNoSocket : fd;
}

namespace {

int SetTimeout(SocketHandle socket, int option, unsigned milliseconds) {
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
    limit.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return setsockopt(ToFd(socket), SOL_SOCKET, option, &limit, sizeof limit) == 0 ? 0 : -1;
}

bool FirstIpv4Address(const char* name, int flags, std::uint8_t address[4]) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) return false;
    bool found = false;
    for (const addrinfo* p = list; p != nullptr; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr != nullptr) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
            std::memcpy(address, &in->sin_addr.s_addr, 4);
            found = true;
            break;
        }
    }
    freeaddrinfo(list);
    return found;
}

}  // namespace

int SetReceiveTimeout(SocketHandle socket, unsigned milliseconds) {
    return SetTimeout(socket, SO_RCVTIMEO, milliseconds);
}

int SetSendTimeout(SocketHandle socket, unsigned milliseconds) {
    return SetTimeout(socket, SO_SNDTIMEO, milliseconds);
}

int ResolveProbeTarget(const char* text, std::uint8_t address[4]) {
    if (FirstIpv4Address(text, 0, address)) return 0;
    in_addr parsed{};
    if (inet_pton(AF_INET, text, &parsed) == 1) {
        std::memcpy(address, &parsed.s_addr, 4);
        return 0;
    }
    return 1;
}

int SendIcmp(SocketHandle socket, const std::uint8_t* data, std::size_t size,
             const std::uint8_t address[4]) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr.s_addr, address, 4);
    ssize_t sent;
    do {
        sent =
            sendto(ToFd(socket), data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int ReceiveIcmp(SocketHandle socket, std::uint8_t* buffer, std::size_t size) {
    sockaddr_in from{};
    iovec part{buffer, size};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t received;
    do {
        received = recvmsg(ToFd(socket), &message, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return -1;
    if ((message.msg_flags & MSG_TRUNC) != 0) {
        // Longer than the buffer: a failure, and not a time-out.
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(received);
}

// --- Echo without the raw socket's right: the ICMP datagram socket ---

EchoService OpenEchoService(std::uint16_t identifier) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return kNoEchoService;
    // The kernel writes the socket's port into the request as its identifier, as the port lies
    // in memory: bound to the probe's own identifier, the request goes out unchanged. Where
    // that one is taken, the kernel's choice will do; it delivers only this socket's replies.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const std::uint8_t wire[2] = {static_cast<std::uint8_t>(identifier & 0xFF),
                                  static_cast<std::uint8_t>(identifier >> 8)};
    std::memcpy(&local.sin_port, wire, 2);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        local.sin_port = 0;
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    return fd;
}

void CloseEchoService(EchoService service) {
    if (service != kNoEchoService) close(static_cast<int>(service));
}

EchoOutcome ExchangeEcho(EchoService service, const std::uint8_t* request, std::size_t size,
                         const std::uint8_t address[4], unsigned milliseconds) {
    const int fd = static_cast<int>(service);
    if (SetTimeout(fd, SO_RCVTIMEO, milliseconds) != 0) return EchoOutcome::Failed;
    if (SetTimeout(fd, SO_SNDTIMEO, milliseconds) != 0) return EchoOutcome::Failed;
    if (SendIcmp(fd, request, size, address) < 0)
        return IsTimeoutError(errno) ? EchoOutcome::Timeout : EchoOutcome::Failed;
    // The ICMP message without its IPv4 header, and only what answers this socket's identifier.
    std::uint8_t reply[1024];
    ssize_t received;
    do {
        received = recv(fd, reply, sizeof reply, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return IsTimeoutError(errno) ? EchoOutcome::Timeout : EchoOutcome::Failed;
    constexpr std::uint8_t kEchoReplyType = 0;
    return received >= 8 && reply[0] == kEchoReplyType ? EchoOutcome::Reply : EchoOutcome::Other;
}

// --- Who holds an address on the local link: the kernel's neighbour table ---

namespace {

struct NeighbourQuestion {
    std::uint8_t address[4];
};

// Entry states in which the kernel has the address's hardware address from an answer (or
// from the administrator): a host holds the address.
constexpr std::uint16_t kHeldStates =
    NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;

bool NonZero(const unsigned char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != 0) return true;
    return false;
}

// One RTM_NEWNEIGH message of the dump: 1 when it holds `question`'s address with a hardware
// address in a held state, else 0.
int HeldEntry(const nlmsghdr* message, const NeighbourQuestion& question) {
    if (message->nlmsg_type != RTM_NEWNEIGH || message->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)))
        return 0;
    const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(message));
    if (entry->ndm_family != AF_INET || (entry->ndm_state & kHeldStates) == 0) return 0;
    bool sameAddress = false;
    bool haveHardware = false;
    int length = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    // The attributes follow the neighbour header, aligned.
    const auto* first = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(entry) +
                                                        NLMSG_ALIGN(sizeof(ndmsg)));
    for (const rtattr* a = first; RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        const auto* data = static_cast<const unsigned char*>(RTA_DATA(a));
        const std::size_t size = RTA_PAYLOAD(a);
        if (a->rta_type == NDA_DST && size == 4)
            sameAddress = std::memcmp(data, question.address, 4) == 0;
        if (a->rta_type == NDA_LLADDR) haveHardware = NonZero(data, size);
    }
    return sameAddress && haveHardware ? 1 : 0;
}

// Reads the whole IPv4 neighbour table once: 1 the address is held, 0 not, -1 unreadable.
int ReadNeighbourTable(const NeighbourQuestion& question) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    // A dump comes at once; the limit only guards against a kernel that never ends it.
    SetTimeout(fd, SO_RCVTIMEO, 500);
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) < 0) {
        close(fd);
        return -1;
    }
    int result = 0;
    alignas(nlmsghdr) unsigned char buffer[16384];
    for (;;) {
        const ssize_t received = recv(fd, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) {
            result = -1;
            break;
        }
        int left = static_cast<int>(received);
        bool done = false;
        for (const auto* m = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(m, left);
             m = NLMSG_NEXT(m, left)) {
            if (m->nlmsg_type == NLMSG_DONE) done = true;
            if (m->nlmsg_type == NLMSG_ERROR) {
                result = -1;
                done = true;
            }
            if (!done && HeldEntry(m, question) == 1) result = 1;
        }
        if (done) break;
    }
    close(fd);
    return result;
}

}  // namespace

// The routing table takes the datagram to the address's link, and the table is searched by
// address alone: where two links share the subnet, the kernel's entry is on the one it chose.
NeighbourQuery StartNeighbourQuery(const std::uint8_t address[4], int) {
    // One datagram to the discard port makes the kernel resolve the address on its link; no
    // right is needed for that, nor for reading the answer from the neighbour table.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNoNeighbourQuery;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    std::memcpy(&to.sin_addr.s_addr, address, 4);
    const std::uint8_t nothing = 0;
    const ssize_t sent =
        sendto(fd, &nothing, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
    if (sent < 0) return kNoNeighbourQuery;
    auto* question = new (std::nothrow) NeighbourQuestion{};
    if (question == nullptr) return kNoNeighbourQuery;
    std::memcpy(question->address, address, 4);
    return reinterpret_cast<NeighbourQuery>(question);
}

int PollNeighbourQuery(NeighbourQuery query) {
    return ReadNeighbourTable(*reinterpret_cast<const NeighbourQuestion*>(query));
}

void EndNeighbourQuery(NeighbourQuery query) {
    delete reinterpret_cast<NeighbourQuestion*>(query);
}
