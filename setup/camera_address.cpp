/*
 * Decides whether a camera may take an address, and works out which network lies behind a relay
 * agent. The text and number overloads of CameraAddressFault share LastPartFault and LaterFault,
 * so both name faults in the same order. For a relay, RelayNetworkOf fills the network and mask
 * that InRelayNetwork and RelayNetworkText then read. Nothing is kept between calls.
 */
#include "setup/camera_address.h"

#include <cstdio>

#include "protocol/bootp_message.h"
#include "setup/settings_file.h"

namespace {

// Steps 5 to 9, on a well-formed address.
AddressFault LaterFault(std::uint32_t address, const CameraAddressContext& context) {
    const std::uint32_t first = address >> 24;
    if (first == 0) return AddressFault::FirstPartZero;
    if (first == 127) return AddressFault::Loopback;
    if (first >= 224) return AddressFault::Multicast;
    const std::uint32_t mask = context.subnetMask;
    if (mask != 0) {
        if ((address & ~mask) == 0) return AddressFault::SubnetNetwork;
        if ((address | mask) == 0xFFFFFFFFu) return AddressFault::SubnetBroadcast;
    }
    // Calling an empty std::function throws, so this test must come first.
    if (context.isOwnAddress) {
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
        if (context.isOwnAddress(bytes)) return AddressFault::ThisPc;
    }
    return AddressFault::None;
}

AddressFault LastPartFault(int lastPart) {
    if (lastPart == 0) return AddressFault::NetworkAddress;
    if (lastPart == 255) return AddressFault::BroadcastAddress;
    return AddressFault::None;
}

}  // namespace

AddressFault FormAddressFault(const char* text) {
    AddressParts parts{};
    if (!SplitAddress(text, parts)) return AddressFault::NotAnAddress;
    return LastPartFault(parts.value[3]);
}

AddressFault CameraAddressFault(const char* text, const CameraAddressContext& context) {
    const AddressFault formFault = FormAddressFault(text);
    if (formFault != AddressFault::None) return formFault;
    std::uint8_t bytes[4] = {};
    // The text has already split into four short parts, so a failure here means a part above 255,
    // as in 10.0.0.256.
    if (!ParseAddress(text, bytes)) return AddressFault::PartTooLarge;
    const std::uint32_t address = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                  std::uint32_t{bytes[2]} << 8 | bytes[3];
    return LaterFault(address, context);
}

AddressFault CameraAddressFault(std::uint32_t address, const CameraAddressContext& context) {
    const AddressFault lastFault = LastPartFault(static_cast<int>(address & 0xFFu));
    if (lastFault != AddressFault::None) return lastFault;
    return LaterFault(address, context);
}

namespace {

std::uint32_t ValueOf(const std::uint8_t bytes[4]) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

bool RelayNetworkOf(const char* relay, const char* subnetMask, RelayNetwork& network) {
    std::uint8_t agent[4] = {};
    if (relay == nullptr || !ParseAddress(relay, agent)) return false;
    // /24 stands unless the settings give a better mask.
    std::uint32_t mask = 0xFFFFFF00u;
    std::uint8_t maskBytes[4] = {};
    if (subnetMask != nullptr && IsUsableSubnetMask(subnetMask) &&
        ParseAddress(subnetMask, maskBytes) && ValueOf(maskBytes) != 0)
        mask = ValueOf(maskBytes);
    network.mask = mask;
    network.network = ValueOf(agent) & mask;
    return true;
}

bool InRelayNetwork(const char* address, const RelayNetwork& network) {
    std::uint8_t bytes[4] = {};
    if (!ParseAddress(address, bytes)) return false;
    return (ValueOf(bytes) & network.mask) == network.network;
}

void RelayNetworkText(const RelayNetwork& network, char* text, std::size_t size) {
    int prefix = 0;
    // Counts leading one bits; the zeros shifted in end the loop after at most 32 rounds.
    for (std::uint32_t m = network.mask; (m & 0x80000000u) != 0; m <<= 1) ++prefix;
    const std::uint32_t n = network.network;
    std::snprintf(text, size, "%u.%u.%u.%u/%d", static_cast<unsigned>(n >> 24),
                  static_cast<unsigned>((n >> 16) & 0xFF), static_cast<unsigned>((n >> 8) & 0xFF),
                  static_cast<unsigned>(n & 0xFF), prefix);
}

void FormatNetworkMessage(const char* format, const char* first, const char* second,
                          const char* third, char* text, std::size_t size) {
    // The string table's texts are formats of %s alone, filled in order.
    const char* values[3] = {first, second, third};
    std::size_t at = 0;
    int next = 0;
    if (size == 0) return;
    // One byte is held back throughout for the terminator.
    for (const char* p = format; *p != '\0' && at + 1 < size; ++p) {
        // A fourth %s is copied as it stands. Inserted values are not scanned for %s themselves.
        if (p[0] == '%' && p[1] == 's' && next < 3) {
            const char* value = values[next] != nullptr ? values[next] : "";
            ++next;
            for (; *value != '\0' && at + 1 < size; ++value) text[at++] = *value;
            ++p;
            continue;
        }
        text[at++] = *p;
    }
    text[at] = '\0';
}
