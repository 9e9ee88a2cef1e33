#include "protocol/exchange.h"

#include <cstring>

#include "protocol/device_tag.h"
#include "res/resource.h"

namespace {

// Destinations of the option look-ups and their capacities.
constexpr std::size_t kTypeCapacity = 8;
constexpr std::size_t kServerIdCapacity = 4;
constexpr std::size_t kRequestedAddressCapacity = 20;
constexpr std::size_t kListTypeCapacity = 4;
constexpr std::size_t kVendorCapacity = 40;
constexpr std::size_t kVerdictCapacity = 8;

bool IsTarget(const ProvisioningState& state, const char* mac) {
    return state.targetMac[0] != '\0' && std::strcmp(state.targetMac, mac) == 0;
}

}  // namespace

DatagramDecision DecideDatagram(const BootpMessage& message, ProvisioningState& state,
                                OwnAddressTest isOwnAddress) {
    DatagramDecision decision;
    decision.compatible = HasDeviceTag(message.options) == 1;
    if (!decision.compatible) return decision;
    MacText(message, decision.mac);

    std::uint8_t typeData[kTypeCapacity] = {};
    int length = 0;
    const int type = FindOption(DHCP_MSG_TYPE, message.options, length, typeData, sizeof typeData)
                         ? typeData[0]
                         : 0;
    std::uint8_t serverId[kServerIdCapacity] = {};
    if (type == DHCP_REQUEST)
        FindOption(DHCP_SERV_IDENTIFIER, message.options, length, serverId, sizeof serverId);
    const bool target = IsTarget(state, decision.mac);

    if (type == DHCP_DISCOVER && state.awaitingDiscover == 1 && target) {
        AwaitRequest(state);
        decision.action = DatagramAction::Offer;
        return decision;
    }
    if (state.awaitingRequest == 1 && std::memcmp(state.localIp, serverId, 4) == 0 && target &&
        type == DHCP_REQUEST) {
        StopAwaiting(state);
        decision.action = DatagramAction::CheckVerdict;
        return decision;
    }

    // A camera that took another server's offer never asks this PC again, and the time-out
    // alone would not say why.
    if (type == DHCP_REQUEST && target && IsProvisioningPending(state) && !IsNoAddress(serverId) &&
        std::memcmp(serverId, state.localIp, 4) != 0 && !isOwnAddress(serverId))
        NoteOtherServer(state, serverId);

    std::uint8_t listType[kListTypeCapacity] = {};
    const bool haveType =
        FindOption(DHCP_MSG_TYPE, message.options, length, listType, sizeof listType) == 1;
    decision.action =
        haveType && listType[0] == DHCP_NAK ? DatagramAction::Record : DatagramAction::List;
    return decision;
}

Verdict ReadVerdict(const BootpMessage& request) {
    Verdict verdict;
    // One byte of each buffer is kept free so that the text always ends in a zero byte.
    char vendorText[kVendorCapacity] = {};
    unsigned char decoded[kVendorCapacity] = {};
    int length = 0;
    FindOption(DHCP_VENDER_SPEC, request.options, length,
               reinterpret_cast<std::uint8_t*>(vendorText), sizeof vendorText - 1);
    int count = 0;
    Base64Decode(count, decoded, vendorText);
    if (std::strcmp(reinterpret_cast<const char*>(decoded), kDeviceTag) != 0) {
        verdict.refusalMessage = IDS_DEVICE_ID_ERROR;
        return verdict;
    }
    std::uint8_t result[kVerdictCapacity] = {};
    if (!FindOption(DHCP_AUTH_CHK, request.options, length, result, sizeof result)) {
        verdict.refusalMessage = IDS_AUTH_RESULT_ERROR;
        return verdict;
    }
    switch (result[0]) {
        case 1: {
            verdict.accepted = true;
            std::uint8_t requested[kRequestedAddressCapacity] = {};
            FindOption(DHCP_REQUIERED_IP_ADDR, request.options, length, requested,
                       sizeof requested);
            AddressText(requested, verdict.requestedAddress);
            return verdict;
        }
        case 0:
            verdict.refusalMessage = IDS_WRONG_CREDENTIALS;
            verdict.refusalIsWarning = true;
            return verdict;
        default:
            verdict.refusalMessage = IDS_INVALID_REPLY;
            return verdict;
    }
}
