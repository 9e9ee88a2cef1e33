#include "protocol/provisioning_state.h"

#include <cstring>

ProvisioningState g_state = {};

void ClearProvisioningState() {
    std::memset(g_state.targetMac, 0, sizeof g_state.targetMac);
    std::memset(g_state.newIp, 0, sizeof g_state.newIp);
    std::memset(g_state.userName, 0, sizeof g_state.userName);
    // The password is wiped, not only dropped: nothing of it should linger in memory.
    std::memset(g_state.password, 0, sizeof g_state.password);
    std::memset(g_state.credentialToken, 0, sizeof g_state.credentialToken);
    std::memset(g_state.subnetMask, 0, sizeof g_state.subnetMask);
    std::memset(g_state.router, 0, sizeof g_state.router);
}

bool IsProvisioningPending(const ProvisioningState& state) {
    return state.awaitingDiscover == 1 || state.awaitingRequest == 1;
}

void ResetProvisioningState() {
    g_state = ProvisioningState{};
}
