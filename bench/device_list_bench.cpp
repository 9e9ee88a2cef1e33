// The device list at 10, 1,000 and 10,000 devices with the recording fake's list (a sorted
// vector of rows, searched from the top as the real list controls are): time per UpsertDevice
// while the list fills, time per UpsertDevice of a device already listed, and heap per device.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "app/device_list.h"
#include "bench/device_macs.h"
#include "tests/fake/fake_platform.h"

namespace bench {
namespace {

std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks and the large ones malloc maps on their own
}

void BM_FakeListFill(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> macs = ShuffledMacs(count);
    double bytesPerDevice = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetFake();
        const std::size_t before = HeapInUse();
        state.ResumeTiming();
        for (const std::string& mac : macs)
            UpsertDevice(Fake().mainWindow, mac.c_str(), kListedAddress);
        state.PauseTiming();
        bytesPerDevice = static_cast<double>(HeapInUse() - before) / static_cast<double>(count);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.counters["bytes_per_device"] = bytesPerDevice;
}

void BM_FakeListUpdate(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> macs = ShuffledMacs(count);
    ResetFake();
    for (const std::string& mac : macs)
        UpsertDevice(Fake().mainWindow, mac.c_str(), kListedAddress);
    // Every device heard again, in another order than it was first heard.
    const std::vector<std::string> again = ShuffledMacs(count, 2);
    std::size_t next = 0;
    for (auto _ : state) {
        UpsertDevice(Fake().mainWindow, again[next].c_str(), kListedAddress);
        if (++next == again.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
    if (Fake().rows.size() != count) state.SkipWithError("the list grew on an update");
}

}  // namespace

BENCHMARK(BM_FakeListFill)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FakeListUpdate)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace bench
