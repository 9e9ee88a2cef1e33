#include "app/reach.h"

#include "platform/net.h"
#include "protocol/bootp_message.h"

bool OutOfReach(const std::uint8_t camera[4], int cameraCard) {
    InterfaceAddress list[kMaxInterfaceAddresses] = {};
    const int count = ListInterfaceAddresses(list, kMaxInterfaceAddresses);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i)
        if (!list[i].loopback && !IsNoAddress(list[i].netmask) && InSubnetOf(camera, list[i]))
            return false;
    RouteToAddress route{};
    const int routed = FindRoute(camera, &route);
    if (routed == 1) return true;
    return routed == 0 && route.defaultRoute && route.interfaceIndex != cameraCard;
}
