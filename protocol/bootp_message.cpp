#include "protocol/bootp_message.h"

#include <cstring>

#include "protocol/options.h"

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
    return FindOption(code, area, length, destination, OptionLength{0, capacity});
}

int FindOption(std::uint8_t code, const OptionArea& area, int& length, std::uint8_t* destination,
               const OptionLength& accepted) {
    OptionView option{};
    if (!FindOptionView(area, code, accepted, option)) return 0;
    length = static_cast<int>(option.length);
    if (option.length > 0) std::memcpy(destination, &area[option.dataAt], option.length);
    return 1;
}

std::size_t HardwareAddressLength(const BootpMessage& message) {
    return message.hlen < kChaddrSize ? message.hlen : kChaddrSize;
}

bool IsNoAddress(const std::uint8_t address[4]) {
    return address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0;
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
