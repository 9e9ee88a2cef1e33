#pragma once
// The DHCPOFFER and the DHCPACK for the target device.

#include "platform/net.h"
#include "platform/ui.h"
#include "protocol/bootp_message.h"

// Builds the reply of `type` (DHCP_OFFER or DHCP_ACK) to `request` from the provisioning state
// and stores the PC's address in localIp. Returns false when the PC's host name cannot be had
// or resolved: then nothing is built, and `reason` holds a text for the user.
bool BuildReply(const BootpMessage& request, std::uint8_t type, BootpMessage& reply,
                char (&reason)[256]);

// Each returns 0 after a successful send (and, for the offer, its pauses) and 1 after a
// failure, when the program is closing. `arrivalInterface` is the interface on which the
// request arrived; the broadcast leaves through it.
int SendOffer(WindowRef mainWindow, const BootpMessage& discover, int arrivalInterface);
int SendAck(WindowRef mainWindow, const BootpMessage& request, int arrivalInterface);
