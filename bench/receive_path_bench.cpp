// The receive path per datagram against the floor of the same machine. Both sides send the same
// datagram over loopback and take it from the server socket with the same receive call; the
// receive path then handles it as the tool does (packet log to a real file, device list), the
// floor writes the record's number of bytes to a file with one open, one write and one close.

#include "bench/receive_path_bench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <map>
#include <vector>

#include "app/main_window.h"
#include "bench/bench_support.h"
#include "bench/loopback.h"
#include "log/packet_log.h"
#include "tests/fake/fake_platform.h"

namespace bench {

namespace {

// The server socket as the tool opens it, on a port of the kernel's choosing (any_port.cpp).
SocketHandle OpenToolSocket() {
    ResetFake();
    if (OpenServerSocket(Fake().mainWindow) != 0) return kNoSocket;
    return ServerSocket();
}

}  // namespace

ReceivePathRig::ReceivePathRig(bool tagged, const char* logName)
    : link(OpenToolSocket()), datagram(Request(tagged)), logPath(BenchFile(logName)) {
    UseLogFile(logPath);
    // One datagram through a fresh log tells the size of one record on disk.
    Step();
    recordBytes = static_cast<std::size_t>(FileSize(logPath));
    records = 0;
    UseLogFile(logPath);
}

ReceivePathRig::~ReceivePathRig() {
    CloseServerSocket();
}

void ReceivePathRig::Step() {
    if (++records % kRecordsPerFreshFile == 0) UseLogFile(logPath);
    link.Send(datagram.data(), datagram.size());
    benchmark::DoNotOptimize(OnServerSocketEvent(Fake().mainWindow, kSocketReadEvent));
}

FloorRig::FloorRig(bool tagged, std::size_t bytesPerRecord)
    : datagram(Request(tagged)), filePath(BenchFile("floor.log")), record(bytesPerRecord, 'x') {}

void FloorRig::Step() {
    const bool fresh = records++ % kRecordsPerFreshFile == 0;
    link.Send(datagram.data(), datagram.size());
    DatagramSource source{};
    benchmark::DoNotOptimize(ReceiveDatagram(link.server, buffer.data(), buffer.size(), &source));
    const int fd =
        open(filePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | (fresh ? O_TRUNC : 0), 0644);
    if (fd >= 0) {
        benchmark::DoNotOptimize(write(fd, record.data(), record.size()));
        close(fd);
    }
}

std::size_t RecordBytes(bool tagged) {
    static std::map<bool, std::size_t> known;
    auto found = known.find(tagged);
    if (found != known.end()) return found->second;
    ReceivePathRig rig(tagged, "record_size.log");
    return known[tagged] = rig.recordBytes;
}

namespace {

void BM_ReceivePath(benchmark::State& state) {
    const bool tagged = state.range(0) != 0;
    ReceivePathRig rig(tagged, "receive_path.log");
    for (auto _ : state) rig.Step();
    state.counters["record_bytes"] = static_cast<double>(rig.recordBytes);
    state.SetLabel(tagged ? "tagged" : "untagged");
}

void BM_ReceiveFloor(benchmark::State& state) {
    const bool tagged = state.range(0) != 0;
    FloorRig rig(tagged, RecordBytes(tagged));
    for (auto _ : state) rig.Step();
    state.counters["record_bytes"] = static_cast<double>(rig.record.size());
    state.SetLabel(tagged ? "tagged" : "untagged");
}

}  // namespace

BENCHMARK(BM_ReceivePath)->Arg(1)->Arg(0);
BENCHMARK(BM_ReceiveFloor)->Arg(1)->Arg(0);

}  // namespace bench
