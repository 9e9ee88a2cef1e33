// The tool under hostile load: several hundred simulated cameras broadcasting at a realistic
// rate, bursts of malformed datagrams, and one provisioning that must still go through, its
// pauses after the offer served by the road's wake while the flood is read on. The tool's side
// is the real receive path and the real Linux sockets, with the recording fake as its window
// side. Runs inside the tool's
// namespace of tests/net/netns.sh (through run_flood_test.sh).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "log/packet_log.h"
#include "protocol/bootp_message.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"
#include "tests/net/wire_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Two crowds of cameras, one quick (2.0 to 2.4 s between discovers) and one slow (3.2 to
// 4.0 s), so that the load is neither in step nor uniform.
struct Crowd {
    const char* firstMac;
    std::array<std::uint8_t, 6> first;
    int devices;
    int intervalMs;
};
constexpr std::array<Crowd, 2> kCrowds = {{
    {"02-F1-00-00-00-00", {0x02, 0xF1, 0x00, 0x00, 0x00, 0x00}, 200, 2200},
    {"02-F1-00-01-00-00", {0x02, 0xF1, 0x00, 0x01, 0x00, 0x00}, 200, 3600},
}};
constexpr int kCrowdDurationS = 28;

constexpr char kTargetMac[] = "02-F1-AA-00-00-01";
constexpr std::array<std::uint8_t, 6> kTargetBytes = {0x02, 0xF1, 0xAA, 0x00, 0x00, 0x01};
constexpr auto kTargetStartsAfter = 3s;
constexpr int kTargetDurationS = 25;
constexpr int kTargetIntervalMs = 3000;

// Hostile senders that still carry the device tag, so they must be listed, once each.
constexpr char kOverrunAfterTagMac[] = "02-BA-D0-00-00-04";
constexpr char kLongHardwareMac[] = "02-BA-D0-00-00-05-00-00-00-00-00-00-00-00-00-00";

constexpr int kBurstRounds = 20;  // per burst; one burst before the offer, one in its pauses
constexpr auto kHardLimit = 100s;
constexpr auto kPausesAfterOffer = 13s;

std::string MacOf(std::array<std::uint8_t, 6> mac, std::uint32_t offset) {
    std::uint32_t low =
        (std::uint32_t{mac[3]} << 16 | std::uint32_t{mac[4]} << 8 | mac[5]) + offset;
    return wire::MacString({mac[0], mac[1], mac[2], static_cast<std::uint8_t>((low >> 16) & 0xFF),
                            static_cast<std::uint8_t>((low >> 8) & 0xFF),
                            static_cast<std::uint8_t>(low & 0xFF)});
}

// The malformed datagrams, several of them claiming the target's hardware address; the
// flood's requests have transaction ids of 0x5EED0000.
using Hostile = wire::Malformed;

std::vector<Hostile> HostileDatagrams() {
    return wire::MalformedRequests(wire::RequestWriter{0x5EED}, kTargetBytes,
                                   {0x02, 0xBA, 0xD0, 0x00, 0x00, 0x00});
}

// Sends the hostile bursts from the camera's side: one while the provisioning waits for the
// target's discover, one as soon as the offer is on the link (the tool then sits in its pauses).
struct HostileSender {
    std::atomic<int> sent{0};
    std::atomic<bool> offerSeen{false};
    std::atomic<unsigned long> queuedDuringPauses{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Start() {
        thread = std::thread([this] { Run(); });
    }
    void Join() {
        stop = true;
        if (thread.joinable()) thread.join();
    }

    void Burst(int out, const std::vector<Hostile>& datagrams) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(67);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        for (int round = 0; round < kBurstRounds && !stop; ++round) {
            for (const Hostile& h : datagrams)
                if (sendto(out, h.bytes.data(), h.bytes.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to),
                           sizeof to) == static_cast<ssize_t>(h.bytes.size()))
                    ++sent;
            std::this_thread::sleep_for(20ms);
        }
    }

    void Run() {
        const std::vector<Hostile> datagrams = HostileDatagrams();
        const int out = CameraSocket(0);
        const int listen = CameraSocket(68);
        if (out < 0 || listen < 0) return;
        std::this_thread::sleep_for(1s);
        Burst(out, datagrams);

        const auto giveUp = Clock::now() + 30s;
        while (!stop && Clock::now() < giveUp) {
            pollfd p{listen, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            BootpMessage reply{};
            if (recv(listen, &reply, sizeof reply, 0) != static_cast<ssize_t>(sizeof reply))
                continue;
            if (reply.op == kBootReply && reply.options[6] == DHCP_OFFER) {
                offerSeen = true;
                break;
            }
        }
        if (offerSeen) {
            const auto pausesEnd = Clock::now() + kPausesAfterOffer;
            Burst(out, datagrams);
            // What the queue holds shortly before the tool reads again.
            std::this_thread::sleep_until(pausesEnd - 1s);
            queuedDuringPauses = ServerPortCounters().queuedBytes;
        }
        close(out);
        close(listen);
    }
};

// "done discovers=N requests=R acks=K" of a simulated camera: what it sent.
int SentBy(NamespaceProcess& camera) {
    return SentInDoneLine(camera.WaitForLine("done discovers=", 15s));
}

int CountLinesStartingWith(const std::string& path, const std::string& prefix) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    int count = 0;
    while (std::getline(file, line))
        if (line.rfind(prefix, 0) == 0) ++count;
    return count;
}

class FloodTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        ResetFake();
        char pattern[] = "/tmp/torva-flood-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        const std::string log = directory_ + "/TORVA.LOG";
        ASSERT_LT(log.size(), kPathSize);
        UsePacketLogFile(log.c_str());
        std::snprintf(g_programPath, sizeof g_programPath, "%s/TORVA.EXE", directory_.c_str());
    }
    void TearDown() override {
        CloseServerSocket();
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
    }

    std::string directory_;
};

TEST_F(FloodTest, TargetIsProvisionedAndEveryDeviceListedOnceUnderLoad) {
    WindowRef main = Fake().mainWindow;
    const std::string camera = TORVA_SIM_CAMERA;
    const std::string cameraNs = Env("TORVA_NS_CAMERA");
    const std::string newIp = Env("TORVA_NEW_ADDR");
    ASSERT_EQ(InitMainWindow(main), 0) << "the server socket could not be set up";
    ASSERT_NE(ServerSocket(), kNoSocket);
    // No mask and no router in the replies.
    ASSERT_TRUE(ConfirmSetup(kTargetMac, newIp, "secret", "", ""));

    std::vector<std::unique_ptr<NamespaceProcess>> crowds;
    for (const Crowd& c : kCrowds)
        crowds.push_back(std::make_unique<NamespaceProcess>(
            cameraNs, std::vector<std::string>{camera, "--mac", c.firstMac, "--devices",
                                               std::to_string(c.devices), "--interval-ms",
                                               std::to_string(c.intervalMs), "--duration-s",
                                               std::to_string(kCrowdDurationS), "--quiet"}));
    for (const auto& c : crowds) ASSERT_TRUE(c->Started());
    HostileSender hostile;
    hostile.Start();
    std::unique_ptr<NamespaceProcess> target;

    // The tool's loop: one datagram per read event, as the front end dispatches them.
    const auto start = Clock::now();
    const auto sendersEnd = start +
                            std::max(std::chrono::seconds(kCrowdDurationS),
                                     kTargetStartsAfter + std::chrono::seconds(kTargetDurationS)) +
                            1s;
    auto lastDatagram = start;
    Clock::time_point offered{}, exchangeEnded{};
    std::string addressAtAck;
    int changedAtAck = -1;
    bool stateClearedAtAck = false;
    // What the user sees of the exchange: the progress window's offer label, then its end.
    const auto watchExchange = [&] {
        if (offered == Clock::time_point{} && SingleCameraOffered()) offered = Clock::now();
        if (offered == Clock::time_point{} || exchangeEnded != Clock::time_point{} ||
            SingleExchangeRunning())
            return;
        exchangeEnded = Clock::now();
        for (const FakeRow& r : Fake().rows)
            if (r.mac == kTargetMac) addressAtAck = r.address;
        changedAtAck = IsChangedDevice(kTargetMac);
        stateClearedAtAck = g_state.targetMac[0] == '\0' && g_state.newIp[0] == '\0';
    };
    for (;;) {
        const auto now = Clock::now();
        if (now - start > kHardLimit) break;
        if (now > sendersEnd && now - lastDatagram > 500ms) break;
        if (!target && now - start >= kTargetStartsAfter) {
            target = std::make_unique<NamespaceProcess>(
                cameraNs,
                std::vector<std::string>{camera, "--mac", kTargetMac, "--interval-ms",
                                         std::to_string(kTargetIntervalMs), "--duration-s",
                                         std::to_string(kTargetDurationS), "--http-port", "8080"});
            ASSERT_TRUE(target->Started());
        }
        // The wake timer goes off when the road's next deadline has come, as the front end's
        // would; the socket is watched no longer than the road may wait.
        if (WindowRoad().WaitBeforeWake() == 0) {
            OnWakeTimerExpired(main);
            watchExchange();
            continue;
        }
        const ExchangeClock wait = WindowRoad().WaitBeforeWake();
        pollfd p{static_cast<int>(ServerSocket()), POLLIN, 0};
        if (poll(&p, 1, wait < 50 ? static_cast<int>(wait) : 50) <= 0) continue;
        ASSERT_GE(OnServerSocketEvent(main, kSocketReadEvent), 0);
        lastDatagram = Clock::now();
        watchExchange();
    }
    const auto elapsed = Clock::now() - start;
    const PortCounters counters = ServerPortCounters();
    CloseServerSocket();
    hostile.Join();

    int sent = hostile.sent;
    for (const auto& c : crowds) sent += SentBy(*c);
    ASSERT_TRUE(target);
    // The target's own lines, read before its done line.
    const std::string ack = target->WaitForLine("got ack", 1s);
    const int targetSent = SentBy(*target);
    sent += targetSent;

    // The provisioning went through the flood: one offer, its pauses, then the accepted request.
    EXPECT_TRUE(hostile.offerSeen);
    ASSERT_NE(offered, Clock::time_point{}) << "the target was never offered its address";
    ASSERT_NE(exchangeEnded, Clock::time_point{}) << "the target's request was never handled";
    // The offer's label is seen just after the offer left: a few milliseconds of grace.
    EXPECT_GE(exchangeEnded - offered, kPausesAfterOffer - 100ms)
        << "the acknowledgement went out before the pauses after the offer were over";
    // In time: the target's 25 s of discovers and requests were enough.
    EXPECT_LT(exchangeEnded - start, kTargetStartsAfter + std::chrono::seconds(kTargetDurationS));
    EXPECT_EQ(ack, "got ack " + std::string(kTargetMac) + " address " + newIp + " mask /24");
    EXPECT_EQ(CountLinesContaining(target->Lines(), "heard offer"), 1);
    EXPECT_EQ(addressAtAck, newIp);
    EXPECT_EQ(changedAtAck, 1);
    EXPECT_TRUE(stateClearedAtAck);
    EXPECT_FALSE(SingleExchangeRunning());
    EXPECT_EQ(ProgressWindow(), nullptr) << "the progress window was left open";
    EXPECT_TRUE(FakeWindowOf(main).enabled);
    // Nothing the flood sent reached the user as a box.
    EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;

    // Every device once, and nothing that lacks the tag.
    std::map<std::string, int> rows;
    for (const FakeRow& r : Fake().rows) ++rows[r.mac];
    std::set<std::string> expected = {kTargetMac, kOverrunAfterTagMac, kLongHardwareMac};
    int devices = 1;
    for (const Crowd& c : kCrowds) {
        devices += c.devices;
        for (int i = 0; i < c.devices; ++i)
            expected.insert(MacOf(c.first, static_cast<std::uint32_t>(i)));
    }
    EXPECT_EQ(Fake().rows.size(), expected.size());
    for (const std::string& mac : expected) EXPECT_EQ(rows[mac], 1) << mac;
    for (const auto& [mac, count] : rows) EXPECT_TRUE(expected.count(mac)) << "listed: " << mac;

    // Every datagram reached the log, none was lost in the queue during the pauses.
    const std::string log = directory_ + "/TORVA.LOG";
    const int received = CountLinesStartingWith(log, "Packet Header IP Address : ");
    const int replies = CountLinesStartingWith(log, "Congratulations on Sending New IP SUCCEED!!!");
    std::printf(
        "flood: %d devices (+%zu hostile kinds), %d datagrams sent (%d hostile), %d received, "
        "%lu dropped by the kernel, %d lost; %lu bytes queued near the end of the pauses; "
        "%.1f s\n",
        devices, HostileDatagrams().size(), sent, hostile.sent.load(), received, counters.drops,
        sent - received, hostile.queuedDuringPauses.load(),
        std::chrono::duration<double>(elapsed).count());
    ASSERT_TRUE(counters.found);
    EXPECT_GT(targetSent, 0);
    EXPECT_EQ(hostile.sent, 2 * kBurstRounds * static_cast<int>(HostileDatagrams().size()));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(counters.drops, 0u);
    EXPECT_EQ(replies, 2);  // the offer and the acknowledgement
}

}  // namespace
