#pragma once
// The control messages that WSARecvMsg leaves beside a datagram, walked in plain C++ so that the
// unit tests hold the walk too. The layout is WinSock's: each message a header (its length,
// counted from the header's start, in a pointer-sized field; then its level and type) and its
// data behind the header, each header at a pointer-aligned offset.
//
// The walk stops at a header that is shorter than a header or that reaches past the buffer: a
// zero length would otherwise hold it in place for ever.

#include <cstddef>
#include <cstring>

struct ControlHeader {
    std::size_t length;
    int level;
    int type;
};

inline constexpr std::size_t AlignControl(std::size_t offset) {
    return (offset + alignof(std::size_t) - 1) & ~(alignof(std::size_t) - 1);
}
// Where a message's data begins, from its header.
inline constexpr std::size_t kControlDataOffset = AlignControl(sizeof(ControlHeader));

// Calls visit(level, type, data, dataSize) for each whole message in `buffer`.
template <typename Visit>
void WalkControlMessages(const unsigned char* buffer, std::size_t size, Visit visit) {
    std::size_t offset = 0;
    while (offset + sizeof(ControlHeader) <= size) {
        ControlHeader header;
        std::memcpy(&header, buffer + offset, sizeof header);
        if (header.length < kControlDataOffset || header.length > size - offset) return;
        visit(header.level, header.type, buffer + offset + kControlDataOffset,
              header.length - kControlDataOffset);
        offset += AlignControl(header.length);
    }
}
