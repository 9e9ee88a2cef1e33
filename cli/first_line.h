#pragma once
// The first line of a password's source (a file, standard input, the terminal), read in blocks
// up to a cap, so that a huge file or an endless stream ends at once; and the check that a
// line read from outside holds no control character. Pure: the bytes come from `read`.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// How a read of the first line ended.
enum class LineEnd {
    Read,     // the line is in `line` (it may be empty: the source began with its line end)
    Nothing,  // the source ended before any byte
    TooLong,  // more than `most` bytes came before any line end; `line` holds the first `most`
    Failed,   // a read failed
};

// Fills `buffer` with at most `size` bytes: how many, 0 at the end, negative when it failed.
using ReadBlock = std::function<long(char* buffer, std::size_t size)>;

// Reads the first line of `read`, without its line end (LF or CR LF; a CR just before the end
// of the source is a line end too; any other CR stays in the line). Asks for at most
// `most` + 2 bytes in all, in as few reads as the source gives them. `taken`: how many of the
// bytes read belong to the line and its end; the rest were read past it.
LineEnd ReadFirstLine(const ReadBlock& read, std::size_t most, std::string& line,
                      std::size_t& taken);

// Empty when `text` holds no control character (the C0 controls and DEL); else what a message
// says of the first: "it holds a NUL byte", "it holds a control character (0x1B)".
std::string ControlCharacterFault(std::string_view text);
