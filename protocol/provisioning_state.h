#pragma once
// The one program-wide record that ties the device list, the setup form, the exchange with the
// device and the replies together, and the one place that changes it.
//
// Everyone reads the record; only the functions below write it. Each is one step of the
// record's life: the user selects a device, the setup form takes an order, its OK hands the
// order to the window's road (StartSingleExchange, app/provisioning) and the order is cleared.
// The exchange with the camera keeps its own copy (protocol/camera_exchange).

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
    // The relay agent (giaddr, dotted quad) that forwarded the selected device's requests; ""
    // for a device on the PC's own link. The setup form's address must lie in its network, and
    // the address check asks only by echo through the route.
    char selectedRelay[kTextSize];
    // The progress window of the pending provisioning is no part of the record: it is the
    // front end's (ProgressWindow, app/provisioning.h).
};

extern ProvisioningState g_state;

// --- The selection: the device list ---
// The device of the focused row, and the interface it was last heard on (0: unknown).
void SelectDevice(ProvisioningState& state, const char* mac, const char* address,
                  int interfaceIndex);
// The selected device was heard through the relay agent `relay` ("": on the PC's own link).
void SelectDeviceRelay(ProvisioningState& state, const char* relay);
// The selected device has been heard on another interface.
void MoveSelectedDevice(ProvisioningState& state, int interfaceIndex);

// --- The order: the setup form's OK ---
// What the user typed, with the settings file's mask and router. Each text holds at most 79
// characters.
struct ProvisioningOrder {
    const char* targetMac;
    const char* newIp;
    const char* userName;
    const char* password;
    const char* subnetMask;
    const char* router;
};
// Stores the order and builds its credential token. A token that does not fit leaves the token
// empty rather than cut; the form refuses such credentials before it gets here.
void TakeOrder(ProvisioningState& state, const ProvisioningOrder& order);

// --- The end ---
// The password and the credential token are wiped.
void ForgetCredentials(ProvisioningState& state);
// Empties the seven text fields of a provisioning (target, new address, user name, password,
// token, mask, router); the password and the token are wiped (ForgetCredentials). The
// selection stays. The setup form's OK clears the order once the road has its copy; a form left
// after its OK had taken the order clears it too.
void ClearProvisioningState(ProvisioningState& state);
