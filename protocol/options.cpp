#include "protocol/options.h"

#include <cstring>

OptionView ReadOptionHeader(const OptionArea& area, std::size_t position) {
    OptionView option{};
    option.code = area[position];
    if (option.code == DHCP_END_OPT) {
        option.dataAt = position + 1;
        option.complete = true;
        return option;
    }
    const bool haveLength = position + 1 < kOptionAreaSize;
    option.length = haveLength ? area[position + 1] : 0;
    option.dataAt = position + 2;
    option.complete = haveLength && option.dataAt + option.length <= kOptionAreaSize;
    return option;
}

OptionWalk::OptionWalk(const OptionArea& area) : area_(area) {}

bool OptionWalk::Next(OptionView& option) {
    if (stopped_ || position_ >= kOptionAreaSize) return false;
    // A pad or the end option ends the walk.
    if (area_[position_] == DHCP_PAD_OPT || area_[position_] == DHCP_END_OPT) {
        stopped_ = true;
        return false;
    }
    option = ReadOptionHeader(area_, position_);
    if (!option.complete) stopped_ = true;
    position_ = option.End();
    return true;
}

bool FindOptionView(const OptionArea& area, std::uint8_t code, OptionLength accepted,
                    OptionView& found) {
    if (!HasMagicCookie(area)) return false;
    OptionWalk walk(area);
    OptionView option{};
    while (walk.Next(option)) {
        if (option.code != code) continue;
        // The first one decides: a short, long or cut option counts as absent.
        if (!option.complete || option.length < accepted.minimum ||
            option.length > accepted.maximum)
            return false;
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
