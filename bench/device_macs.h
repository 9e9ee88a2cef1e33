#pragma once
// Distinct MAC texts as the device list shows them, in a fixed shuffled order (cameras are heard
// in no particular order).

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline constexpr char kListedAddress[] = "192.168.77.20";

inline std::vector<std::string> ShuffledMacs(std::size_t count, unsigned seed = 1) {
    std::vector<std::string> macs;
    macs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char text[18];
        std::snprintf(text, sizeof text, "02-F1-%02X-%02X-%02X-%02X",
                      static_cast<unsigned>((i * 2654435761u) >> 24 & 0xFF),
                      static_cast<unsigned>(i >> 16 & 0xFF), static_cast<unsigned>(i >> 8 & 0xFF),
                      static_cast<unsigned>(i & 0xFF));
        macs.emplace_back(text);
    }
    std::shuffle(macs.begin(), macs.end(), std::mt19937(seed));
    return macs;
}

}  // namespace bench
