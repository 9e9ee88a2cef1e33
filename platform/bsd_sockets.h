#pragma once
// The BSD socket calls that WinSock and POSIX have in common, written once for both platform
// sides (bsd_sockets.cpp, compiled into each). What differs between the two libraries is named
// here, each in one line per platform: the descriptor's type, how it is opened and closed, how
// a call that was interrupted is told, how long a data length is, and how an option's value is
// passed. Each platform's own parts stay in its file: receiving with the arrival interface,
// routes, neighbour tables, interface lists.

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstddef>
#include <cstdint>

#include "platform/net.h"

#ifdef _WIN32
using NativeSocket = SOCKET;
using DataLength = int;  // WinSock's buffer lengths
// A call that would wait fails instead; WinSock takes that from the socket's mode, not a flag.
inline constexpr int kDontWait = 0;
inline NativeSocket OpenNative(int type, int protocol) {
    return socket(AF_INET, type, protocol);
}
inline bool IsOpen(NativeSocket socket) {
    return socket != INVALID_SOCKET;
}
inline void CloseNative(NativeSocket socket) {
    closesocket(socket);
}
// WinSock 2 calls are not interrupted by signals: each is made once.
inline bool Interrupted() {
    return false;
}
#else
using NativeSocket = int;
using DataLength = std::size_t;
inline constexpr int kDontWait = MSG_DONTWAIT;
// Not inherited by the programs that the tool starts (the browser of the help page).
inline NativeSocket OpenNative(int type, int protocol) {
    return socket(AF_INET, type | SOCK_CLOEXEC, protocol);
}
inline bool IsOpen(NativeSocket fd) {
    return fd >= 0;
}
inline void CloseNative(NativeSocket fd) {
    close(fd);
}
inline bool Interrupted() {
    return errno == EINTR;
}
#endif

inline NativeSocket ToNative(SocketHandle socket) {
    return static_cast<NativeSocket>(socket);
}
inline SocketHandle FromNative(NativeSocket socket) {
    return IsOpen(socket) ? static_cast<SocketHandle>(socket) : kNoSocket;
}
// An option's value as setsockopt takes it: WinSock wants a char pointer, POSIX any pointer.
template <typename Value>
const char* OptionValue(const Value* value) {
    return reinterpret_cast<const char*>(value);
}

// Calls `call` again for as long as it fails because a signal interrupted it; its last result.
template <typename Call>
auto RetryInterrupted(Call call) {
    auto result = call();
    while (result < 0 && Interrupted()) result = call();
    return result;
}

// An IPv4 socket address: `address` in network order, `port` in host order.
sockaddr_in Ipv4Endpoint(std::uint32_t address, std::uint16_t port);
sockaddr_in Ipv4Endpoint(const std::uint8_t address[4], std::uint16_t port);

// Where a datagram came from, into `source`.
void FillSource(const sockaddr_in& from, DatagramSource* source);

// One sendto to `to`; what the library returned (negative on failure).
long SendOnce(NativeSocket socket, const void* data, std::size_t size, int flags,
              const sockaddr_in& to);
// The same, made again where a signal interrupted it. The bytes sent or -1.
int SendDatagramTo(NativeSocket socket, const void* data, std::size_t size, int flags,
                   const sockaddr_in& to);

// One byte to the discard port of `address` from a socket of its own, without waiting: the
// system then resolves the address on its link. What the send returned, or -1 without a socket.
long SendToDiscardPort(const std::uint8_t address[4]);

// Each platform's own part of BindToPort: what the server socket is given before it is bound.
void PrepareServerSocket(NativeSocket socket);
// Each platform's own form of a send or receive time-out (SO_SNDTIMEO, SO_RCVTIMEO).
int SetSocketTimeout(SocketHandle socket, int option, unsigned milliseconds);

// True when any of `length` bytes is not zero (a hardware address that is one).
bool NonZero(const unsigned char* bytes, std::size_t length);
