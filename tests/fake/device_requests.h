#pragma once
// Requests as a compatible device sends them, built byte by byte for the unit tests, so that a
// test can say "the target's DHCPREQUEST with verdict 0" in one line.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/net.h"
#include "protocol/bootp_message.h"
#include "protocol/device_tag.h"

struct DeviceRequest {
    std::array<std::uint8_t, 6> mac = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x4F};
    std::uint8_t hlen = 6;
    std::optional<std::uint8_t> type = DHCP_DISCOVER;      // option 53; none when empty
    bool tagged = true;                                    // option 43 with the device tag
    std::optional<std::string> vendorText;                 // option 43 data instead of the tag
    std::optional<std::array<std::uint8_t, 4>> serverId;   // option 54
    std::optional<std::uint8_t> verdict;                   // option 128
    std::optional<std::array<std::uint8_t, 4>> requested;  // option 50
    std::array<std::uint8_t, 4> xid = {0x12, 0x34, 0x56, 0x78};
};

// An option area holding `options` (after the magic cookie, unless `cookie` is false), the rest
// zeros.
inline OptionArea AreaWith(const std::vector<std::uint8_t>& options, bool cookie = true) {
    OptionArea area{};
    std::size_t at = 0;
    if (cookie) {
        std::memcpy(area.data(), kMagicCookie.data(), 4);
        at = 4;
    }
    for (std::uint8_t b : options) area[at++] = b;
    return area;
}

inline BootpMessage BuildDeviceRequest(const DeviceRequest& asked) {
    BootpMessage message{};
    message.op = kBootRequest;
    message.htype = 1;
    message.hlen = asked.hlen;
    message.xid = asked.xid;
    std::memcpy(message.chaddr.data(), asked.mac.data(), asked.mac.size());
    OptionArea& area = message.options;
    std::memcpy(area.data(), kMagicCookie.data(), kMagicCookie.size());
    std::size_t at = 4;
    auto put = [&](std::uint8_t code, const std::uint8_t* data, std::size_t length) {
        area[at++] = code;
        area[at++] = static_cast<std::uint8_t>(length);
        std::memcpy(&area[at], data, length);
        at += length;
    };
    if (asked.type) put(DHCP_MSG_TYPE, &*asked.type, 1);
    if (asked.serverId) put(DHCP_SERV_IDENTIFIER, asked.serverId->data(), 4);
    if (asked.tagged || asked.vendorText) {
        const std::string text = asked.vendorText ? *asked.vendorText : EncodedDeviceTag();
        put(DHCP_VENDER_SPEC, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    if (asked.verdict) put(DHCP_AUTH_CHK, &*asked.verdict, 1);
    if (asked.requested) put(DHCP_REQUIERED_IP_ADDR, asked.requested->data(), 4);
    area[at] = DHCP_END_OPT;
    return message;
}

inline std::vector<std::uint8_t> MessageBytes(const BootpMessage& message) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&message);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof message);
}

inline DatagramSource SourceAt(std::array<std::uint8_t, 4> address, int arrivalInterface = 2) {
    DatagramSource source{};
    std::memcpy(source.address, address.data(), 4);
    source.port = 68;
    source.arrivalInterface = arrivalInterface;
    return source;
}
