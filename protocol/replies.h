#pragma once
// The DHCPOFFER and the DHCPACK for the target device.

#include "platform/net.h"
#include "platform/ui.h"
#include "protocol/bootp_message.h"

// Builds the reply of `type` (DHCP_OFFER or DHCP_ACK) to `request` from the provisioning state,
// naming `serverAddress` as the server and `hostName` in sname.
void BuildReply(const BootpMessage& request, std::uint8_t type, const std::uint8_t serverAddress[4],
                const char* hostName, BootpMessage& reply);

// Each returns 0 after a successful send (and, for the offer, its pauses) and 1 after a
// failure, when the program is closing. `arrival` is how the request arrived: the reply names
// the PC's address on that link (stored in localIp) and leaves by it.
int SendOffer(WindowRef mainWindow, const BootpMessage& discover, const DatagramSource& arrival);
int SendAck(WindowRef mainWindow, const BootpMessage& request, const DatagramSource& arrival);
