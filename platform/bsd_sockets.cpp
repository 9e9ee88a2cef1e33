// The seam's socket calls that are the same with WinSock and with POSIX sockets, over the shim
// of bsd_sockets.h.

#include "platform/bsd_sockets.h"

#include <cstring>

sockaddr_in Ipv4Endpoint(std::uint32_t address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    endpoint.sin_addr.s_addr = address;
    return endpoint;
}

sockaddr_in Ipv4Endpoint(const std::uint8_t address[4], std::uint16_t port) {
    sockaddr_in endpoint = Ipv4Endpoint(0u, port);
    std::memcpy(&endpoint.sin_addr.s_addr, address, 4);
    return endpoint;
}

void FillSource(const sockaddr_in& from, DatagramSource* source) {
    std::memcpy(source->address, &from.sin_addr.s_addr, 4);
    source->port = ntohs(from.sin_port);
}

long SendOnce(NativeSocket socket, const void* data, std::size_t size, int flags,
              const sockaddr_in& to) {
    return sendto(socket, static_cast<const char*>(data), static_cast<DataLength>(size), flags,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

int SendDatagramTo(NativeSocket socket, const void* data, std::size_t size, int flags,
                   const sockaddr_in& to) {
    const long sent = RetryInterrupted([&] { return SendOnce(socket, data, size, flags, to); });
    return sent < 0 ? -1 : static_cast<int>(sent);
}

long SendToDiscardPort(const std::uint8_t address[4]) {
    const NativeSocket socket = OpenNative(SOCK_DGRAM, 0);
    if (!IsOpen(socket)) return -1;
    constexpr std::uint16_t kDiscardPort = 9;
    const std::uint8_t nothing = 0;
    const long sent = SendOnce(socket, &nothing, 1, kDontWait, Ipv4Endpoint(address, kDiscardPort));
    CloseNative(socket);
    return sent;
}

bool NonZero(const unsigned char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != 0) return true;
    return false;
}

// ---------------------------------------------------------------- the seam

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) CloseNative(ToNative(socket));
}

int EnableBroadcast(SocketHandle socket) {
    const int on = 1;
    return setsockopt(ToNative(socket), SOL_SOCKET, SO_BROADCAST, OptionValue(&on), sizeof on) == 0
               ? 0
               : -1;
}

int BindToPort(SocketHandle socket, std::uint16_t port) {
    const NativeSocket native = ToNative(socket);
    // Only the server socket is bound; its queue is sized before the first datagram arrives.
    PrepareServerSocket(native);
    const sockaddr_in address = Ipv4Endpoint(htonl(INADDR_ANY), port);
    return bind(native, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

SocketHandle OpenRawIcmpSocket() {
    return FromNative(OpenNative(SOCK_RAW, IPPROTO_ICMP));
}

int SetReceiveTimeout(SocketHandle socket, unsigned milliseconds) {
    return SetSocketTimeout(socket, SO_RCVTIMEO, milliseconds);
}

int SetSendTimeout(SocketHandle socket, unsigned milliseconds) {
    return SetSocketTimeout(socket, SO_SNDTIMEO, milliseconds);
}

int SendUnicast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                const std::uint8_t address[4], std::uint16_t port) {
    return SendDatagramTo(ToNative(socket), data, size, 0, Ipv4Endpoint(address, port));
}

int SendIcmp(SocketHandle socket, const std::uint8_t* data, std::size_t size,
             const std::uint8_t address[4]) {
    return SendDatagramTo(ToNative(socket), data, size, 0, Ipv4Endpoint(address, 0));
}
