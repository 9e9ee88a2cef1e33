#pragma once
// What an IP status of iphlpapi's ICMP service (IcmpSendEcho's reply status, or its last error
// when no reply came) means for one echo attempt. Plain C++, so that the unit tests hold it.
//
// Only a real time-out means that nobody answered. On one of the PC's own links "host
// unreachable" means the same (ARP went unanswered); anywhere else it comes from a router, and
// like every other status (no route, no resources, a hardware error) it is a failed attempt.

#include <cstdint>

#include "platform/net.h"

inline constexpr std::uint32_t kIpSuccess = 0;
inline constexpr std::uint32_t kIpDestHostUnreachable = 11003;
inline constexpr std::uint32_t kIpReqTimedOut = 11010;

// `onLink`: the destination lies in the subnet of one of the PC's interfaces.
inline EchoOutcome EchoOutcomeOfStatus(std::uint32_t status, bool onLink) {
    if (status == kIpSuccess) return EchoOutcome::Reply;
    if (status == kIpReqTimedOut) return EchoOutcome::Timeout;
    if (status == kIpDestHostUnreachable && onLink) return EchoOutcome::Timeout;
    return EchoOutcome::Failed;
}

// The same for an attempt that brought a reply back, with its status: a success counts only
// from the address asked. Checks run side by side, each with its own handle; a success from
// another address is not this check's answer, whatever the service matched it with.
inline EchoOutcome EchoOutcomeOfReply(std::uint32_t status, bool fromDestination, bool onLink) {
    if (status == kIpSuccess && !fromDestination) return EchoOutcome::Other;
    return EchoOutcomeOfStatus(status, onLink);
}
