#pragma once
// The tool's state machine as an engine: a datagram and the provisioning state in, the state's
// next values and what is to be done out. It does no I/O; app/provisioning carries it out.

#include <cstdint>

#include "protocol/bootp_message.h"
#include "protocol/provisioning_state.h"

enum class DatagramAction {
    Record,  // only the packet log's record: untagged, or a tagged DHCPNAK
    List,    // the record, then the device listed under its MAC with its sender address
    Offer,   // the record, then the offer to the target's DHCPDISCOVER
    Judge,   // the record, then the target's DHCPREQUEST judged (JudgeRequest) and answered
};

struct DatagramDecision {
    DatagramAction action = DatagramAction::Record;
    // The datagram carries the device tag: it is from a compatible device.
    bool compatible = false;
    char mac[kTextSize] = {};
    // List only: the server that a DHCPREQUEST of the target named instead of localIp while a
    // provisioning was pending; 0.0.0.0 for none. Whether it is another of this PC's addresses
    // the caller tells (NoteOtherServer).
    std::uint8_t namedServer[4] = {};
};

// Decides one datagram. An Offer moves the state from awaiting the discover to awaiting the
// request; a Judge ends the waiting and forgets any other server noted.
DatagramDecision DecideDatagram(const BootpMessage& message, ProvisioningState& state);

// Keeps `server` as the one the target turned to, for the advice after a time-out.
void NoteOtherServer(ProvisioningState& state, const std::uint8_t server[4]);

// The device's verdict on the credentials in its DHCPREQUEST.
struct RequestVerdict {
    bool accepted = false;
    int refusalMessage = 0;                 // refused: the string id of the message
    bool refusalIsWarning = false;          // refused: a warning (wrong credentials), else an error
    char requestedAddress[kTextSize] = {};  // accepted: option 50 as text, "0.0.0.0" without it
};
RequestVerdict JudgeRequest(const BootpMessage& request);

// The reply timer has expired: no flag is left set; `otherServer` receives the server noted for
// this provisioning (0.0.0.0: none), which is then forgotten.
void ExpireProvisioning(ProvisioningState& state, std::uint8_t otherServer[4]);
