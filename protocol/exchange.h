#pragma once
// The tool's state machine as an engine: a datagram and the provisioning state in, the state's
// next values and what is to be done out. It does no I/O; app/provisioning carries it out.

#include <cstdint>

#include "protocol/bootp_message.h"
#include "protocol/provisioning_state.h"

enum class DatagramAction {
    Record,        // only the packet log's record: untagged, or a tagged DHCPNAK
    List,          // the record, then the device listed under its MAC with its sender address
    Offer,         // the record, then the offer to the target's DHCPDISCOVER
    CheckVerdict,  // the record, then the target's DHCPREQUEST: its verdict checked, answered
};

// Whether `address` is one of this PC's own: the engine asks it only of a server that the
// target's DHCPREQUEST names instead of localIp.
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

struct DatagramDecision {
    DatagramAction action = DatagramAction::Record;
    // The datagram carries the device tag: it is from a compatible device.
    bool compatible = false;
    char mac[kTextSize] = {};
};

// Decides one datagram and makes the step of the state that it brings (protocol/
// provisioning_state): an Offer turns the waiting from the discover to the request; a
// CheckVerdict ends the waiting. A DHCPREQUEST of the target that names another server than
// localIp while a provisioning is pending, and that `isOwnAddress` says is not this PC's, is
// noted for the advice after a time-out.
DatagramDecision DecideDatagram(const BootpMessage& message, ProvisioningState& state,
                                OwnAddressTest isOwnAddress);

// The device's verdict on the credentials in its DHCPREQUEST.
struct Verdict {
    bool accepted = false;
    int refusalMessage = 0;                 // refused: the string id of the message
    bool refusalIsWarning = false;          // refused: a warning (wrong credentials), else an error
    char requestedAddress[kTextSize] = {};  // accepted: option 50 as text, "0.0.0.0" without it
};
Verdict ReadVerdict(const BootpMessage& request);
