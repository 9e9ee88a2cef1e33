#include "protocol/exchange.h"

#include <cstring>

#include "protocol/device_tag.h"
#include "protocol/options.h"
#include "res/resource.h"

namespace {

// Destinations of the option look-ups and their capacities. Each option is looked up once, by
// the one finder (FindOption with its bounds); a short one reads as zeros behind its data, as
// from the cleared destinations of old.
constexpr std::size_t kTypeCapacity = 8;
constexpr std::size_t kServerIdCapacity = 4;
constexpr std::size_t kRequestedAddressCapacity = 20;
constexpr std::size_t kListTypeCapacity = 4;
constexpr std::size_t kVerdictCapacity = 8;
// The verdict's look-up of option 43 had a destination of 40 bytes, one of them kept for the
// text's terminating zero.
constexpr std::size_t kVerdictTagLongest = 39;

bool IsTarget(const ProvisioningState& state, const char* mac) {
    return state.targetMac[0] != '\0' && std::strcmp(state.targetMac, mac) == 0;
}

}  // namespace

TypeAndServer ReadTypeAndServer(const BootpMessage& message) {
    TypeAndServer kind;
    // Its type is its first byte: one without data has no type, as one that is absent.
    std::uint8_t typeData[kTypeCapacity] = {};
    kind.haveType = FindOption(DHCP_MSG_TYPE, message.options, kind.typeLength, typeData,
                               OptionLength{1, sizeof typeData}) == 1;
    kind.type = kind.haveType ? typeData[0] : 0;
    int length = 0;
    if (kind.type == DHCP_REQUEST)
        FindOption(DHCP_SERV_IDENTIFIER, message.options, length, kind.serverId, kServerIdCapacity);
    return kind;
}

DatagramDecision DecideDatagram(const BootpMessage& message, ProvisioningState& state,
                                OwnAddressTest isOwnAddress) {
    DatagramDecision decision;
    decision.compatible = HasDeviceTag(message.options) == 1;
    if (!decision.compatible) return decision;
    MacText(message, decision.mac);

    // Option 53, read once for the whole decision.
    const TypeAndServer kind = ReadTypeAndServer(message);
    const bool haveType = kind.haveType;
    const int type = kind.type;
    const int typeLength = kind.typeLength;
    const std::uint8_t* serverId = kind.serverId;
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

    // The list branch reads option 53 with its own bound: a DHCPNAK whose option 53 holds more
    // than 4 bytes is listed as one without the option is, while the decision above takes the
    // type of up to 8.
    const bool nak =
        haveType && static_cast<std::size_t>(typeLength) <= kListTypeCapacity && type == DHCP_NAK;
    decision.action = nak ? DatagramAction::Record : DatagramAction::List;
    return decision;
}

Verdict ReadVerdict(const BootpMessage& request) {
    Verdict verdict;
    int length = 0;
    // The tag once more, with the verdict's own bound: the datagram's tag test took option 43
    // of any length, this one of at most 39 bytes. A request whose tag comes in a longer option
    // is refused as a device-ID error, as it always was.
    if (!CarriesDeviceTag(request.options, kVerdictTagLongest)) {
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
