#pragma once
// The DHCPOFFER and the DHCPACK for the target device, built from its request and a few values.

#include <cstdint>

#include "protocol/bootp_message.h"
#include "protocol/provisioning_state.h"

// What a reply carries besides the copy of its request.
struct ReplyInputs {
    const char* newIp;            // yiaddr
    const char* subnetMask;       // option 1, unless empty or "0.0.0.0"
    const char* router;           // option 3, unless empty or "0.0.0.0"
    const char* credentialToken;  // option 43, at most 79 characters
    const char* hostName;         // sname
    std::uint8_t localIp[4];      // siaddr and option 54: the PC's address on the link, or the
                                  // one a relay agent forwarded the request to
    std::uint8_t relayAgent[4];   // giaddr of a relayed request, kept in the reply (0.0.0.0 for
                                  // a camera on the PC's own link)
};

// The inputs of a reply to the pending provisioning of `state`.
ReplyInputs ReplyInputsFrom(const ProvisioningState& state, const char* hostName,
                            const std::uint8_t localIp[4]);

// Builds the reply of `type` (DHCP_OFFER or DHCP_ACK) to `request`.
void BuildReply(const BootpMessage& request, std::uint8_t type, const ReplyInputs& inputs,
                BootpMessage& reply);
