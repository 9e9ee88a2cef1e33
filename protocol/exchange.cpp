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
constexpr std::size_t kVerdictCapacity = 8;
// The verdict's look-up of option 43 had a destination of 40 bytes, one of them kept for the
// text's terminating zero.
constexpr std::size_t kVerdictTagLongest = 39;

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
