// The base64 codec on arbitrary text: a decode writes nothing on failure and at most 3 * L / 4
// bytes on success, into a destination of exactly that size; encoding and decoding any text
// gives it back.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "protocol/device_tag.h"

namespace {

constexpr std::size_t kLongestDecodeSource = 680;
constexpr std::size_t kLongestEncodeSource = 765;
constexpr unsigned char kUntouched = 0xA5;

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

void CheckDecode(const std::string& source) {
    const std::size_t length = source.size();
    const std::size_t room = 3 * length / 4;
    // Exactly the room the decoder may use, so that any write past it is caught.
    auto destination = std::make_unique<unsigned char[]>(room);
    std::memset(destination.get(), kUntouched, room);
    int count = -7;
    const int result = Base64Decode(count, destination.get(), source.c_str());

    if (length % 4 != 0) FUZZ_CHECK(result == kBase64BadLength, "result %d", result);
    FUZZ_CHECK(result == 0 || result == kBase64BadCharacter || result == kBase64BadLength);
    if (result != 0) {
        FUZZ_CHECK(count == 0, "count %d after a failure", count);
        for (std::size_t i = 0; i < room; ++i)
            FUZZ_CHECK(destination[i] == kUntouched, "failed decode wrote byte %zu", i);
        return;
    }
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) <= room, "count %d for L=%zu", count,
               length);
    // Only whole groups of the alphabet before the first "=" give three bytes each.
    std::size_t fullGroups = 0;
    while (fullGroups * 4 + 4 <= length &&
           std::all_of(source.begin() + fullGroups * 4, source.begin() + fullGroups * 4 + 4,
                       InAlphabet))
        ++fullGroups;
    FUZZ_CHECK(static_cast<std::size_t>(count) >= 3 * fullGroups &&
                   static_cast<std::size_t>(count) <= 3 * fullGroups + 2,
               "count %d after %zu full groups", count, fullGroups);
}

void CheckRoundTrip(const std::string& plain) {
    const std::size_t n = plain.size();
    const std::size_t encodedLength = 4 * ((n + 2) / 3);
    auto encoded = std::make_unique<char[]>(encodedLength + 1);
    FUZZ_CHECK(Base64Encode(encoded.get(), plain.c_str()) == 0);
    FUZZ_CHECK(std::strlen(encoded.get()) == encodedLength, "encoded %zu bytes into %zu symbols", n,
               std::strlen(encoded.get()));
    for (std::size_t i = 0; i < encodedLength; ++i)
        FUZZ_CHECK(InAlphabet(encoded[i]) || (encoded[i] == '=' && i + 2 >= encodedLength),
                   "symbol %zu is 0x%02x", i, static_cast<unsigned char>(encoded[i]));

    const std::size_t room = 3 * encodedLength / 4;
    auto decoded = std::make_unique<unsigned char[]>(room + 1);
    int count = -1;
    FUZZ_CHECK(Base64Decode(count, decoded.get(), encoded.get()) == 0);
    FUZZ_CHECK(static_cast<std::size_t>(count) == n, "%zu bytes came back as %d", n, count);
    FUZZ_CHECK(std::memcmp(decoded.get(), plain.data(), n) == 0, "round trip changed the bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both operations take terminated texts: what they see ends at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    CheckDecode(text.substr(0, kLongestDecodeSource));
    CheckRoundTrip(text.substr(0, kLongestEncodeSource));
    return 0;
}
