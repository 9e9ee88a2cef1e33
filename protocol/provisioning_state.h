#pragma once
// The one program-wide record that ties the device list, the setup form, the exchange with the
// device and the replies together.

#include <cstdint>

#include "protocol/bootp_message.h"

struct ProvisioningState {
    char selectedMac[kTextSize];
    char selectedIp[kTextSize];
    // The interface on which the selected device was last heard (0: unknown): the address check
    // asks that card's link.
    int selectedInterface;
    char targetMac[kTextSize];
    char newIp[kTextSize];
    char userName[kTextSize];
    char password[kTextSize];
    char credentialToken[kTextSize];
    char subnetMask[kTextSize];
    char router[kTextSize];
    int awaitingDiscover;
    int awaitingRequest;
    std::uint8_t localIp[4];
    // The server that the target's DHCPREQUEST named instead of this PC while the provisioning
    // was pending (0.0.0.0: none), for the advice after a time-out. Each ending forgets it.
    std::uint8_t otherServer[4];
};

extern ProvisioningState g_state;

// Empties the seven text fields of a provisioning (target, new address, user name, password,
// token, mask, router). The selection, the flags, localIp and otherServer stay.
void ClearProvisioningState();

// True while a provisioning waits for the target's DHCPDISCOVER or its DHCPREQUEST.
bool IsProvisioningPending(const ProvisioningState& state);

// Back to the state of program start: everything zero. For start-up and for tests.
void ResetProvisioningState();
