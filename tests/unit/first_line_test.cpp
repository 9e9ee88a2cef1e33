#include "cli/first_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr std::size_t kMost = 78;  // the setup form's field

// A source that hands out `bytes` at most `block` at a time, then `tail` for ever (when set),
// else its end; or fails at once. Counts what was asked of it.
struct Source {
    std::string bytes;
    std::size_t block = 4096;
    int tail = -1;  // a byte repeated for ever after `bytes`
    bool fails = false;
    std::size_t at = 0;
    int reads = 0;
    std::size_t handed = 0;

    long Read(char* buffer, std::size_t size) {
        ++reads;
        if (fails) return -1;
        std::size_t n = std::min(size, block);
        if (at < bytes.size()) {
            n = std::min(n, bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
        } else if (tail >= 0) {
            std::memset(buffer, tail, n);
        } else {
            n = 0;
        }
        handed += n;
        return static_cast<long>(n);
    }
};

struct Case {
    const char* name;
    Source source;
    LineEnd end;
    std::string line;
    std::size_t taken;
};

TEST(FirstLineTest, EachKindOfSource) {
    const std::string longest(kMost, 'p');
    const Case cases[] = {
        {"LfEnds", {"secret\nnext line\n"}, LineEnd::Read, "secret", 7},
        {"CrLfEnds", {"secret\r\nnext\r\n"}, LineEnd::Read, "secret", 8},
        {"NoLineEnd", {"secret"}, LineEnd::Read, "secret", 6},
        {"CrBeforeTheSourcesEnd", {"secret\r"}, LineEnd::Read, "secret", 7},
        // A CR inside the line is no end: it stays, for the check of control characters.
        {"CrInside", {"sec\rret\n"}, LineEnd::Read, "sec\rret", 8},
        {"NulKeptNotCut", {std::string("ab\0cd\n", 6)}, LineEnd::Read, std::string("ab\0cd", 5), 6},
        {"EmptyLine", {"\nsecret\n"}, LineEnd::Read, "", 1},
        {"Nothing", {""}, LineEnd::Nothing, "", 0},
        {"LongestWithCrLf", {longest + "\r\nrest"}, LineEnd::Read, longest, kMost + 2},
        {"LongestWithoutEnd", {longest}, LineEnd::Read, longest, kMost},
        {"OneTooMany", {longest + "q\n"}, LineEnd::TooLong, longest, 0},
        // A pipe that gives a byte at a time is read to the line end, no further.
        {"ByteAtATime", {"secret\nmore", 1}, LineEnd::Read, "secret", 7},
        {"EndlessZeros", {"", 65536, 0}, LineEnd::TooLong, std::string(kMost, '\0'), 0},
        {"EndlessLine", {"x", 4096, 'x'}, LineEnd::TooLong, std::string(kMost, 'x'), 0},
        {"ReadFails", {"", 4096, -1, true}, LineEnd::Failed, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source source = c.source;
        std::string line = "left from before";
        std::size_t taken = 99;
        const LineEnd end =
            ReadFirstLine([&](char* buffer, std::size_t size) { return source.Read(buffer, size); },
                          kMost, line, taken);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(line, c.line);
        if (end == LineEnd::Read) {
            EXPECT_EQ(taken, c.taken);
        }
        // However long or endless the source, no more than the line and its CR LF is asked.
        EXPECT_LE(source.handed, kMost + 2);
        if (c.source.block >= kMost + 2) {
            EXPECT_LE(source.reads, 2);
        }
    }
}

TEST(FirstLineTest, ControlCharactersAreNamed) {
    const struct {
        std::string text;
        std::string fault;
    } cases[] = {
        {"plain p\xC3\xA4ssword with spaces ~", ""},
        {std::string("ab\0cd", 5), "it holds a NUL byte"},
        {"pw\x1b[2J", "it holds a control character (0x1B)"},
        {"tab\there", "it holds a control character (0x09)"},
        {"cr\rhere", "it holds a control character (0x0D)"},
        {"del\x7f", "it holds a control character (0x7F)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ControlCharacterFault(c.text), c.fault) << c.text;
}

}  // namespace
