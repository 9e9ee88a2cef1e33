#pragma once
// The two sides of the receive-path comparison, shared by the timed benchmarks and the
// instruction count under callgrind (bench_main.cpp).

#include <array>
#include <cstdint>
#include <string>

#include "bench/bench_support.h"
#include "bench/loopback.h"

namespace bench {

// The tool's receive path: one datagram sent over loopback, then OnServerSocketEvent.
struct ReceivePathRig {
    ReceivePathRig(bool tagged, const char* logName);
    ~ReceivePathRig();
    void Step();

    LoopbackLink link;
    Bytes datagram;
    std::string logPath;
    std::size_t recordBytes = 0;
    long records = 0;
};

// The floor: the same datagram sent and received with the same call, then `bytesPerRecord`
// bytes written to a file with one open, one write and one close.
struct FloorRig {
    FloorRig(bool tagged, std::size_t bytesPerRecord);
    void Step();

    LoopbackLink link;
    Bytes datagram;
    std::string filePath;
    std::string record;
    std::array<std::uint8_t, 2048> buffer{};
    long records = 0;
};

// The size on disk of the record of one tagged or untagged datagram.
std::size_t RecordBytes(bool tagged);

}  // namespace bench
