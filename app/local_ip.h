#pragma once
// Which of the PC's addresses a reply names as the server (siaddr, option 54, localIp), and the
// link it leaves by. On a PC with several network cards that is the card the request came in
// on: a camera told the address of another card would name a server it cannot reach.

#include <cstdint>

#include "platform/net.h"

// The PC's address on the interface a datagram arrived on, from the interfaces' addresses:
// - the local address the receive reported, where it is one of that interface's addresses, or
//   a unicast address at all;
// - otherwise (a broadcast, or nothing reported) the interface's own address: of several, the
//   one whose subnet holds the sender, else the first.
// False when the arrival interface is unknown or has no IPv4 address in `list`.
bool ArrivalInterfaceAddress(const DatagramSource& arrival, const InterfaceAddress* list, int count,
                             std::uint8_t address[4]);

// True when `address` is one of the addresses of interface `interfaceIndex` in `list`.
bool IsAddressOfInterface(const std::uint8_t address[4], int interfaceIndex,
                          const InterfaceAddress* list, int count);

// This PC's address (localIp) and the way out for a reply to a request that arrived as `arrival`.
// Where the interface list cannot be had, the arrival card's address is the one a socket pinned to
// it sends from. Where the arrival interface gives no address, the PC's host name is resolved
// instead (a loopback address only where the PC has no other). The route names the arrival
// interface where it is known, and the chosen address only where that is the arrival card's
// own; else the reply follows the routing table.
// 0 on success; 1 when the host name does not resolve either.
int ChooseLocalIp(const DatagramSource& arrival, const char* hostName, std::uint8_t address[4],
                  ReplyRoute& route);

// A request that a relay agent forwarded (RFC 2131 4.1): it arrived by unicast to one of the
// PC's addresses, not to the limited broadcast address or a broadcast address of its arrival
// link, and it names the agent in `giaddr`. A camera's own broadcast that carries a giaddr is
// not relayed, nor is a datagram whose destination the system did not report.
bool IsRelayedArrival(const std::uint8_t giaddr[4], const DatagramSource& arrival,
                      const InterfaceAddress* list, int count);
// The same, with the PC's interfaces asked of the system.
bool IsRelayedRequest(const std::uint8_t giaddr[4], const DatagramSource& arrival);
