#include "protocol/provisioning_state.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/device_tag.h"
#include "protocol/wipe.h"

ProvisioningState g_state = {};

namespace {

// Copies at most the field's size less one characters, so that the field always ends in a zero.
template <std::size_t N>
void StoreText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text) std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

}  // namespace

void SelectDevice(ProvisioningState& state, const char* mac, const char* address,
                  int interfaceIndex) {
    StoreText(state.selectedMac, mac);
    StoreText(state.selectedIp, address);
    state.selectedInterface = interfaceIndex;
}

void SelectDeviceRelay(ProvisioningState& state, const char* relay) {
    StoreText(state.selectedRelay, relay);
}

void MoveSelectedDevice(ProvisioningState& state, int interfaceIndex) {
    state.selectedInterface = interfaceIndex;
}

void TakeOrder(ProvisioningState& state, const ProvisioningOrder& order) {
    StoreText(state.targetMac, order.targetMac);
    StoreText(state.newIp, order.newIp);
    StoreText(state.userName, order.userName);
    StoreText(state.password, order.password);

    StoreCredentialToken(state.userName, state.password, state.credentialToken);

    StoreText(state.subnetMask, order.subnetMask);
    StoreText(state.router, order.router);
}

void ForgetCredentials(ProvisioningState& state) {
    // Wiped, not only dropped: nothing of the password should linger in memory, and the token
    // holds it in base64.
    WipeText(state.password, sizeof state.password);
    WipeText(state.credentialToken, sizeof state.credentialToken);
}

void ClearProvisioningState(ProvisioningState& state) {
    std::memset(state.targetMac, 0, sizeof state.targetMac);
    std::memset(state.newIp, 0, sizeof state.newIp);
    std::memset(state.userName, 0, sizeof state.userName);
    ForgetCredentials(state);
    std::memset(state.subnetMask, 0, sizeof state.subnetMask);
    std::memset(state.router, 0, sizeof state.router);
}
