// The dotted-quad texts of addresses. Apart from the rest of the message code, so that a
// program that only turns addresses into text and back (the probe) takes nothing else with it.

#include <cstring>

#include "protocol/bootp_message.h"

void AddressText(const std::uint8_t address[4], char (&text)[kTextSize]) {
    // By hand: the receive path turns several addresses into text for every datagram, and
    // printf formatting was a large part of its cost. At most 15 characters.
    std::size_t used = 0;
    for (int part = 0; part < 4; ++part) {
        const unsigned value = address[part];
        if (part > 0) text[used++] = '.';
        if (value >= 100) text[used++] = static_cast<char>('0' + value / 100);
        if (value >= 10) text[used++] = static_cast<char>('0' + value / 10 % 10);
        text[used++] = static_cast<char>('0' + value % 10);
    }
    text[used] = '\0';
}

bool SplitAddress(const char* text, AddressParts& parts) {
    if (text == nullptr) return false;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        int value = 0;
        std::size_t digits = 0;
        while (*p >= '0' && *p <= '9') {
            if (++digits > 3) return false;
            value = value * 10 + (*p - '0');
            ++p;
        }
        if (digits == 0) return false;
        parts.length[part] = digits;
        parts.value[part] = value;
        if (part < 3) {
            if (*p != '.') return false;
            ++p;
        }
    }
    return *p == '\0';
}

bool ParseAddress(const char* text, std::uint8_t address[4]) {
    std::memset(address, 0, 4);
    AddressParts parts{};
    if (!SplitAddress(text, parts)) return false;
    for (int value : parts.value)
        if (value > 255) return false;
    for (int part = 0; part < 4; ++part)
        address[part] = static_cast<std::uint8_t>(parts.value[part]);
    return true;
}
