#pragma once
// The tool's state machine: every datagram on the server socket passes through HandleDatagram.

#include "platform/net.h"
#include "platform/ui.h"
#include "protocol/bootp_message.h"

// Logs the datagram, lists tagged devices and, while a provisioning is pending, answers the
// target's DHCPDISCOVER with an offer and judges its DHCPREQUEST. Returns SendOffer's result
// after the offer branch, CheckVerdict's after the request branch, 0 otherwise.
int HandleDatagram(WindowRef mainWindow, const BootpMessage& message, const DatagramSource& sender);
// 0 when the device accepted the credentials, -1 after the refusal message.
int CheckVerdict(WindowRef mainWindow, const BootpMessage& request);
// The reply timer has expired: ends the pending provisioning with message 2007.
void HandleReplyTimeout(WindowRef mainWindow);
