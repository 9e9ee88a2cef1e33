// The socket side of the seam on Linux: BSD sockets, with the arrival interface learned from
// IP_PKTINFO and replies sent out of that interface.

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netpacket/packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/bsd_sockets.h"
#include "platform/neighbour_rule.h"
#include "platform/net.h"

namespace {

// Linux doubles the value given to SO_RCVBUF(FORCE) for its own bookkeeping, so half is asked.
constexpr int kServerReceiveBufferRequest = static_cast<int>(kServerQueueBytes / 2);

// As large a queue as the process may have: SO_RCVBUFFORCE needs CAP_NET_ADMIN; without it the
// kernel caps SO_RCVBUF at net.core.rmem_max. Neither failing stops the tool.
void EnlargeReceiveQueue(int fd) {
    const int size = kServerReceiveBufferRequest;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0) return;
    const int saved = errno;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    errno = saved;
}

// Room for the one IP_PKTINFO control message that a datagram carries, coming in or going out.
struct PacketInfoControl {
    alignas(cmsghdr) unsigned char bytes[CMSG_SPACE(sizeof(in_pktinfo))] = {};
};

// A message of the one part `part`, from or to `peer`, with `control`'s room for its control
// message where one is given.
msghdr OnePartMessage(sockaddr_in& peer, iovec& part, PacketInfoControl* control = nullptr) {
    msghdr message{};
    message.msg_name = &peer;
    message.msg_namelen = sizeof peer;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (control != nullptr) {
        message.msg_control = control->bytes;
        message.msg_controllen = sizeof control->bytes;
    }
    return message;
}

}  // namespace

// As large a queue as the process may have, before the server socket is bound.
void PrepareServerSocket(NativeSocket fd) {
    EnlargeReceiveQueue(fd);
}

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
    const int fd = OpenNative(SOCK_DGRAM, 0);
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

int ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t size,
                    DatagramSource* source) {
    *source = DatagramSource{};
    sockaddr_in from{};
    iovec part{buffer, size};
    PacketInfoControl control;
    msghdr message = OnePartMessage(from, part, &control);

    // Never blocks: a read event may be spurious, and the user interface thread must go on.
    const ssize_t received =
        RetryInterrupted([&] { return recvmsg(ToNative(socket), &message, MSG_DONTWAIT); });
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
            std::memcpy(source->destination, &info.ipi_addr.s_addr, 4);
        }
    }
    return static_cast<int>(received);
}

int SendBroadcast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                  std::uint16_t port, const ReplyRoute& route) {
    sockaddr_in to = Ipv4Endpoint(htonl(INADDR_BROADCAST), port);
    iovec part{const_cast<std::uint8_t*>(data), size};
    // Names the outgoing link and the source address: a limited broadcast needs no route then,
    // which matters on a PC wired straight to a camera with no default route.
    PacketInfoControl control;
    msghdr message = OnePartMessage(to, part, route.interfaceIndex != 0 ? &control : nullptr);
    if (route.interfaceIndex != 0) {
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = route.interfaceIndex;
        std::memcpy(&info.ipi_spec_dst.s_addr, route.localAddress, 4);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    const ssize_t sent = RetryInterrupted([&] { return sendmsg(ToNative(socket), &message, 0); });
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
        entry.noArp = (p->ifa_flags & IFF_NOARP) != 0;
    }
    freeifaddrs(all);
    return count;
}

int SetSocketTimeout(SocketHandle socket, int option, unsigned milliseconds) {
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
    limit.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return setsockopt(ToNative(socket), SOL_SOCKET, option, &limit, sizeof limit) == 0 ? 0 : -1;
}

namespace {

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

int ResolveProbeTarget(const char* text, std::uint8_t address[4]) {
    if (FirstIpv4Address(text, 0, address)) return 0;
    in_addr parsed{};
    if (inet_pton(AF_INET, text, &parsed) == 1) {
        std::memcpy(address, &parsed.s_addr, 4);
        return 0;
    }
    return 1;
}

int ReceiveIcmp(SocketHandle socket, std::uint8_t* buffer, std::size_t size) {
    sockaddr_in from{};
    iovec part{buffer, size};
    msghdr message = OnePartMessage(from, part);
    const ssize_t received =
        RetryInterrupted([&] { return recvmsg(ToNative(socket), &message, 0); });
    if (received < 0) return -1;
    if ((message.msg_flags & MSG_TRUNC) != 0) {
        // Longer than the buffer: a failure, and not a time-out.
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(received);
}

// --- Echo without the raw socket's right: the ICMP datagram socket ---

namespace {

// The kernel lets several ICMP datagram sockets hold one identifier, and hands each reply to
// one of them only, the first it finds: two checks side by side on one identifier would take
// each other's replies (a free address found in use, a held one heard by nobody). So the echo
// services of this process never share one: the first takes the probe's own identifier, one
// opened beside it the next that none of them holds.
struct HeldIdentifier {
    int fd;  // -1: the entry is free
    std::uint16_t identifier;
};
constexpr std::size_t kMostEchoServices = 256;
std::mutex g_identifiersLock;
std::array<HeldIdentifier, kMostEchoServices> g_identifiers = [] {
    std::array<HeldIdentifier, kMostEchoServices> all{};
    for (HeldIdentifier& entry : all) entry.fd = -1;
    return all;
}();

bool IdentifierHeld(std::uint16_t identifier) {
    for (const HeldIdentifier& entry : g_identifiers)
        if (entry.fd >= 0 && entry.identifier == identifier) return true;
    return false;
}

bool BindIdentifier(int fd, std::uint16_t identifier) {
    // The kernel writes the socket's port into the request as its identifier, as the port lies
    // in memory.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const std::uint8_t wire[2] = {static_cast<std::uint8_t>(identifier & 0xFF),
                                  static_cast<std::uint8_t>(identifier >> 8)};
    std::memcpy(&local.sin_port, wire, 2);
    return bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

// The identifier the kernel gave `fd`, read back as the request carries it.
bool BoundIdentifier(int fd, std::uint16_t* identifier) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    std::uint8_t wire[2];
    std::memcpy(wire, &local.sin_port, 2);
    *identifier = static_cast<std::uint16_t>(wire[0] | (wire[1] << 8));
    return true;
}

}  // namespace

EchoService OpenEchoService(std::uint16_t identifier) {
    const int fd = OpenNative(SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0) return kNoEchoService;
    const std::lock_guard<std::mutex> hold(g_identifiersLock);
    HeldIdentifier* slot = nullptr;
    for (HeldIdentifier& entry : g_identifiers)
        if (entry.fd < 0) {
            slot = &entry;
            break;
        }
    // Bound to the probe's own identifier, the request goes out unchanged; beside another
    // service of this process, to the next one free.
    std::uint16_t wanted = identifier;
    for (std::size_t i = 0; slot != nullptr && IdentifierHeld(wanted) && i < kMostEchoServices; ++i)
        wanted = static_cast<std::uint16_t>(wanted + 1);
    // Where that one is taken, or no entry is free, the kernel's choice will do.
    std::uint16_t bound = 0;
    if (slot == nullptr || !BindIdentifier(fd, wanted)) BindIdentifier(fd, 0);
    if (slot != nullptr && BoundIdentifier(fd, &bound)) *slot = HeldIdentifier{fd, bound};
    return fd;
}

void CloseEchoService(EchoService service) {
    if (service == kNoEchoService) return;
    const int fd = static_cast<int>(service);
    {
        const std::lock_guard<std::mutex> hold(g_identifiersLock);
        for (HeldIdentifier& entry : g_identifiers)
            if (entry.fd == fd) entry.fd = -1;
    }
    CloseNative(fd);
}

EchoOutcome ExchangeEcho(EchoService service, const std::uint8_t* request, std::size_t size,
                         const std::uint8_t address[4], unsigned milliseconds) {
    const int fd = static_cast<int>(service);
    if (SetReceiveTimeout(fd, milliseconds) != 0) return EchoOutcome::Failed;
    if (SetSendTimeout(fd, milliseconds) != 0) return EchoOutcome::Failed;
    if (SendIcmp(fd, request, size, address) < 0)
        return IsTimeoutError(errno) ? EchoOutcome::Timeout : EchoOutcome::Failed;
    // The ICMP message without its IPv4 header, and only what answers this socket's identifier.
    std::uint8_t reply[1024];
    const ssize_t received = RetryInterrupted([&] { return recv(fd, reply, sizeof reply, 0); });
    if (received < 0) return IsTimeoutError(errno) ? EchoOutcome::Timeout : EchoOutcome::Failed;
    constexpr std::uint8_t kEchoReplyType = 0;
    return received >= 8 && reply[0] == kEchoReplyType ? EchoOutcome::Reply : EchoOutcome::Other;
}

// --- The kernel's routing and neighbour tables, through netlink ---

namespace {

std::uint32_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Sends one request to the kernel and hands every message of the answer to `visit`, until the
// answer is complete. 0 when it was read whole; otherwise the error the kernel gave (negative)
// or -1.
// NLMSG_OK, with the header's unsigned length compared as unsigned with what is left.
bool MessageFits(const nlmsghdr* message, int left) {
    return left >= static_cast<int>(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr) &&
           message->nlmsg_len <= static_cast<unsigned>(left);
}

template <typename Visit>
int AskKernel(const void* request, std::size_t size, Visit visit) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    // An answer comes at once; the limit only guards against a kernel that never ends it.
    SetReceiveTimeout(fd, 500);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, request, size, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) <
        0) {
        close(fd);
        return -1;
    }
    int result = -1;
    bool done = false;
    alignas(nlmsghdr) unsigned char buffer[16384];
    while (!done) {
        const ssize_t received =
            RetryInterrupted([&] { return recv(fd, buffer, sizeof buffer, 0); });
        if (received <= 0) break;
        int left = static_cast<int>(received);
        for (const auto* m = reinterpret_cast<const nlmsghdr*>(buffer); MessageFits(m, left);
             m = NLMSG_NEXT(m, left)) {
            if (m->nlmsg_type == NLMSG_DONE) {
                result = 0;
                done = true;
            } else if (m->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(m));
                result = m->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error != 0
                             ? error->error
                             : -1;
                done = true;
            } else {
                visit(m);
                // A single answer ends with its one message.
                if ((m->nlmsg_flags & NLM_F_MULTI) == 0) {
                    result = 0;
                    done = true;
                }
            }
            if (done) break;
        }
    }
    close(fd);
    return result;
}

// The attributes behind a message's fixed header of `fixedSize` bytes.
template <typename Visit>
void ForEachAttribute(const nlmsghdr* message, std::size_t fixedSize, Visit visit) {
    int length = static_cast<int>(message->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(fixedSize));
    const auto* first = reinterpret_cast<const rtattr*>(
        static_cast<const char*>(NLMSG_DATA(message)) + NLMSG_ALIGN(fixedSize));
    for (const rtattr* a = first; RTA_OK(a, length); a = RTA_NEXT(a, length))
        visit(a->rta_type, static_cast<const unsigned char*>(RTA_DATA(a)), RTA_PAYLOAD(a));
}

}  // namespace

namespace {

// The kernel's route lookup for `address`. With `fibMatch` the answer is the table entry that
// matched, with its own prefix length, rather than the route as it is used for that address.
struct RouteRequest {
    nlmsghdr header;
    rtmsg body;
    rtattr destinationHeader;
    std::uint8_t destination[4];
};

RouteRequest RouteRequestFor(const std::uint8_t address[4], bool fibMatch) {
    RouteRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.body.rtm_family = AF_INET;
    request.body.rtm_dst_len = 32;
    if (fibMatch) request.body.rtm_flags = RTM_F_FIB_MATCH;
    request.destinationHeader.rta_type = RTA_DST;
    request.destinationHeader.rta_len = RTA_LENGTH(4);
    std::memcpy(request.destination, address, 4);
    return request;
}

// True when the entry that matched `address` is the default route. A kernel that cannot say
// (before 4.13, which ignores the flag and gives the route as used, a host route) gives false.
bool MatchedDefaultRoute(const std::uint8_t address[4]) {
    const RouteRequest request = RouteRequestFor(address, true);
    bool isDefault = false;
    AskKernel(&request, sizeof request, [&](const nlmsghdr* m) {
        if (m->nlmsg_type != RTM_NEWROUTE || m->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
        isDefault = static_cast<const rtmsg*>(NLMSG_DATA(m))->rtm_dst_len == 0;
    });
    return isDefault;
}

}  // namespace

int FindRoute(const std::uint8_t address[4], RouteToAddress* route) {
    const RouteRequest request = RouteRequestFor(address, false);
    bool found = false;
    *route = RouteToAddress{};
    const int result = AskKernel(&request, sizeof request, [&](const nlmsghdr* m) {
        if (m->nlmsg_type != RTM_NEWROUTE || m->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
        const auto* body = static_cast<const rtmsg*>(NLMSG_DATA(m));
        found = true;
        route->onLink = body->rtm_type == RTN_UNICAST;
        ForEachAttribute(m, sizeof(rtmsg), [&](int type, const unsigned char* data, std::size_t n) {
            if (type == RTA_OIF && n == sizeof(int)) std::memcpy(&route->interfaceIndex, data, n);
            if (type == RTA_GATEWAY) route->onLink = false;
        });
    });
    if (result == -ENETUNREACH || result == -EHOSTUNREACH || result == -EINVAL) return 1;
    if (result != 0 || !found) return -1;
    route->defaultRoute = MatchedDefaultRoute(address);
    return 0;
}

int InterfaceName(int interfaceIndex, char* name, std::size_t size) {
    char kernelName[IF_NAMESIZE] = {};
    if (size == 0 || interfaceIndex <= 0 ||
        if_indextoname(static_cast<unsigned>(interfaceIndex), kernelName) == nullptr)
        return 1;
    std::snprintf(name, size, "%s", kernelName);
    return 0;
}

void AddAddressCommand(const char* name, const std::uint8_t address[4],
                       const std::uint8_t netmask[4], char* command, std::size_t size) {
    int prefix = 0;
    for (int i = 0; i < 4; ++i)
        for (int bit = 7; bit >= 0; --bit) prefix += (netmask[i] >> bit) & 1;
    std::snprintf(command, size, "sudo ip addr add %u.%u.%u.%u/%d dev %s", address[0], address[1],
                  address[2], address[3], prefix, name);
}

bool AddAddressNeedsAdministrator() {
    return false;
}

int PinnedInterfaceAddress(int interfaceIndex, std::uint8_t address[4]) {
    ifreq request{};
    if (if_indextoname(static_cast<unsigned>(interfaceIndex), request.ifr_name) == nullptr)
        return 1;
    const int fd = OpenNative(SOCK_DGRAM, 0);
    if (fd < 0) return 1;
    request.ifr_addr.sa_family = AF_INET;
    const int result = ioctl(fd, SIOCGIFADDR, &request);
    close(fd);
    if (result != 0) return 1;
    std::memcpy(address, &reinterpret_cast<const sockaddr_in*>(&request.ifr_addr)->sin_addr, 4);
    return 0;
}

// --- Who holds an address on the local link ---

namespace {

enum class QuestionKind { Table, Probe };

// What every question starts with, so that a poll can tell the two kinds apart.
struct LinkQuestion {
    QuestionKind kind;
    std::uint8_t address[4];
    int interfaceIndex;
    std::uint32_t startMs;  // on the monotonic clock
};

struct TableQuestion : LinkQuestion {
    NeighbourRow atStart;
};

// USER_HZ, in which the kernel counts a neighbour's ages.
constexpr std::uint32_t kKernelTicksPerSecond = 100;

NeighbourRow::Kind RowKindOf(std::uint16_t state, bool hardware) {
    using Kind = NeighbourRow::Kind;
    if ((state & NUD_PERMANENT) != 0) return Kind::Permanent;
    if ((state & NUD_NOARP) != 0) return Kind::NoArp;
    if ((state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE)) != 0 && hardware)
        return Kind::Resolved;
    return Kind::Unresolved;
}

// Reads the kernel's row for the question's address on its interface. False when the table
// cannot be read.
bool ReadNeighbourRow(const LinkQuestion& question, NeighbourRow* row) {
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;
    *row = NeighbourRow{};
    const int result = AskKernel(&request, sizeof request, [&](const nlmsghdr* m) {
        if (m->nlmsg_type != RTM_NEWNEIGH || m->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return;
        const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(m));
        if (entry->ndm_family != AF_INET || entry->ndm_ifindex != question.interfaceIndex) return;
        bool sameAddress = false;
        bool hardware = false;
        NeighbourRow found;
        ForEachAttribute(m, sizeof(ndmsg), [&](int type, const unsigned char* data, std::size_t n) {
            if (type == NDA_DST && n == 4)
                sameAddress = std::memcmp(data, question.address, 4) == 0;
            if (type == NDA_LLADDR) hardware = NonZero(data, n);
            if (type == NDA_CACHEINFO && n >= sizeof(nda_cacheinfo)) {
                nda_cacheinfo times;
                std::memcpy(&times, data, sizeof times);
                found.confirmedAgeKnown = true;
                found.confirmedAgeMs = static_cast<std::uint32_t>(
                    static_cast<std::uint64_t>(times.ndm_confirmed) * 1000 / kKernelTicksPerSecond);
            }
        });
        if (!sameAddress) return;
        found.kind = RowKindOf(entry->ndm_state, hardware);
        *row = found;
    });
    return result == 0;
}

LinkHeard PollTable(const TableQuestion& question) {
    NeighbourRow now;
    if (!ReadNeighbourRow(question, &now)) return LinkHeard::Unknown;
    return JudgeNeighbourRow(question.atStart, now, MonotonicMs() - question.startMs);
}

// --- The ARP probe from 0.0.0.0 on a packet socket ---

constexpr int kProbeCount = 3;
constexpr std::uint32_t kProbeIntervalMs = 1000;
constexpr std::size_t kArpSize = 28;

struct ProbeQuestion : LinkQuestion {
    int fd;
    std::uint8_t hardware[ETH_ALEN];
    int sent;
    std::uint32_t lastSentMs;
    bool answered;
};

bool SendProbe(ProbeQuestion& probe) {
    std::uint8_t arp[kArpSize] = {};
    arp[0] = 0;
    arp[1] = ARPHRD_ETHER;
    arp[2] = ETH_P_IP >> 8;
    arp[3] = ETH_P_IP & 0xFF;
    arp[4] = ETH_ALEN;
    arp[5] = 4;
    arp[6] = 0;
    arp[7] = ARPOP_REQUEST;
    std::memcpy(arp + 8, probe.hardware, ETH_ALEN);
    // Sender address 0.0.0.0 (bytes 14 to 17) and target hardware address zero: a probe.
    std::memcpy(arp + 24, probe.address, 4);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = probe.interfaceIndex;
    to.sll_halen = ETH_ALEN;
    std::memset(to.sll_addr, 0xFF, ETH_ALEN);
    const ssize_t sent =
        sendto(probe.fd, arp, sizeof arp, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    probe.lastSentMs = MonotonicMs();
    ++probe.sent;
    return sent == static_cast<ssize_t>(sizeof arp);
}

// RFC 5227: any ARP packet whose sender address is the probed one means another host holds it;
// so does another host's probe for the same address.
bool ClaimsAddress(const ProbeQuestion& probe, const std::uint8_t* arp, std::size_t size) {
    if (size < kArpSize || arp[4] != ETH_ALEN || arp[5] != 4) return false;
    if (std::memcmp(arp + 8, probe.hardware, ETH_ALEN) == 0) return false;
    if (std::memcmp(arp + 14, probe.address, 4) == 0) return true;
    static constexpr std::uint8_t kNone[4] = {};
    const bool isProbe = arp[7] == ARPOP_REQUEST && std::memcmp(arp + 14, kNone, 4) == 0;
    return isProbe && std::memcmp(arp + 24, probe.address, 4) == 0;
}

LinkHeard PollProbe(ProbeQuestion& probe) {
    std::uint8_t arp[256];
    for (;;) {
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = recvfrom(probe.fd, arp, sizeof arp, MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) break;
        if (from.sll_pkttype == PACKET_OUTGOING) continue;
        if (ClaimsAddress(probe, arp, static_cast<std::size_t>(received))) probe.answered = true;
    }
    if (probe.answered) return LinkHeard::Answered;
    if (probe.sent < kProbeCount && MonotonicMs() - probe.lastSentMs >= kProbeIntervalMs &&
        !SendProbe(probe))
        return LinkHeard::Unknown;
    return LinkHeard::Asking;
}

// The interface's Ethernet address, where it is an Ethernet-like link that resolves addresses
// and is up.
bool ProbeableLink(int fd, int interfaceIndex, std::uint8_t hardware[ETH_ALEN]) {
    ifreq request{};
    if (if_indextoname(static_cast<unsigned>(interfaceIndex), request.ifr_name) == nullptr)
        return false;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) return false;
    if ((request.ifr_flags & IFF_NOARP) != 0 || (request.ifr_flags & IFF_UP) == 0) return false;
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0) return false;
    if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return false;
    std::memcpy(hardware, request.ifr_hwaddr.sa_data, ETH_ALEN);
    return true;
}

}  // namespace

// The routing table takes the datagram to the address's link: the caller asks only where that
// link is `interfaceIndex`, and the row is read on it.
NeighbourQuery StartNeighbourQuery(const std::uint8_t address[4], int interfaceIndex) {
    auto* question = new (std::nothrow) TableQuestion{};
    if (question == nullptr) return kNoNeighbourQuery;
    question->kind = QuestionKind::Table;
    std::memcpy(question->address, address, 4);
    question->interfaceIndex = interfaceIndex;
    // The row as it stood before the question: an answer older than that proves nothing.
    if (!ReadNeighbourRow(*question, &question->atStart)) question->atStart = NeighbourRow{};
    question->startMs = MonotonicMs();
    // One datagram to the discard port makes the kernel resolve the address on its link; no
    // right is needed for that, nor for reading the answer from the neighbour table.
    if (SendToDiscardPort(address) < 0) {
        delete question;
        return kNoNeighbourQuery;
    }
    return reinterpret_cast<NeighbourQuery>(static_cast<LinkQuestion*>(question));
}

NeighbourQuery StartArpProbe(const std::uint8_t address[4], int interfaceIndex) {
    // A packet socket needs CAP_NET_RAW; without it there is no probe.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP));
    if (fd < 0) return kNoNeighbourQuery;
    auto* probe = new (std::nothrow) ProbeQuestion{};
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = interfaceIndex;
    if (probe == nullptr || !ProbeableLink(fd, interfaceIndex, probe->hardware) ||
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        delete probe;
        close(fd);
        return kNoNeighbourQuery;
    }
    probe->kind = QuestionKind::Probe;
    std::memcpy(probe->address, address, 4);
    probe->interfaceIndex = interfaceIndex;
    probe->startMs = MonotonicMs();
    probe->fd = fd;
    if (!SendProbe(*probe)) {
        delete probe;
        close(fd);
        return kNoNeighbourQuery;
    }
    return reinterpret_cast<NeighbourQuery>(static_cast<LinkQuestion*>(probe));
}

LinkHeard PollNeighbourQuery(NeighbourQuery query) {
    auto* question = reinterpret_cast<LinkQuestion*>(query);
    if (question->kind == QuestionKind::Probe)
        return PollProbe(*static_cast<ProbeQuestion*>(question));
    return PollTable(*static_cast<TableQuestion*>(question));
}

void EndNeighbourQuery(NeighbourQuery query) {
    auto* question = reinterpret_cast<LinkQuestion*>(query);
    if (question->kind == QuestionKind::Probe) {
        auto* probe = static_cast<ProbeQuestion*>(question);
        close(probe->fd);
        delete probe;
        return;
    }
    delete static_cast<TableQuestion*>(question);
}

TcpAttempt StartTcpConnect(const std::uint8_t address[4], std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return kNoTcpAttempt;
    const sockaddr_in to = Ipv4Endpoint(address, port);
    int result = 0;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (result != 0 && errno == EINTR);
    // A refusal or an unreachable address may be told at once; the poll reads it from the socket.
    if (result != 0 && errno != EINPROGRESS && errno != ECONNREFUSED && errno != EHOSTUNREACH &&
        errno != ENETUNREACH) {
        close(fd);
        return kNoTcpAttempt;
    }
    return fd;
}

TcpHeard PollTcpConnect(TcpAttempt attempt) {
    if (attempt == kNoTcpAttempt) return TcpHeard::Failed;
    const int fd = static_cast<int>(attempt);
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(fd, &writable);
    timeval none{};
    const int ready = select(fd + 1, nullptr, &writable, nullptr, &none);
    if (ready < 0) return errno == EINTR ? TcpHeard::Pending : TcpHeard::Failed;
    if (ready == 0) return TcpHeard::Pending;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return TcpHeard::Failed;
    if (error == 0) return TcpHeard::Connected;
    return error == ECONNREFUSED ? TcpHeard::Refused : TcpHeard::Failed;
}

void EndTcpConnect(TcpAttempt attempt) {
    if (attempt != kNoTcpAttempt) close(static_cast<int>(attempt));
}
