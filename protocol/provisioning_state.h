#pragma once
// The one program-wide record that ties the device list, the setup form, the exchange with the
// device and the replies together, and the one place that changes it.
//
// Everyone reads the record; only the functions below write it. Each is one step of the
// record's life: the user selects a device, the setup form hands over an order, the provisioning
// is armed, the target's DHCPDISCOVER is answered, its DHCPREQUEST is answered, the reply timer
// expires, the provisioning ends. The exchange's engine (protocol/exchange) decides which step a
// datagram makes; app/provisioning carries the steps out.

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
    // The relay agent (giaddr, dotted quad) that forwarded the selected device's requests; ""
    // for a device on the PC's own link. The setup form's address must lie in its network, and
    // the address check asks only by echo through the route.
    char selectedRelay[kTextSize];
    // The progress window of the pending provisioning is no part of the record: it is the
    // front end's (ProgressWindow, app/provisioning.h).
};

extern ProvisioningState g_state;

// True while a provisioning waits for the target's DHCPDISCOVER or its DHCPREQUEST.
bool IsProvisioningPending(const ProvisioningState& state);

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

// --- The waiting: the setup, the exchange, the reply timer ---
// The form closed with OK: the provisioning waits for the target's DHCPDISCOVER.
void AwaitDiscover(ProvisioningState& state);
// The target's DHCPDISCOVER is to be offered an address: the waiting turns to its DHCPREQUEST.
void AwaitRequest(ProvisioningState& state);
// The waiting ends because the target's DHCPREQUEST that names this PC is to be answered: no
// flag is left set, and the other server noted is forgotten. The credentials stay for the
// acknowledgement.
void StopAwaiting(ProvisioningState& state);
// The reply timer has expired: the waiting ends, `otherServer` receives the server noted for
// this provisioning (0.0.0.0: none), and the credentials are forgotten (ForgetCredentials). The
// other texts stay: a later DHCPDISCOVER of the target is listed, never offered.
void ExpireProvisioning(ProvisioningState& state, std::uint8_t otherServer[4]);
// The provisioning ends without an answer to its DHCPREQUEST: the reply timer could not be
// armed, the user stopped it, or the setup form was left after its OK had taken the order. The
// waiting ends as StopAwaiting ends it, and the credentials are forgotten.
void AbandonProvisioning(ProvisioningState& state);
// The rule of a stop (a batch's Stop, the command line's Ctrl+C): a provisioning whose target
// has been offered nothing yet ends at once; one offered its address finishes its exchange.
bool StopsAtOnce(const ProvisioningState& state);
// The target's DHCPREQUEST named `server`, which is not this PC, for the advice after a
// time-out.
void NoteOtherServer(ProvisioningState& state, const std::uint8_t server[4]);
// A reply is built with `address` as this PC's: the target's DHCPREQUEST must name it.
void NoteLocalIp(ProvisioningState& state, const std::uint8_t address[4]);

// --- The end ---
// Every ending goes through this: the password and the credential token are wiped.
void ForgetCredentials(ProvisioningState& state);
// Empties the seven text fields of a provisioning (target, new address, user name, password,
// token, mask, router); the password and the token are wiped (ForgetCredentials). The
// selection, the flags, localIp and otherServer stay.
void ClearProvisioningState(ProvisioningState& state);
