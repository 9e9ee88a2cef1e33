#pragma once
// The one walk over an option area and the one writer of a reply's options. Both count the
// bytes that remain, so no option is read or written past the end it is given.

#include <cstddef>
#include <cstdint>

#include "protocol/bootp_message.h"

// One option as the walk meets it: its code, where its data begin and how many there are.
struct OptionView {
    std::uint8_t code;
    std::size_t dataAt;  // index of the first data byte in the area
    std::size_t length;  // the length byte
    bool complete;       // all `length` data bytes lie before the walk's end
};

// Walks the options behind the magic cookie, from index 4 to the area's end. The walk stops at
// a pad or the end option, at a code in the last byte (no length byte follows it), and after an
// option whose data run past the end (given incomplete).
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

// The first option `code` among those the walk meets, with at most `capacity` data bytes and
// all of them inside the area; false when there is none such.
bool FindOptionView(const OptionArea& area, std::uint8_t code, std::size_t capacity,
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
