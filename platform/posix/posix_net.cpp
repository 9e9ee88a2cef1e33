// The socket side of the seam on Linux: BSD sockets, with the arrival interface learned from
// IP_PKTINFO and replies sent out of that interface.

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// The front end watches the socket itself (the Qt front end with a QSocketNotifier on the
// handle, which is the file descriptor) and calls OnServerSocketEvent; nothing to ask for here.
int SelectSocketEvents(SocketHandle, void*) {
    return 0;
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
