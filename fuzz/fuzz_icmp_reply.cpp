// The address probe on arbitrary ICMP traffic: whatever the raw socket delivers (any host's
// ICMP with any IPv4 header length), the probe reads inside its receive buffer, ends with
// "in use" exactly when an echo reply carries its identifier, and closes its socket.
//
// Input: up to four datagrams, each a length byte pair (high, low; cut to 1024) and its bytes;
// a length of 0 stands for an attempt that times out.

#include <algorithm>
#include <cstring>
#include <vector>

#include "check/address_check.h"
#include "fuzz/fuzz_support.h"
#include "tests/fake/fake_platform.h"

namespace {

constexpr std::size_t kReceiveBufferSize = 1024;

// An echo reply (type 0) after the IPv4 header whose identifier, low byte first, is ours.
bool IsOwnEchoReply(const std::vector<std::uint8_t>& datagram, std::uint16_t identifier) {
    if (datagram.empty()) return false;
    const std::size_t headerLength = 4u * (datagram[0] & 0x0F);
    if (datagram.size() < headerLength + 8) return false;
    return datagram[headerLength] == 0 &&
           (datagram[headerLength + 4] | (datagram[headerLength + 5] << 8)) == identifier;
}

constexpr std::uint8_t kProbed[4] = {192, 0, 2, 7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    ResetFake();
    Fake().processId = 0x00051234;
    bool anyOwnReply = false;
    std::size_t datagrams = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::size_t length = (std::size_t{input.Byte()} << 8) | input.Byte();
        length = std::min({length, kReceiveBufferSize, input.RestSize()});
        std::vector<std::uint8_t> datagram(input.Rest(), input.Rest() + length);
        for (std::size_t i = 0; i < length; ++i) input.Byte();
        if (!datagram.empty()) {
            ++datagrams;
            // One of this probe's replies: its identifier, from the address asked, to one of
            // the four requests.
            anyOwnReply = anyOwnReply ||
                          (IsOwnEchoReply(datagram, 0x1234) &&
                           CheckEchoReplyFrom(datagram.data(), datagram.size(), kProbed, 3) == 0);
        }
        Fake().icmpReplies.push_back(std::move(datagram));
    }

    const int result = AddressProbe("192.0.2.7");
    // No own reply: nobody answered (a router's "host unreachable" among the datagrams says so
    // as well, 10). An own reply may still come too late for its attempt's second.
    if (!anyOwnReply)
        FUZZ_CHECK(result == 9 || result == 10, "result %d without an own reply", result);
    else
        FUZZ_CHECK(result == 0 || result == 9 || result == 10, "result %d", result);
    FUZZ_CHECK(Fake().openSockets.empty(), "the raw socket was left open");
    FUZZ_CHECK(Fake().icmpSent.size() == 4, "%zu echo requests", Fake().icmpSent.size());
    // A pause follows only what answered this probe (an own reply, a router's word): never
    // more than one an attempt, and none without a datagram.
    FUZZ_CHECK(Fake().sleeps.size() <= std::min<std::size_t>(datagrams, 4),
               "%zu pauses for %zu datagrams", Fake().sleeps.size(), datagrams);
    FUZZ_CHECK(result != 0 || !Fake().sleeps.empty(), "an own reply without its pause");
    return 0;
}
