#pragma once
// The address-in-use probe: four ICMP echo requests to the new address.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kEchoRequestSize = 44;

void FillEchoRequest(std::uint8_t* buffer, std::size_t length);
std::uint16_t InternetChecksum(const std::uint8_t* bytes, std::size_t length);
// 0 valid reply, 1 too short, 2 not an echo reply, 3 another identifier.
int CheckEchoReply(const std::uint8_t* bytes, std::size_t length);
// 0 in use; 1 to 8 the probe could not run; 9 no reply in four attempts.
int AddressProbe(const char* addressText);
