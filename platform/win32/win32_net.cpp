// The socket side of the seam with WinSock 1.1 as WS2_32 offers it.

#include <cstring>

#include "platform/net.h"
#include "platform/win32/win32_front.h"

namespace {

constexpr WORD kWinSockVersion = MAKEWORD(1, 1);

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

int BindToPort(SocketHandle socket, std::uint16_t port) {
    // Only the server socket is bound; its queue is sized before the first datagram arrives.
    // WinSock takes the size as given and needs no right for it.
    const int queue = static_cast<int>(kServerQueueBytes);
    setsockopt(ToSocket(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&queue),
               sizeof queue);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(ToSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
               ? 0
               : -1;
}

int SelectSocketEvents(SocketHandle socket, void* mainWindow) {
    return WSAAsyncSelect(ToSocket(socket), ToWindow(mainWindow), WM_SERVER_SOCKET,
                          FD_READ | FD_WRITE) == 0
               ? 0
               : -1;
}

int ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t size,
                    DatagramSource* source) {
    *source = DatagramSource{};
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int received =
        recvfrom(ToSocket(socket), reinterpret_cast<char*>(buffer), static_cast<int>(size), 0,
                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // The socket is non-blocking under WSAAsyncSelect: a read event may find nothing.
        if (error == WSAEWOULDBLOCK) return kNothingWaiting;
        // A longer datagram has filled the buffer with its first bytes and is gone from the
        // queue: it counts as received, cut.
        if (error != WSAEMSGSIZE) return -1;
        source->truncated = true;
        std::memcpy(source->address, &from.sin_addr.s_addr, 4);
        source->port = ntohs(from.sin_port);
        return static_cast<int>(size);
    }
    std::memcpy(source->address, &from.sin_addr.s_addr, 4);
    source->port = ntohs(from.sin_port);
    return received;
}

// The arrival interface is not known here (0 always), so the limited broadcast follows the
// routing table.
int SendBroadcast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                  std::uint16_t port, int) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const int sent =
        sendto(ToSocket(socket), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == SOCKET_ERROR ? -1 : sent;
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
