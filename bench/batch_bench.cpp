// The batch setup's speed: N simulated cameras (one torva-sim-camera with --devices N, in the
// camera's namespace) set up by the portable program with the recording window side and the
// real Linux sockets, in the tool's namespace of the test network (tests/net/netns.sh). Timed
// from StartBatch to the summary, against the bound 4 s + N x (13 s + the cameras' DHCPDISCOVER
// interval + 1 s). Run by bench/run.sh through torva_in_tool; prints one line:
//   batch cameras=N interval_ms=I seconds=S bound_s=B ratio=R set_up=K
//   torva-bench-batch [--cameras N] [--interval-ms I]
// Exits 1 when a camera was not set up or the batch did not end within twice its bound.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/device_list.h"
#include "app/main_window.h"
#include "log/packet_log.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/batch_support.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The number at the head of the summary's last line, "N set up, ...".
int SetUpCount(const std::string& summary) {
    const std::size_t end = summary.size() >= 2 ? summary.size() - 2 : 0;
    const std::size_t newline = summary.rfind('\n', end);
    int count = 0;
    std::sscanf(summary.c_str() + (newline == std::string::npos ? 0 : newline + 1), "%d set up",
                &count);
    return count;
}

int Fail(const char* what) {
    std::fprintf(stderr, "torva-bench-batch: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int cameras = 10;
    int intervalMs = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cameras")
            cameras = std::atoi(argv[i + 1]);
        else if (option == "--interval-ms")
            intervalMs = std::atoi(argv[i + 1]);
    }
    if (cameras < 1 || cameras > 200 || intervalMs < 10) return Fail("bad arguments");
    if (Env("TORVA_NS_CAMERA").empty()) return Fail("needs the test network (bench/run.sh)");

    std::string directory = (std::filesystem::temp_directory_path() / "torva-bench-batch-XXXXXX");
    if (mkdtemp(directory.data()) == nullptr) return Fail("no temporary directory");
    ResetFake();
    UsePacketLogFile((directory + "/TORVA.LOG").c_str());
    if (InitMainWindow(Fake().mainWindow) != 0 || ServerSocket() == kNoSocket)
        return Fail("the server socket could not be opened");

    const double bound = 4.0 + cameras * (13.0 + intervalMs / 1000.0 + 1.0);
    const auto limit = std::chrono::milliseconds(static_cast<long long>(2 * bound * 1000));
    NamespaceProcess camera(
        Env("TORVA_NS_CAMERA"),
        {TORVA_SIM_CAMERA, "--mac", "02-4C-58-00-01-00", "--devices", std::to_string(cameras),
         "--interface", Env("TORVA_CAMERA_IF"), "--interval-ms", std::to_string(intervalMs),
         "--duration-s", std::to_string(static_cast<int>(2 * bound) + 10), "--quiet"});
    if (!camera.Started()) return Fail("the simulated cameras did not start");

    // Every camera listed before the form opens, as the installer sees them all first.
    const bool listed = ServeUntil([&] { return DevicesToSetUp().size() == std::size_t(cameras); },
                                   std::chrono::milliseconds(3 * intervalMs + 2000));
    if (!listed) return Fail("not every camera was listed");

    Clock::time_point summaryAt{};
    Fake().summaryScript = [&summaryAt](WindowRef) { summaryAt = Clock::now(); };
    ConfirmBatchForm(Env("TORVA_NEW_ADDR"));
    const Clock::time_point start = Clock::now();
    if (StartBatch(Fake().mainWindow) != 1) return Fail("the batch form was refused");
    const bool ended = ServeUntil([] { return !BatchRunning(); }, limit);
    CloseServerSocket();
    camera.Stop();
    std::filesystem::remove_all(directory);
    if (!ended || Fake().summaries.size() != 1) return Fail("the batch did not end");

    const int setUp = SetUpCount(Fake().summaries[0]);
    const double seconds = std::chrono::duration<double>(summaryAt - start).count();
    std::printf("batch cameras=%d interval_ms=%d seconds=%.1f bound_s=%.1f ratio=%.3f set_up=%d\n",
                cameras, intervalMs, seconds, bound, seconds / bound, setUp);
    return setUp == cameras ? 0 : 1;
}
