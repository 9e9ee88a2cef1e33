// The load the server socket's queue was planned for: 500 broadcasting hosts a second from the
// setup's OK through the 13 s of pauses after the offer (6,500 tagged datagrams), plus 20,000
// malformed datagrams of ten kinds, most of them while the tool reads and 4,000 of them during
// the pauses. The hosts are 500 hardware addresses sent from three namespaces of the test
// network (the camera's, the bare camera's and the host's). Once with the queue the tool asks
// for, where nothing may be lost, and once with the queue an ordinary user gets from Debian's
// default net.core.rmem_max, where the figures are reported.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/device_list.h"
#include "log/packet_log.h"
#include "log/packet_log_test_seam.h"
#include "protocol/bootp_message.h"
#include "tests/faults/fault_support.h"
#include "tests/net/wire_support.h"

namespace {

using namespace faults;
using namespace wire;
using Clock = std::chrono::steady_clock;

constexpr int kHosts = 500;
constexpr int kLoadSeconds = 13;
constexpr int kMalformedWhileReading = 16000;
constexpr int kMalformedDuringPauses = 4000;
constexpr auto kMalformedReadingSpan = 2s;
constexpr auto kHardLimit = 90s;
// What an ordinary user's SO_RCVBUF gets with Debian's default net.core.rmem_max.
constexpr int kDebianRmemMax = 212992;

const char kTargetMac[] = "02-F3-AA-00-00-01";
constexpr std::array<std::uint8_t, 6> kTargetBytes = {0x02, 0xF3, 0xAA, 0x00, 0x00, 0x01};
// Malformed datagrams that still carry the tag, each listed once under its own MAC text.
const char kOverrunAfterTagMac[] = "02-BA-D1-00-00-04";
const char kLongHardwareMac[] = "02-BA-D1-00-00-05-00-00-00-00-00-00-00-00-00-00";

std::array<std::uint8_t, 6> HostMac(int host) {
    return {0x02,
            0xF3,
            0x00,
            0x00,
            static_cast<std::uint8_t>(host >> 8),
            static_cast<std::uint8_t>(host)};
}

// The design load's requests have transaction ids of 0x10AD0000.
constexpr RequestWriter Request{0x10AD};

Bytes TaggedDiscover(const std::array<std::uint8_t, 6>& mac) {
    return Request(mac, Cat({kCookie,
                             kDiscoverType,
                             Option(DHCP_VENDER_SPEC, EncodedDeviceTag()),
                             {DHCP_END_OPT}}));
}

// Ten kinds: the malformed requests and an empty datagram. Several claim the target's hardware
// address: none may lead to an offer.
std::vector<Bytes> MalformedKinds() {
    std::vector<Bytes> all;
    for (const Malformed& m : MalformedRequests(Request, kTargetBytes, {0x02, 0xBA, 0xD1, 0, 0, 0}))
        all.push_back(m.bytes);
    all.insert(all.begin() + 1, Bytes{});  // empty, after the short one
    return all;
}

int BroadcastSocket(const std::string& ns) {
    const int s = SocketInNamespace(ns, SOCK_DGRAM);
    if (s < 0) return -1;
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, "eth0", 4);
    return s;
}

bool SendTo67(int s, const Bytes& b) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(67);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return sendto(s, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(b.size());
}

// Everything that sends, watches and measures beside the tool's loop.
struct Load {
    std::atomic<long> tagged{0}, malformed{0};
    std::atomic<bool> okGiven{false}, stop{false};
    std::atomic<bool> offerSeen{false};
    std::atomic<long> sentAtOffer{0};
    std::atomic<unsigned long> peakBytes{0}, peakDrops{0};
    std::atomic<long> sentAtPeak{0};
    std::atomic<int> offers{0}, acks{0};
    Bytes offer, ack;  // the target's, as its link received them (written before offers/acks)
    std::vector<std::thread> threads;
    Clock::time_point okAt;

    long Sent() const { return tagged + malformed; }

    void Start() {
        threads.emplace_back([this] { MalformedSender(); });
        const std::array<std::string, 3> spaces = {Env("TORVA_NS_CAMERA"), Env("TORVA_NS_HOST"),
                                                   Env("TORVA_NS_BARE_CAMERA")};
        for (int n = 0; n < 3; ++n)
            threads.emplace_back([this, spaces, n] { HostSender(spaces[n], n); });
        threads.emplace_back([this] { Listener(); });
        threads.emplace_back([this] { Sampler(); });
    }
    void GiveOk() {
        okAt = Clock::now();
        okGiven = true;
    }
    void Join() {
        stop = true;
        for (std::thread& t : threads) t.join();
    }
    bool WaitForOk() const {
        while (!okGiven && !stop) std::this_thread::sleep_for(1ms);
        return !stop;
    }

    // Sends `count` datagrams, kind after kind, evenly over `span`.
    void SendSpread(int s, const std::vector<Bytes>& kinds, int count, Clock::duration span) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < count && !stop; ++i) {
            std::this_thread::sleep_until(start + span * i / count);
            if (SendTo67(s, kinds[i % kinds.size()])) ++malformed;
        }
    }
    void MalformedSender() {
        const int s = BroadcastSocket(Env("TORVA_NS_HOST"));
        if (s < 0) return;
        const std::vector<Bytes> kinds = MalformedKinds();
        SendSpread(s, kinds, kMalformedWhileReading, kMalformedReadingSpan);
        if (WaitForOk())
            SendSpread(s, kinds, kMalformedDuringPauses, std::chrono::seconds(kLoadSeconds));
        close(s);
    }
    // Hosts n, n + 3, n + 6...: each once a second, the 500 spread over the second.
    void HostSender(const std::string& ns, int n) {
        const int s = BroadcastSocket(ns);
        if (s < 0) return;
        std::vector<Bytes> discovers;
        for (int h = n; h < kHosts; h += 3) discovers.push_back(TaggedDiscover(HostMac(h)));
        if (WaitForOk()) {
            for (int second = 0; second < kLoadSeconds && !stop; ++second)
                for (std::size_t i = 0; i < discovers.size() && !stop; ++i) {
                    const int host = n + 3 * static_cast<int>(i);
                    std::this_thread::sleep_until(okAt + std::chrono::seconds(second) +
                                                  std::chrono::microseconds(2000 * host));
                    if (SendTo67(s, discovers[i])) ++tagged;
                }
        }
        close(s);
    }
    // The replies that reach the target's link.
    void Listener() {
        const int s = CameraSocket(68);
        if (s < 0) return;
        while (!stop) {
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            Bytes reply(1024);
            const ssize_t n = recv(s, reply.data(), reply.size(), 0);
            if (n <= 0) continue;
            reply.resize(n);
            if (n < 243 || reply[0] != kBootReply ||
                std::memcmp(&reply[28], kTargetBytes.data(), kTargetBytes.size()) != 0)
                continue;
            if (reply[236 + 6] == DHCP_OFFER) {
                if (!offerSeen) sentAtOffer = Sent();
                offer = reply;
                offerSeen = true;
                ++offers;
            } else if (reply[236 + 6] == DHCP_ACK) {
                ack = reply;
                ++acks;
            }
        }
        close(s);
    }
    void Sampler() {
        while (!stop) {
            const PortCounters c = ServerPortCounters();
            if (c.queuedBytes > peakBytes) {
                peakBytes = c.queuedBytes;
                sentAtPeak = Sent();
            }
            peakDrops = c.drops;
            std::this_thread::sleep_for(10ms);
        }
    }
};

struct Outcome {
    bool provisioned = false;
    double drainSeconds = 0;
    long drained = 0;
    int offerCalls = 0;
    long sentAtPausesEnd = 0;
};

// Rows and records after a run: each camera at most once, and how many records.
struct Tally {
    int hostsListed = 0;
    bool duplicates = false;
    std::set<std::string> unexpected;
    int received = 0;
    int replies = 0;
};

Tally TallyUp(const std::string& log) {
    Tally t;
    std::map<std::string, int> rows;
    for (const FakeRow& r : Fake().rows) ++rows[r.mac];
    std::set<std::string> hosts;
    for (int h = 0; h < kHosts; ++h) hosts.insert(MacString(HostMac(h)));
    for (const auto& [mac, count] : rows) {
        if (count != 1) t.duplicates = true;
        if (hosts.count(mac))
            ++t.hostsListed;
        else if (mac != kTargetMac && mac != kOverrunAfterTagMac && mac != kLongHardwareMac)
            t.unexpected.insert(mac);
    }
    const LogRecords records = SplitLog(ReadFile(log));
    EXPECT_TRUE(records.whole) << records.problem;
    t.received = records.received;
    t.replies = records.succeeded;
    return t;
}

NamespaceProcess* StartTarget(std::unique_ptr<NamespaceProcess>& target) {
    target = std::make_unique<NamespaceProcess>(
        Env("TORVA_NS_CAMERA"),
        std::vector<std::string>{TORVA_SIM_CAMERA, "--mac", kTargetMac, "--interface",
                                 Env("TORVA_CAMERA_IF"), "--interval-ms", "1000", "--duration-s",
                                 "60", "--http-port", "8080"});
    return target->Started() ? target.get() : nullptr;
}

// One run under the load, with the target sending beside it: what was sent, what the kernel
// counted, and the rows and records afterwards.
struct LoadRun {
    Load load;
    Outcome outcome;
    PortCounters counters;
    long sent = 0;
    Tally tally;
};

class DesignLoadTest : public ToolTest {
  protected:
    DesignLoadTest() : ToolTest("/tmp/torva-load-XXXXXX") {}

    // The whole run: listing, OK, the offer and its pauses under the load, the drain.
    void RunLoad(Load& load, Outcome& outcome) {
        WindowRef main = Fake().mainWindow;
        load.Start();
        ASSERT_TRUE(ServeUntil([] { return RowCount(kTargetMac) == 1; }, 5s));
        // The setup's OK once the malformed datagrams of the first part are all handled.
        ServeUntil([&] { return load.malformed >= kMalformedWhileReading; }, 5s);
        ServeFor(200ms);
        ASSERT_TRUE(ConfirmSetup(kTargetMac, "192.168.77.91"));
        load.GiveOk();

        const auto start = Clock::now();
        const auto sendersEnd = load.okAt + std::chrono::seconds(kLoadSeconds) + 1s;
        Clock::time_point pausesEnded{};
        auto lastDatagram = start;
        bool offered = false;
        bool running = true;
        while (Clock::now() - start < kHardLimit) {
            const auto now = Clock::now();
            if (now > sendersEnd && now - lastDatagram > 500ms) break;
            // The pauses and the reply time are the road's deadlines: the wake timer serves
            // them, as the front end's would, the datagrams already waiting first.
            const ExchangeClock wait = WindowRoad().WaitBeforeWake();
            if (wait == 0) {
                OnWakeTimerExpired(main);
            } else {
                pollfd p{static_cast<int>(ServerSocket()), POLLIN, 0};
                if (poll(&p, 1, wait < 20 ? static_cast<int>(wait) : 20) <= 0) {
                    // The backlog of the pauses is gone once the socket is empty.
                    if (pausesEnded != Clock::time_point{} && outcome.drainSeconds == 0)
                        outcome.drainSeconds =
                            std::chrono::duration<double>(Clock::now() - pausesEnded).count();
                    continue;
                }
                ASSERT_GE(OnServerSocketEvent(main, kSocketReadEvent), 0);
                lastDatagram = Clock::now();
                if (pausesEnded != Clock::time_point{} && outcome.drainSeconds == 0)
                    ++outcome.drained;
            }
            const bool offeredNow = SingleCameraOffered();
            if (offeredNow && !offered) ++outcome.offerCalls;
            offered = offeredNow;
            // The exchange ends with the pauses, when the request held through them is answered.
            if (running && !SingleExchangeRunning()) {
                running = false;
                pausesEnded = Clock::now();
                outcome.sentAtPausesEnd = load.Sent();
                outcome.provisioned = IsChangedDevice(kTargetMac) == 1;
            }
        }
        // The request was lost: the reply time would end it.
        if (SingleExchangeRunning()) ExpireSingleExchange();
    }

    void RunAndCount(NamespaceProcess& target, LoadRun& run) {
        RunLoad(run.load, run.outcome);
        run.load.Join();
        run.counters = ServerPortCounters();
        const int targetSent = SentBy(target);
        run.sent = run.load.Sent() + targetSent;
        run.tally = TallyUp(PacketLogPath());
    }
};

void Report(const char* queue, int rcvbuf, const Load& load, const Outcome& outcome, long sent,
            int received, unsigned long drops) {
    // The loop reads through the pauses: the queue is at its longest wherever the load is.
    const bool peakAfterOffer = load.sentAtPeak > load.sentAtOffer;
    std::printf(
        "design load, %s (SO_RCVBUF %d B): %ld datagrams sent (%ld tagged from %d hosts, %ld "
        "malformed), %d received, %lu dropped by the kernel; peak queue %lu B, %s the offer; "
        "backlog of %ld datagrams drained %.2f s after the pauses; target %s\n",
        queue, rcvbuf, sent, load.tagged.load(), kHosts, load.malformed.load(), received, drops,
        load.peakBytes.load(), peakAfterOffer ? "after" : "before", outcome.drained,
        outcome.drainSeconds, outcome.provisioned ? "provisioned" : "not provisioned");
}

int ReceiveBufferOf(SocketHandle s) {
    int value = 0;
    socklen_t length = sizeof value;
    getsockopt(static_cast<int>(s), SOL_SOCKET, SO_RCVBUF, &value, &length);
    return value;
}

TEST_F(DesignLoadTest, PlannedQueueLosesNothing) {
    std::unique_ptr<NamespaceProcess> target;
    ASSERT_NE(StartTarget(target), nullptr);
    LoadRun run;
    RunAndCount(*target, run);
    const auto& [load, outcome, counters, sent, tally] = run;
    Report("the tool's planned queue", ReceiveBufferOf(ServerSocket()), load, outcome, sent,
           tally.received, counters.drops);

    EXPECT_EQ(load.tagged, kHosts * kLoadSeconds);
    EXPECT_EQ(load.malformed, kMalformedWhileReading + kMalformedDuringPauses);
    ASSERT_TRUE(counters.found);
    EXPECT_EQ(counters.drops, 0u);
    EXPECT_EQ(tally.received, sent);
    EXPECT_EQ(tally.replies, 2);
    // The target got one offer and one acknowledgement, alike but for the message type, with
    // the address, the server and the token of the setup.
    EXPECT_TRUE(outcome.provisioned);
    EXPECT_EQ(outcome.offerCalls, 1);
    EXPECT_EQ(load.offers, 1);
    EXPECT_EQ(load.acks, 1);
    ASSERT_EQ(load.offer.size(), sizeof(BootpMessage));
    ASSERT_EQ(load.ack.size(), sizeof(BootpMessage));
    Bytes offerAsAck = load.offer;
    offerAsAck[236 + 6] = DHCP_ACK;
    EXPECT_EQ(offerAsAck, load.ack);
    BootpMessage offer{};
    std::memcpy(&offer, load.offer.data(), sizeof offer);
    char yiaddr[kTextSize], siaddr[kTextSize];
    AddressText(offer.yiaddr.data(), yiaddr);
    AddressText(offer.siaddr.data(), siaddr);
    EXPECT_STREQ(yiaddr, "192.168.77.91");
    EXPECT_EQ(siaddr, Env("TORVA_TOOL_ADDR"));
    const std::string token = BuildCredentialToken("admin", "secret");
    const std::string options(load.offer.begin() + 236, load.offer.end());
    EXPECT_NE(options.find(std::string{static_cast<char>(DHCP_VENDER_SPEC),
                                       static_cast<char>(token.size())} +
                           token),
              std::string::npos);
    EXPECT_EQ(CountLinesContaining(target->Lines(), "got ack " + std::string(kTargetMac) +
                                                        " address 192.168.77.91 mask /24"),
              1);
    EXPECT_EQ(CountLinesContaining(target->Lines(), "heard offer"), 1);
    // Every camera once, and nothing without the tag.
    EXPECT_FALSE(tally.duplicates);
    EXPECT_EQ(tally.hostsListed, kHosts);
    EXPECT_TRUE(tally.unexpected.empty()) << *tally.unexpected.begin();
    EXPECT_EQ(Fake().rows.size(), static_cast<std::size_t>(kHosts + 3));
    EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
}

TEST_F(DesignLoadTest, QueueOfAnOrdinaryUserWithDebiansDefaultLimit) {
    // Without CAP_NET_ADMIN the 20.8 MB asked for are cut to rmem_max, which Linux doubles.
    ASSERT_EQ(setsockopt(static_cast<int>(ServerSocket()), SOL_SOCKET, SO_RCVBUFFORCE,
                         &kDebianRmemMax, sizeof kDebianRmemMax),
              0);
    ASSERT_EQ(ReceiveBufferOf(ServerSocket()), 2 * kDebianRmemMax);
    std::unique_ptr<NamespaceProcess> target;
    ASSERT_NE(StartTarget(target), nullptr);
    LoadRun run;
    RunAndCount(*target, run);
    const auto& [load, outcome, counters, sent, tally] = run;
    Report("an ordinary user's queue", 2 * kDebianRmemMax, load, outcome, sent, tally.received,
           counters.drops);
    // The loop never sleeps through the pauses any more: it keeps the queue short, so that
    // even the capped queue loses nothing of the planned load, and all of it is handled and
    // logged.
    ASSERT_TRUE(counters.found);
    EXPECT_EQ(counters.drops, 0u);
    EXPECT_LT(load.peakBytes.load(), static_cast<unsigned long>(2 * kDebianRmemMax));
    EXPECT_EQ(tally.received, sent - static_cast<long>(counters.drops));
    EXPECT_FALSE(tally.duplicates);
    EXPECT_TRUE(tally.unexpected.empty()) << *tally.unexpected.begin();
    EXPECT_EQ(outcome.offerCalls, 1);
    EXPECT_LE(load.offers, 1);
    EXPECT_LE(load.acks, 1);
}

}  // namespace
