#pragma once
// Datagrams for the socket-level tests, built byte by byte as they go on the wire: requests with
// whatever option area the test wants (well formed or not), and the malformed kinds a hostile
// segment carries. Unlike tests/fake/device_requests.h, nothing here goes through BootpMessage,
// so lengths and areas can be wrong on purpose.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "protocol/bootp_message.h"
#include "protocol/device_tag.h"

namespace wire {

using Bytes = std::vector<std::uint8_t>;
using Mac = std::array<std::uint8_t, 6>;

// "02-F1-AA-00-00-01", as the device list shows a hardware address.
inline std::string MacString(const Mac& m) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return text;
}

// Writes 492-byte requests whose transaction id starts with `xid` (the two bytes after it zero),
// so that each suite's datagrams can be told apart in a capture.
struct RequestWriter {
    std::uint16_t xid;

    // A request from `mac` whose option area is `options` from byte 0 on (cut to the area).
    Bytes operator()(const Mac& mac, const Bytes& options, std::uint8_t hlen = 6) const {
        Bytes b(sizeof(BootpMessage), 0);
        b[0] = kBootRequest;
        b[1] = 1;
        b[2] = hlen;
        b[4] = static_cast<std::uint8_t>(xid >> 8);
        b[5] = static_cast<std::uint8_t>(xid);
        std::memcpy(&b[28], mac.data(), mac.size());
        std::memcpy(&b[236], options.data(), std::min(options.size(), kOptionAreaSize));
        return b;
    }
};

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline Bytes Option(std::uint8_t code, const std::string& data) {
    Bytes b(2 + data.size());
    b[0] = code;
    b[1] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), b.begin() + 2);
    return b;
}

inline const Bytes kCookie = {99, 130, 83, 99};
inline const Bytes kDiscoverType = {DHCP_MSG_TYPE, 1, DHCP_DISCOVER};

struct Malformed {
    const char* what;
    Bytes bytes;
};

// The malformed requests: none may stop the tool, show a box, trigger an offer or list a device
// that does not carry the tag. Most claim `target`'s hardware address; the three that need an
// address of their own send from `own` with its last byte 3, 4 and 5, and those of 4 and 5
// carry the tag, so they are listed once each.
inline std::vector<Malformed> MalformedRequests(const RequestWriter& request, const Mac& target,
                                                const Mac& own) {
    const auto ownWith = [&own](std::uint8_t last) {
        Mac mac = own;
        mac[5] = last;
        return mac;
    };
    const std::string tag = EncodedDeviceTag();
    std::vector<Malformed> all;
    // Shorter than a BOOTP header; the rest of the receive buffer reads as zero.
    Bytes shortOne = request(target, {});
    shortOne.resize(100);
    all.push_back({"short", shortOne});
    // Far beyond the 2048-byte receive buffer, every option byte an end option.
    Bytes oversized = request(target, Cat({kCookie, kDiscoverType, Bytes(249, 0xFF)}));
    oversized.resize(3000, 0xFF);
    all.push_back({"oversized", oversized});
    // The tag and a discover from the target, but the cookie is wrong.
    all.push_back({"wrong cookie", request(target, Cat({{99, 130, 83, 100},
                                                        kDiscoverType,
                                                        Option(DHCP_VENDER_SPEC, tag),
                                                        {DHCP_END_OPT}}))});
    // A length that runs past the area before the tag is reached.
    all.push_back(
        {"overrun before tag", request(ownWith(3), Cat({kCookie,
                                                        {DHCP_MSG_TYPE, 250, DHCP_DISCOVER},
                                                        Option(DHCP_VENDER_SPEC, tag)}))});
    // The tag first, then an option whose length runs past the area: tagged, type absent.
    all.push_back(
        {"overrun after tag",
         request(ownWith(4),
                 Cat({kCookie, Option(DHCP_VENDER_SPEC, tag), {DHCP_MSG_TYPE, 250, 1}}))});
    // Option 43 itself running past the area's end, behind a long host name (option 12).
    all.push_back(
        {"option 43 past the end", request(target, Cat({kCookie,
                                                        kDiscoverType,
                                                        Option(12, std::string(236, 'h')),
                                                        {DHCP_VENDER_SPEC, 40, 'S', '0', 'F'}}))});
    // Not base64 at all, and base64 of a tag that is not ours.
    all.push_back(
        {"garbage base64",
         request(
             target,
             Cat({kCookie, kDiscoverType, Option(DHCP_VENDER_SPEC, "K@M#RA!!"), {DHCP_END_OPT}}))});
    all.push_back(
        {"foreign tag",
         request(
             target,
             Cat({kCookie, kDiscoverType, Option(DHCP_VENDER_SPEC, "S0FNRVJC"), {DHCP_END_OPT}}))});
    // A hardware-address length far above the 16 bytes of chaddr, with the tag.
    all.push_back(
        {"hlen 255",
         request(ownWith(5),
                 Cat({kCookie, kDiscoverType, Option(DHCP_VENDER_SPEC, tag), {DHCP_END_OPT}}),
                 255)});
    return all;
}

}  // namespace wire
