#include "protocol/bootp_message.h"

#include <cstring>

#include "platform/ui.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"

std::uint32_t ReadUint32(const std::array<std::uint8_t, 4>& field) {
    return (std::uint32_t{field[0]} << 24) | (std::uint32_t{field[1]} << 16) |
           (std::uint32_t{field[2]} << 8) | std::uint32_t{field[3]};
}

std::uint16_t ReadUint16(const std::array<std::uint8_t, 2>& field) {
    return static_cast<std::uint16_t>((field[0] << 8) | field[1]);
}

bool HasMagicCookie(const OptionArea& area) {
    return std::memcmp(area.data(), kMagicCookie.data(), kMagicCookie.size()) == 0;
}

int FindOption(std::uint8_t code, const OptionArea& area, int& length, std::uint8_t* destination,
               std::size_t capacity) {
    if (!HasMagicCookie(area)) {
        char text[256] = {};
        LoadUiString(IDS_INVALID_MESSAGE, text, sizeof text);
        ShowMessage(g_state.progressWindow, text, kMbOk | kMbIconError);
        return 0;
    }
    std::size_t position = 4;
    while (position < kOptionAreaSize) {
        const std::uint8_t found = area[position];
        if (found == code) {
            // The length byte and every data byte must lie inside the area, and the data must
            // fit the caller's destination; otherwise the option counts as absent.
            if (position + 1 >= kOptionAreaSize) return 0;
            const std::size_t dataLength = area[position + 1];
            if (position + 2 + dataLength > kOptionAreaSize || dataLength > capacity) return 0;
            length = static_cast<int>(dataLength);
            if (dataLength > 0) std::memcpy(destination, &area[position + 2], dataLength);
            return 1;
        }
        if (found == DHCP_END_OPT || found == DHCP_PAD_OPT) return 0;
        if (position + 1 >= kOptionAreaSize) return 0;
        position += 2 + std::size_t{area[position + 1]};
    }
    return 0;
}

OptionHeader ReadOptionHeader(const OptionArea& area, std::size_t index) {
    const std::uint8_t code = area[index];
    if (code == DHCP_END_OPT || index + 1 >= kOptionAreaSize) return {code, 0};
    return {code, area[index + 1]};
}

std::size_t HardwareAddressLength(const BootpMessage& message) {
    return message.hlen < kChaddrSize ? message.hlen : kChaddrSize;
}

void MacText(const BootpMessage& message, char (&text)[kTextSize]) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::memset(text, 0, sizeof text);
    const std::size_t count = HardwareAddressLength(message);
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // 3 characters per byte at most: 16 bytes need 47, well inside the 80-byte text.
        if (i > 0) text[used++] = '-';
        text[used++] = kDigits[message.chaddr[i] >> 4];
        text[used++] = kDigits[message.chaddr[i] & 0x0F];
    }
}
