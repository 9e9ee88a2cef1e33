#include "cli/first_line.h"

#include <cstdio>
#include <vector>

#include "protocol/wipe.h"

namespace {

LineEnd ReadInto(std::vector<char>& room, const ReadBlock& read, std::size_t most,
                 std::string& line, std::size_t& taken) {
    std::size_t filled = 0;
    std::size_t end = room.size();  // where the LF is, once it has come
    while (end == room.size() && filled < room.size()) {
        const long n = read(room.data() + filled, room.size() - filled);
        if (n < 0 || static_cast<std::size_t>(n) > room.size() - filled) return LineEnd::Failed;
        if (n == 0) break;
        for (std::size_t i = filled; i < filled + static_cast<std::size_t>(n); ++i)
            if (room[i] == '\n') {
                end = i;
                break;
            }
        filled += static_cast<std::size_t>(n);
    }
    if (filled == 0) return LineEnd::Nothing;
    const bool ended = end != room.size();
    std::size_t length = ended ? end : filled;
    taken = ended ? end + 1 : filled;
    // CR LF, or a CR that the source ends with.
    if (length > 0 && room[length - 1] == '\r' && (ended || filled < room.size())) --length;
    if (length > most) {
        line.assign(room.data(), most);
        return LineEnd::TooLong;
    }
    line.assign(room.data(), length);
    return LineEnd::Read;
}

}  // namespace

LineEnd ReadFirstLine(const ReadBlock& read, std::size_t most, std::string& line,
                      std::size_t& taken) {
    WipeText(line);
    taken = 0;
    // Room for the longest line, its CR LF, and nothing more: a longer line is known once the
    // room is full without a line end. The line may be a password: the room is wiped after.
    std::vector<char> room(most + 2);
    const LineEnd end = ReadInto(room, read, most, line, taken);
    WipeText(room.data(), room.size());
    return end;
}

std::string ControlCharacterFault(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return "it holds a NUL byte";
        if (byte < 0x20 || byte == 0x7F) {
            char code[8] = {};
            std::snprintf(code, sizeof code, "0x%02X", byte);
            return std::string("it holds a control character (") + code + ")";
        }
    }
    return {};
}
