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

bool ParseAddress(const char* text, std::uint8_t address[4]) {
    std::uint8_t parsed[4] = {};
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9') {
            std::memset(address, 0, 4);
            return false;
        }
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            if (++digits > 3 || value > 255) {
                std::memset(address, 0, 4);
                return false;
            }
            ++p;
        }
        parsed[part] = static_cast<std::uint8_t>(value);
        if (part < 3) {
            if (*p != '.') {
                std::memset(address, 0, 4);
                return false;
            }
            ++p;
        }
    }
    if (*p != '\0') {
        std::memset(address, 0, 4);
        return false;
    }
    std::memcpy(address, parsed, 4);
    return true;
}
