#pragma once
// Datagrams and helpers shared by the benchmarks: a tagged request as a camera sends it, and an
// untagged one as a PC's DHCP client sends it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/bootp_message.h"
#include "protocol/device_tag.h"

namespace bench {

using Bytes = std::vector<std::uint8_t>;

inline void PutOption(Bytes& area, std::size_t& at, std::uint8_t code, const std::string& data) {
    area[at++] = code;
    area[at++] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), area.begin() + static_cast<std::ptrdiff_t>(at));
    at += data.size();
}

// A 492-byte request from hardware address `mac` (6 bytes).
inline Bytes RequestFrom(const std::uint8_t* mac, bool tagged) {
    Bytes b(sizeof(BootpMessage), 0);
    b[0] = kBootRequest;
    b[1] = 1;
    b[2] = 6;
    b[4] = 0x3C;
    b[5] = 0x1F;
    b[6] = 0x99;
    b[7] = 0x02;
    std::memcpy(&b[28], mac, 6);
    Bytes area(kOptionAreaSize, 0);
    std::copy(kMagicCookie.begin(), kMagicCookie.end(), area.begin());
    std::size_t at = 4;
    PutOption(area, at, DHCP_MSG_TYPE, std::string(1, char(DHCP_DISCOVER)));
    if (tagged) {
        PutOption(area, at, DHCP_VENDER_SPEC, EncodedDeviceTag());
    } else {
        // What a desktop's DHCP client puts in a discover.
        PutOption(area, at, 61,
                  std::string("\x01", 1) + std::string(reinterpret_cast<const char*>(mac), 6));
        PutOption(area, at, 12, "DESKTOP-4F2K9QL");
        PutOption(area, at, 60, "MSFT 5.0");
        PutOption(area, at, 55,
                  std::string("\x01\x03\x06\x0f\x1f\x21\x2b\x2c\x2e\x2f\x77\x79\xf9\xfc", 14));
    }
    area[at] = DHCP_END_OPT;
    std::copy(area.begin(), area.end(), b.begin() + 236);
    return b;
}

inline Bytes Request(bool tagged) {
    const std::uint8_t mac[6] = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x4F};
    return RequestFrom(mac, tagged);
}

inline BootpMessage AsMessage(const Bytes& bytes) {
    BootpMessage m{};
    std::memcpy(&m, bytes.data(), std::min(bytes.size(), sizeof m));
    return m;
}

}  // namespace bench
