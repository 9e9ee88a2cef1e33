#pragma once
// What every decision about a datagram reads of it: its type and the server it names, and the
// camera's verdict in a DHCPREQUEST. No I/O; the exchange (protocol/camera_exchange) and the
// road (app/exchange_road) decide with them.

#include <cstdint>

#include "protocol/bootp_message.h"

// Whether `address` is one of this PC's own: the exchange asks it only of a server that its
// camera's DHCPREQUEST names instead of the PC's address on the link.
using OwnAddressTest = bool (*)(const std::uint8_t address[4]);

// A message's type (option 53, its first data byte, 1 to 8 bytes read; 0 without one) and, for a
// DHCPREQUEST, the server it names (option 54; 0.0.0.0 without one): read once, by every decision.
struct TypeAndServer {
    bool haveType = false;
    int type = 0;
    int typeLength = 0;  // option 53's data length, where it has one
    std::uint8_t serverId[4] = {};
};
TypeAndServer ReadTypeAndServer(const BootpMessage& message);

// The device's verdict on the credentials in its DHCPREQUEST.
struct Verdict {
    bool accepted = false;
    int refusalMessage = 0;                 // refused: the string id of the message
    bool refusalIsWarning = false;          // refused: a warning (wrong credentials), else an error
    char requestedAddress[kTextSize] = {};  // accepted: option 50 as text, "0.0.0.0" without it
};
Verdict ReadVerdict(const BootpMessage& request);
