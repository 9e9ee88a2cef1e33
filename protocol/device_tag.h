#pragma once
// The device tag that compatible devices carry in option 43, the base64 codec, and the
// credential token that hands the user's name and password to the device.

#include <cstddef>
#include <string>

#include "protocol/bootp_message.h"

// The device tag: six capital letters, the same in the devices, the simulated device and the
// tool. Everything that needs it takes it from here.
inline constexpr char kDeviceTag[] = "KAMERA";
static_assert(sizeof kDeviceTag == 7);

inline constexpr int kBase64BadCharacter = -1001;
inline constexpr int kBase64BadLength = -1002;

// Encodes the bytes of `source` before its first zero byte. `destination` must hold
// 4 * ceil(n / 3) + 1 bytes. Always 0.
int Base64Encode(char* destination, const char* source);

// Decodes `source` (a terminated text). `count` is set to 0 at once and to the number of
// decoded bytes on success. `destination` must hold 3 * L / 4 bytes; no terminating zero is
// added. Returns 0, kBase64BadCharacter or kBase64BadLength; on failure nothing is written.
// Groups after the first one holding "=" are not looked at.
int Base64Decode(int& count, unsigned char* destination, const char* source);

// The one device-tag check: true when the first option 43 of the area has at most `longest`
// data bytes and they, up to their first zero byte, are the base64 text of the device tag
// (whose decoding is compared up to its first zero byte). An option 43 that is longer, cut by
// the area's end, or absent does not carry it.
bool CarriesDeviceTag(const OptionArea& area, std::size_t longest);
// The tag test of every datagram: the check with any length an option can have (255). 1 when
// the area carries the tag, else 0.
int HasDeviceTag(const OptionArea& area);

// The device tag as a compatible device carries it in option 43: base64, 8 characters.
std::string EncodedDeviceTag();

// The tag, ":", the user name, ":", the password, base64-encoded. Never cut.
std::string BuildCredentialToken(const char* userName, const char* password);
// The token into `token`, zeros after it; left empty rather than cut where it does not fit (a cut
// token would hand the camera other credentials than the user's). The built text is wiped.
void StoreCredentialToken(const char* userName, const char* password, char (&token)[kTextSize]);

// Longest user name and password together whose token fits the 79 characters of
// credentialToken.
inline constexpr std::size_t kMaxCredentialCharacters = 49;
