#pragma once
// The one reading of an option area and the one writer of a reply's options. Both count the
// bytes that remain, so no option is read or written past the end it is given.

#include <cstddef>
#include <cstdint>

#include "protocol/bootp_message.h"

// One option as it stands at a position of the area: its code, where its data begin and how
// many the length byte says there are.
struct OptionView {
    std::uint8_t code;
    std::size_t dataAt;  // index of the first data byte in the area (may lie beyond it)
    std::size_t length;  // the length byte; 0 for the end option and for a code in the last byte
    bool complete;       // the length byte and all `length` data bytes lie inside the area
    // The index just behind the option, or the area's end where it runs past it.
    std::size_t End() const {
        return dataAt + length < kOptionAreaSize ? dataAt + length : kOptionAreaSize;
    }
};

// The code and length of the option that begins at `position` (below the area's size): for the
// end option the length is 0 and its data begin behind its code; for any other code the length
// is the byte that follows it, 0 when the code stands in the last byte. Every reader of options
// takes them from here: the walk below and the packet log's dump.
OptionView ReadOptionHeader(const OptionArea& area, std::size_t position);

// Walks the options behind the magic cookie, from index 4 to the area's end. The walk stops at
// a pad or the end option, and after an option that is not complete (given as it is).
class OptionWalk {
  public:
    explicit OptionWalk(const OptionArea& area);
    // The next option; false when the walk has stopped.
    bool Next(OptionView& option);

  private:
    const OptionArea& area_;
    std::size_t position_ = 4;
    bool stopped_ = false;
};

// The data lengths that a caller accepts for an option: the maximum is at most its
// destination's capacity, the minimum the bytes it reads.
struct OptionLength {
    std::size_t minimum;
    std::size_t maximum;
};

// The one option finder: the first option `code` among those the walk meets, when it is
// complete and has `accepted.minimum` to `accepted.maximum` data bytes; false when there is
// none such. The first one decides: an option outside the bounds hides any later one of its
// code. An area without the magic cookie holds no options.
bool FindOptionView(const OptionArea& area, std::uint8_t code, OptionLength accepted,
                    OptionView& found);

// Writes a reply's options: the magic cookie first, then option after option, and the end
// option, each only where it fits in what remains of the area; the rest stays zero.
class OptionWriter {
  public:
    explicit OptionWriter(OptionArea& area);
    // False, writing nothing, when the option and the end option after it do not fit.
    bool Put(std::uint8_t code, const std::uint8_t* data, std::size_t length);
    void End();

  private:
    OptionArea& area_;
    std::size_t position_;
};
