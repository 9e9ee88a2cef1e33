#pragma once
// The address-in-use probe: four ICMP echo requests to the new address.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kEchoRequestSize = 44;

void FillEchoRequest(std::uint8_t* buffer, std::size_t length);
std::uint16_t InternetChecksum(const std::uint8_t* bytes, std::size_t length);
// 0 valid reply, 1 too short, 2 not an echo reply, 3 another identifier.
int CheckEchoReply(const std::uint8_t* bytes, std::size_t length);
// 0 in use; 1 to 8 the probe could not run (1: neither the raw ICMP socket nor the system's
// echo service is open to this user); 9 no reply in four attempts.
int AddressProbe(const char* addressText);

// What the question to the local link (ARP) found out about the address.
enum class LinkAnswer {
    Answered,  // a host holds it (or the PC itself does)
    Silent,    // asked, and nobody answered in time
    NotAsked,  // not on a local link, or the system could not ask or tell
};
// How long the link is given to answer, counted from the start of the check: the kernel's
// three solicitations one second apart are over by then, and the whole check still stays
// within the four seconds of the echo attempts.
inline constexpr unsigned kLinkWaitMs = 3000;
inline constexpr unsigned kLinkPollMs = 100;

enum class AddressUse { InUse, Free, Unchecked };
// The verdict from both checks: either one finding a holder means in use; a check that was
// made and heard nobody means free; no check at all is never taken for free.
AddressUse DecideAddressUse(int probeResult, LinkAnswer link);
// The PC's interface whose subnet holds `address` (not a loopback one): its index, or 0 for
// none. *own is set when the address is one of the PC's own.
int LinkInterfaceOf(const std::uint8_t address[4], bool* own);
// The echo probe, with the link asked alongside when the address is on one of the PC's links.
AddressUse CheckAddressUse(const char* addressText);
