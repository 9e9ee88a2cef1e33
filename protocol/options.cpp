#include "protocol/options.h"

#include <cstring>

OptionWalk::OptionWalk(const OptionArea& area) : area_(area) {}

bool OptionWalk::Next(OptionView& option) {
    if (stopped_ || position_ >= kOptionAreaSize) return false;
    const std::uint8_t code = area_[position_];
    // A pad or the end option ends the walk, and so does a code without its length byte.
    if (code == DHCP_PAD_OPT || code == DHCP_END_OPT || position_ + 1 >= kOptionAreaSize) {
        stopped_ = true;
        return false;
    }
    option.code = code;
    option.length = area_[position_ + 1];
    option.dataAt = position_ + 2;
    option.complete = option.dataAt + option.length <= kOptionAreaSize;
    if (!option.complete) stopped_ = true;
    position_ = option.dataAt + option.length;
    return true;
}

bool FindOptionView(const OptionArea& area, std::uint8_t code, std::size_t capacity,
                    OptionView& found) {
    if (!HasMagicCookie(area)) return false;
    OptionWalk walk(area);
    OptionView option{};
    while (walk.Next(option)) {
        if (option.code != code) continue;
        // The first one decides: a long or cut option counts as absent.
        if (!option.complete || option.length > capacity) return false;
        found = option;
        return true;
    }
    return false;
}

OptionWriter::OptionWriter(OptionArea& area) : area_(area), position_(kMagicCookie.size()) {
    area_ = {};
    std::memcpy(area_.data(), kMagicCookie.data(), kMagicCookie.size());
}

bool OptionWriter::Put(std::uint8_t code, const std::uint8_t* data, std::size_t length) {
    const std::size_t remaining = area_.size() - position_;
    // Code, length byte, data, and room for the end option behind them.
    if (length > 255 || 2 + length + 1 > remaining) return false;
    area_[position_] = code;
    area_[position_ + 1] = static_cast<std::uint8_t>(length);
    if (length > 0) std::memcpy(&area_[position_ + 2], data, length);
    position_ += 2 + length;
    return true;
}

void OptionWriter::End() {
    if (position_ < area_.size()) area_[position_++] = DHCP_END_OPT;
}
