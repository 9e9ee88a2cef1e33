#pragma once
// The exchange with the target device carried out: the engine of protocol/exchange decides,
// and this does what it decided (the log, the list, the replies and their pauses, the boxes).

#include "platform/net.h"
#include "platform/ui.h"
#include "protocol/bootp_message.h"

// Logs the datagram, lists tagged devices and, while a provisioning is pending, answers the
// target's DHCPDISCOVER with an offer and judges its DHCPREQUEST. Returns SendOffer's result
// after the offer branch, after the request branch 0 when the device accepted and -1 after the
// refusal message, 0 otherwise.
int HandleDatagram(WindowRef mainWindow, const BootpMessage& message, const DatagramSource& sender);
// The verdict on the target's DHCPREQUEST that names this PC: accepted, the progress window
// closes and 0 is given; refused, the box that names the cause, then the progress window closes,
// the provisioning's texts are cleared and -1 is given.
int CheckVerdict(WindowRef mainWindow, const BootpMessage& request);
// The reply timer has expired: ends the pending provisioning with IDS_REPLY_TIMEOUT (and, where the
// camera turned to another server, the advice that names it).
void HandleReplyTimeout(WindowRef mainWindow);

// Each returns 0 after a successful send (and, for the offer, its pauses) and 1 after a
// failure, when the program is closing. `arrival` is how the request arrived: the reply names
// the PC's address on that link (stored in localIp) and leaves by it.
int SendOffer(WindowRef mainWindow, const BootpMessage& discover, const DatagramSource& arrival);
int SendAck(WindowRef mainWindow, const BootpMessage& request, const DatagramSource& arrival);

// The progress window of the pending provisioning: the preparing window that the setup opened,
// or a batch's own window; null while none is open. Kept here alone: the setup and the batch
// hand it over, the exchange writes its label and closes it.
WindowRef ProgressWindow();
void KeepProgressWindow(WindowRef window);
