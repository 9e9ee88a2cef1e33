// The option look-up on arbitrary option areas and destination sizes: nothing is written
// beyond the capacity given, a found option has a length of 0 to 255 and its data are the
// bytes that follow its code and length in the area, an absent option writes nothing, and the
// finder with a minimum length finds the same option when it is long enough.
//
// Input: the code sought, the destination's capacity (0 to 255), then the 256-byte area
// (zero-filled where the input is short).

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "protocol/bootp_message.h"
#include "protocol/options.h"

namespace {

constexpr std::uint8_t kUntouched = 0xA5;
constexpr int kLengthUntouched = -7;

// True when the area holds, at some option position, `code`, `length` and then these
// `copied` data bytes (an option cut to its destination has copied < length).
bool AppearsInArea(const OptionArea& area, std::uint8_t code, int length, const std::uint8_t* data,
                   std::size_t copied) {
    for (std::size_t p = 4; p + 2 + copied <= kOptionAreaSize; ++p)
        if (area[p] == code && area[p + 1] == length &&
            std::memcmp(&area[p + 2], data, copied) == 0)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const std::uint8_t code = input.Byte();
    const std::size_t capacity = input.Byte();
    OptionArea area{};
    std::memcpy(area.data(), input.Rest(), std::min(input.RestSize(), area.size()));

    // Exactly `capacity` bytes on the heap: a write past them is caught at once.
    auto destination = std::make_unique<std::uint8_t[]>(capacity);
    std::memset(destination.get(), kUntouched, capacity);
    int length = kLengthUntouched;
    const int found = FindOption(code, area, length, destination.get(), capacity);

    FUZZ_CHECK(found == 0 || found == 1, "result %d", found);
    // The finder with a minimum agrees with the one without: the same option, taken only when it
    // has at least that many bytes.
    for (const std::size_t minimum : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        OptionView view{};
        const bool bounded = FindOptionView(area, code, OptionLength{minimum, capacity}, view);
        FUZZ_CHECK(bounded == (found == 1 && static_cast<std::size_t>(length) >= minimum),
                   "minimum %zu: found %d, length %d, bounded %d", minimum, found, length,
                   bounded ? 1 : 0);
    }
    if (!HasMagicCookie(area))
        FUZZ_CHECK(found == 0, "found an option in an area without the cookie");
    if (found == 0) {
        FUZZ_CHECK(length == kLengthUntouched, "length written (%d) for an absent option", length);
        for (std::size_t i = 0; i < capacity; ++i)
            FUZZ_CHECK(destination[i] == kUntouched, "absent option wrote byte %zu", i);
        return 0;
    }
    FUZZ_CHECK(length >= 0 && length <= 255, "length %d", length);
    const std::size_t copied = std::min(static_cast<std::size_t>(length), capacity);
    FUZZ_CHECK(AppearsInArea(area, code, length, destination.get(), copied),
               "copied data are not an option %u of the area", code);
    for (std::size_t i = copied; i < capacity; ++i)
        FUZZ_CHECK(destination[i] == kUntouched, "wrote byte %zu beyond the option's %d", i,
                   length);
    return 0;
}
