#pragma once
// What the three parts of the fake (fake_ui, fake_system, fake_net) do alike: journal a call in
// the order it came, and hand a text back into a caller's buffer as the platform would.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "tests/fake/fake_platform.h"

namespace fake {

inline void Journal(std::string entry) {
    Fake().events.push_back(std::move(entry));
}

// At most size - 1 bytes of `text` and a terminating zero; nothing at all into no room.
inline void CopyText(const std::string& text, char* buffer, std::size_t size) {
    if (size == 0) return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace fake
