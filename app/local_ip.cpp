#include "app/local_ip.h"

#include <array>
#include <cstring>

#include "platform/system.h"
#include "protocol/bootp_message.h"

namespace {

using Quad = std::array<std::uint8_t, 4>;

Quad ToQuad(const std::uint8_t bytes[4]) {
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

bool IsSubnetBroadcast(const Quad& address, const InterfaceAddress& entry) {
    if (!InSubnetOf(address.data(), entry)) return false;
    for (int i = 0; i < 4; ++i)
        if ((address[i] | entry.netmask[i]) != 0xFF) return false;
    return true;
}

// An address one could answer from: not 0.0.0.0, not a multicast or limited broadcast, not
// the broadcast address of any listed subnet.
bool IsUnicast(const Quad& address, const InterfaceAddress* list, int count) {
    if (IsNoAddress(address.data()) || address[0] >= 224) return false;
    for (int i = 0; i < count; ++i)
        if (IsSubnetBroadcast(address, list[i])) return false;
    return true;
}

}  // namespace

bool ArrivalInterfaceAddress(const DatagramSource& arrival, const InterfaceAddress* list, int count,
                             std::uint8_t address[4]) {
    if (arrival.arrivalInterface == 0) return false;
    const Quad local = ToQuad(arrival.localAddress);
    const Quad sender = ToQuad(arrival.address);
    const InterfaceAddress* first = nullptr;
    const InterfaceAddress* senderSubnet = nullptr;
    for (int i = 0; i < count; ++i) {
        const InterfaceAddress& entry = list[i];
        if (entry.interfaceIndex != arrival.arrivalInterface) continue;
        if (ToQuad(entry.address) == local) {
            std::memcpy(address, entry.address, 4);
            return true;
        }
        if (first == nullptr) first = &entry;
        if (senderSubnet == nullptr && !IsNoAddress(sender.data()) &&
            InSubnetOf(sender.data(), entry))
            senderSubnet = &entry;
    }
    if (IsUnicast(local, list, count)) {
        std::memcpy(address, local.data(), 4);
        return true;
    }
    const InterfaceAddress* chosen = senderSubnet != nullptr ? senderSubnet : first;
    if (chosen == nullptr) return false;
    std::memcpy(address, chosen->address, 4);
    return true;
}

bool IsAddressOfInterface(const std::uint8_t address[4], int interfaceIndex,
                          const InterfaceAddress* list, int count) {
    for (int i = 0; i < count; ++i)
        if (list[i].interfaceIndex == interfaceIndex &&
            std::memcmp(list[i].address, address, 4) == 0)
            return true;
    return false;
}

int ChooseLocalIp(const DatagramSource& arrival, const char* hostName, std::uint8_t address[4],
                  ReplyRoute& route) {
    route = ReplyRoute{};
    // The reply leaves by the arrival link whichever address it names.
    route.interfaceIndex = arrival.arrivalInterface;
    if (arrival.arrivalInterface != 0) {
        std::array<InterfaceAddress, kMaxInterfaceAddresses> list{};
        const int count = ListInterfaceAddresses(list.data(), static_cast<int>(list.size()));
        if (count > 0 && ArrivalInterfaceAddress(arrival, list.data(), count, address)) {
            // The route names the address only where it is the arrival card's own: a socket
            // bound to another card's address would leave by that card.
            if (IsAddressOfInterface(address, arrival.arrivalInterface, list.data(), count))
                std::memcpy(route.localAddress, address, 4);
            return 0;
        }
        // Without the list, the card's address as a socket pinned to it sends from.
        if (count < 0 && PinnedInterfaceAddress(arrival.arrivalInterface, address) == 0 &&
            !IsNoAddress(address) && address[0] != 127) {
            std::memcpy(route.localAddress, address, 4);
            return 0;
        }
    }
    return ResolveHostAddress(hostName, address) == 0 ? 0 : 1;
}

bool IsRelayedArrival(const std::uint8_t giaddr[4], const DatagramSource& arrival,
                      const InterfaceAddress* list, int count) {
    if (IsNoAddress(giaddr)) return false;
    const Quad destination = ToQuad(arrival.destination);
    if (IsNoAddress(destination.data()) || destination[0] >= 224) return false;
    for (int i = 0; i < count; ++i) {
        const InterfaceAddress& entry = list[i];
        if (arrival.arrivalInterface != 0 && entry.interfaceIndex != arrival.arrivalInterface)
            continue;
        if (IsSubnetBroadcast(destination, entry)) return false;
    }
    return true;
}

bool IsRelayedRequest(const std::uint8_t giaddr[4], const DatagramSource& arrival) {
    if (IsNoAddress(giaddr)) return false;
    std::array<InterfaceAddress, kMaxInterfaceAddresses> list{};
    const int count = ListInterfaceAddresses(list.data(), static_cast<int>(list.size()));
    return IsRelayedArrival(giaddr, arrival, list.data(), count > 0 ? count : 0);
}
