// The benchmark program's entry. Besides Google Benchmark's own options it takes
//   --callgrind receive-tagged|receive-untagged|floor-tagged|floor-untagged N
// which runs N datagrams through one side of the receive-path comparison with callgrind's
// instrumentation on only around them (run under valgrind --tool=callgrind --instr-atstart=no).

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/receive_path_bench.h"

namespace {

template <typename Rig>
void Count(Rig& rig, long count) {
    rig.Step();  // first touches (file, page faults) outside the count
    CALLGRIND_START_INSTRUMENTATION;
    for (long i = 0; i < count; ++i) rig.Step();
    CALLGRIND_STOP_INSTRUMENTATION;
}

int RunUnderCallgrind(const std::string& what, long count) {
    if (what == "receive-tagged" || what == "receive-untagged") {
        bench::ReceivePathRig rig(what == "receive-tagged", "callgrind_receive.log");
        Count(rig, count);
    } else if (what == "floor-tagged" || what == "floor-untagged") {
        const bool tagged = what == "floor-tagged";
        bench::FloorRig rig(tagged, bench::RecordBytes(tagged));
        Count(rig, count);
    } else {
        std::fprintf(stderr, "unknown --callgrind subject %s\n", what.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--callgrind")
        return RunUnderCallgrind(argv[2], std::strtol(argv[3], nullptr, 10));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
