// The address check of the setup form through the real Linux sockets, in the tool's namespace
// of the test network: the recording window side answers the boxes, the hosts on the link are
// real. The PC has two cards (the office card with the default route, and the camera's card
// eth0) and a link without ARP to a peer. The neighbour table is never flushed: rows that an
// earlier row, or a host gone since, left behind are part of what the check must see through.
// Run twice: as root, and under setpriv without cap_net_raw (the rows "PingSocket..."), where
// the test opens and closes net.ipv4.ping_group_range of its namespace itself.

#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "check/address_check.h"
#include "check/address_check_run.h"
#include "protocol/bootp_message.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "setup/setup_form.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"

namespace {

using namespace std::chrono_literals;

constexpr char kPingGroupRange[] = "/proc/sys/net/ipv4/ping_group_range";
// Behind a route of the kind "unreachable": no echo can be sent there.
constexpr char kUnreachableAddress[] = "10.66.0.5";
// Off the camera's subnet: the default route takes it onto the office card.
constexpr char kOfficeRoutedAddress[] = "10.77.0.20";

bool WriteFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text << '\n';
    return static_cast<bool>(out.flush());
}

std::string ReadFile(const char* path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Runs a shell command of the test's set-up; true when it succeeded.
bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Subnet(int last) {
    return "192.168.77." + std::to_string(last);
}

// One UDP datagram to the discard port makes the kernel resolve `address`; true once the row
// is reachable (within three seconds).
bool ResolveFromTheTool(const std::string& address) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const char nothing = 0;
    sendto(s, &nothing, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(s);
    for (int i = 0; i < 30; ++i) {
        if (Shell("ip neigh show " + address + " dev eth0 | grep -q REACHABLE")) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// What the row's network looks like before OK.
enum class Before {
    Nothing,
    // A host held .60 and answered the PC a moment ago, then gave the address up.
    HostGaveAddressUp,
    // Rows set by hand for unused addresses: .61 stale, .62 reachable.
    StaleRow,
    ReachableRow,
    // The camera's card has no address: a direct cable, the default route on the office card.
    CameraCardWithoutAddress,
    // The quiet host holds a second address (.41, .42) that the PC never spoke to, or the host
    // that answers ping one (.31).
    FreshQuietAddress,
    FreshPingAddress,
    // The PC spoke to the quiet host (.40) a moment ago.
    SpokenToBefore,
};

// What the user sees after OK.
enum class Seen {
    InUse,         // IDS_ADDRESS_IN_USE, the form stays open
    GoesOn,        // no box, the form closes with OK
    UncheckedYes,  // the unchecked question, answered Yes: the form closes with OK
    UncheckedNo,   // the same answered No: the form stays open
};

struct CheckRow {
    std::string name;
    std::string address;  // a TORVA_* variable, or the address itself
    std::string card;     // the card the camera was heard on; "" unknown
    Before before;
    Seen seen;
    double maxSeconds;
};

std::string WithAddress(int id, const std::string& address) {
    std::string text = StringTableText(id, Language::English);
    return text.replace(text.find("%s"), 2, address);
}

class AddressCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        // The rows need the office card and the link without ARP of this layout.
        for (const char* card : {"TORVA_TOOL_WAN_IF", "TORVA_NOARP_IF"})
            ASSERT_NE(if_nametoindex(Env(card).c_str()), 0u)
                << Env(card) << ": run with TORVA_NETNS_LINKS=2 TORVA_NETNS_NOARP=1";
        ResetFake();
        // The setup form's check runs on a worker on the real clock here: the form's wait lets
        // real time pass with the fake's, a step at a time.
        Fake().onServeStep = [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(Fake().serveStepMs));
        };
        ASSERT_TRUE(Shell("ip route replace unreachable 10.66.0.0/24"));
        std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "00-0A-1B-2D-3E-4F");
    }
    void TearDown() override {
        if (removedCardAddress_)
            Shell("ip addr add " + Env("TORVA_TOOL_ADDR") + "/24 dev " + Env("TORVA_TOOL_IF"));
    }

    void Prepare(Before before) {
        const std::string host = Env("TORVA_NS_HOST");
        const std::string quiet = Env("TORVA_NS_QUIET_HOST");
        switch (before) {
            case Before::Nothing:
                break;
            case Before::HostGaveAddressUp:
                ASSERT_TRUE(
                    Shell("ip -n " + host + " addr replace " + Subnet(60) + "/24 dev eth0"));
                ASSERT_TRUE(ResolveFromTheTool(Subnet(60)));
                ASSERT_TRUE(Shell("ip -n " + host + " addr del " + Subnet(60) + "/24 dev eth0"));
                break;
            case Before::StaleRow:
                ASSERT_TRUE(Shell("ip neigh replace " + Subnet(61) +
                                  " lladdr 02:00:00:00:00:61 nud stale dev eth0"));
                break;
            case Before::ReachableRow:
                ASSERT_TRUE(Shell("ip neigh replace " + Subnet(62) +
                                  " lladdr 02:00:00:00:00:62 nud reachable dev eth0"));
                break;
            case Before::CameraCardWithoutAddress:
                ASSERT_TRUE(Shell("ip addr del " + Env("TORVA_TOOL_ADDR") + "/24 dev " +
                                  Env("TORVA_TOOL_IF")));
                removedCardAddress_ = true;
                break;
            case Before::FreshQuietAddress:
                for (int last : {41, 42})
                    ASSERT_TRUE(
                        Shell("ip -n " + quiet + " addr replace " + Subnet(last) + "/24 dev eth0"));
                break;
            case Before::FreshPingAddress:
                ASSERT_TRUE(
                    Shell("ip -n " + host + " addr replace " + Subnet(31) + "/24 dev eth0"));
                break;
            case Before::SpokenToBefore:
                ASSERT_TRUE(ResolveFromTheTool(Env("TORVA_QUIET_HOST_ADDR")));
                break;
        }
    }

    // Presses OK on the form with the row's address; the seconds the OK took.
    double RunOk(const std::string& address) {
        Fake().setupScript = [address](WindowRef dialog) {
            FakeWindow& form = FakeWindowOf(dialog);
            form.texts[IDC_NEW_ADDRESS] = address;
            form.texts[IDC_USER_NAME] = "admin";
            form.texts[IDC_PASSWORD] = "secret";
            SetupDialogOk(dialog);
            return 0;
        };
        const auto start = std::chrono::steady_clock::now();
        result_ = StartSetup(Fake().mainWindow);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void Check(const CheckRow& row) {
        ASSERT_NO_FATAL_FAILURE(Prepare(row.before));
        const std::string address =
            row.address.rfind("TORVA_", 0) == 0 ? Env(row.address.c_str()) : row.address;
        // The camera was heard on this card: the list's selection says so.
        g_state.selectedInterface =
            row.card.empty() ? 0 : static_cast<int>(if_nametoindex(Env(row.card.c_str()).c_str()));
        if (!row.card.empty()) {
            ASSERT_NE(g_state.selectedInterface, 0) << row.card;
        }
        if (row.seen == Seen::UncheckedYes) Fake().boxAnswers = {MessageAnswer::Yes};
        if (row.seen == Seen::UncheckedNo) Fake().boxAnswers = {MessageAnswer::No};
        const double seconds = RunOk(address);
        RecordProperty("seconds", std::to_string(seconds));
        std::printf("%s: %s in %.2f s\n", row.name.c_str(), address.c_str(), seconds);
        EXPECT_LE(seconds, row.maxSeconds);
        // The probing window was up for the whole check.
        EXPECT_EQ(CountEvents("open probing"), 1);
        EXPECT_EQ(CountEvents("destroy probing"), 1);

        const bool goesOn = row.seen == Seen::GoesOn || row.seen == Seen::UncheckedYes;
        EXPECT_EQ(result_, goesOn ? 1 : 2);
        // OK went on: the camera's exchange waits for its discover on the window's road.
        EXPECT_EQ(SingleExchangeRunning(), goesOn);
        EXPECT_EQ(WindowRoad().HasExchange(g_state.selectedMac), goesOn);
        switch (row.seen) {
            case Seen::InUse:
                ASSERT_EQ(Fake().messages.size(), 1u);
                EXPECT_EQ(Fake().messages[0].text, WithAddress(IDS_ADDRESS_IN_USE, address));
                break;
            case Seen::GoesOn:
                EXPECT_TRUE(Fake().messages.empty()) << Fake().messages[0].text;
                break;
            case Seen::UncheckedYes:
            case Seen::UncheckedNo:
                ASSERT_EQ(Fake().messages.size(), 1u);
                EXPECT_EQ(Fake().messages[0].text, WithAddress(IDS_ADDRESS_UNCHECKED, address));
                EXPECT_EQ(Fake().messages[0].kind, MessageKind::WarningQuestion);
                break;
        }
        if (goesOn) {
            ForgetSingleExchange();
        }
    }

    int result_ = -1;
    bool removedCardAddress_ = false;
};

constexpr char kCamera[] = "TORVA_TOOL_IF";
constexpr char kNoArpCard[] = "TORVA_NOARP_IF";

// --- With the right to the raw socket: the echo, and an ARP probe from 0.0.0.0 ---

class WithRawRightTest : public AddressCheckTest, public ::testing::WithParamInterface<CheckRow> {
  protected:
    void SetUp() override {
        AddressCheckTest::SetUp();
        if (IsSkipped()) return;
        const SocketHandle raw = OpenRawIcmpSocket();
        if (raw == kNoSocket) GTEST_SKIP() << "run as root";
        CloseSocket(raw);
    }
};

TEST_P(WithRawRightTest, UserSeesWhatTheChecksFound) {
    Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WithRawRightTest,
    ::testing::Values(
        // Four answers and their pauses.
        CheckRow{"HostAnswersPing", "TORVA_HOST_ADDR", kCamera, Before::Nothing, Seen::InUse, 5.0},
        // Four silent attempts; the probe had been answered meanwhile.
        CheckRow{"HostAnswersOnlyArp", "TORVA_QUIET_HOST_ADDR", kCamera, Before::Nothing,
                 Seen::InUse, 4.6},
        // Four silent attempts; where the kernel's "host unreachable" for the queued packets
        // reaches the raw socket within the last attempt, its pause follows it.
        CheckRow{"Nobody", "TORVA_FREE_ADDR", kCamera, Before::Nothing, Seen::GoesOn, 5.2},
        // What the neighbour table remembers proves nothing about now.
        CheckRow{"HostGaveTheAddressUp", Subnet(60), kCamera, Before::HostGaveAddressUp,
                 Seen::GoesOn, 5.2},
        CheckRow{"StaleRowOfAnUnusedAddress", Subnet(61), kCamera, Before::StaleRow, Seen::GoesOn,
                 5.2},
        CheckRow{"ReachableRowOfAnUnusedAddress", Subnet(62), kCamera, Before::ReachableRow,
                 Seen::GoesOn, 5.2},
        // A direct cable: no echo leaves by the camera's card, the probe asks its segment.
        CheckRow{"CameraCardWithoutAddressHolderFound", "TORVA_QUIET_HOST_ADDR", kCamera,
                 Before::CameraCardWithoutAddress, Seen::InUse, 1.0},
        CheckRow{"CameraCardWithoutAddressNobody", "TORVA_FREE_ADDR", kCamera,
                 Before::CameraCardWithoutAddress, Seen::GoesOn, 3.6},
        // No route, and no card known to ask: the user decides.
        CheckRow{"UnreachableAnsweredYes", kUnreachableAddress, "", Before::Nothing,
                 Seen::UncheckedYes, 1.0},
        CheckRow{"UnreachableAnsweredNo", kUnreachableAddress, "", Before::Nothing,
                 Seen::UncheckedNo, 1.0}),
    [](const auto& info) { return info.param.name; });

// --- Without cap_net_raw (setpriv), with the ICMP datagram socket allowed or not ---

class WithoutRawRightTest : public AddressCheckTest {
  protected:
    void SetUp() override {
        AddressCheckTest::SetUp();
        if (IsSkipped()) return;
        const SocketHandle raw = OpenRawIcmpSocket();
        if (raw != kNoSocket) {
            CloseSocket(raw);
            GTEST_SKIP() << "run under setpriv --bounding-set=-net_raw";
        }
        saved_ = ReadFile(kPingGroupRange);
        ASSERT_FALSE(saved_.empty());
    }
    void TearDown() override {
        if (!saved_.empty()) WriteFile(kPingGroupRange, saved_);
        AddressCheckTest::TearDown();
    }
    // Opens the datagram socket to every group, or closes it to all ("1 0", a fresh
    // namespace's value); checks that the echo service follows.
    void SetPingGroupRange(bool open) {
        ASSERT_TRUE(WriteFile(kPingGroupRange, open ? "0 2147483647" : "1 0"));
        const EchoService service = OpenEchoService(0x1234);
        EXPECT_EQ(service != kNoEchoService, open);
        CloseEchoService(service);
    }
    std::string saved_;
};

class PingSocketAllowedTest : public WithoutRawRightTest,
                              public ::testing::WithParamInterface<CheckRow> {};
class PingSocketRefusedTest : public WithoutRawRightTest,
                              public ::testing::WithParamInterface<CheckRow> {};

TEST_P(PingSocketAllowedTest, EchoAndTheSystemsResolution) {
    SetPingGroupRange(true);
    Check(GetParam());
}

TEST_P(PingSocketRefusedTest, TheSystemsResolutionAlone) {
    SetPingGroupRange(false);
    Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PingSocketAllowedTest,
    ::testing::Values(
        CheckRow{"HostAnswersPing", "TORVA_HOST_ADDR", kCamera, Before::Nothing, Seen::InUse, 5.0},
        CheckRow{"HostAnswersOnlyArp", Subnet(42), kCamera, Before::FreshQuietAddress, Seen::InUse,
                 4.6},
        CheckRow{"Nobody", "TORVA_FREE_ADDR", kCamera, Before::Nothing, Seen::GoesOn, 4.6},
        // The rows from before are not asked again; the echo finds nobody.
        CheckRow{"HostGaveTheAddressUp", Subnet(60), kCamera, Before::HostGaveAddressUp,
                 Seen::GoesOn, 4.6},
        CheckRow{"StaleRowOfAnUnusedAddress", Subnet(61), kCamera, Before::StaleRow, Seen::GoesOn,
                 4.6},
        CheckRow{"ReachableRowOfAnUnusedAddress", Subnet(62), kCamera, Before::ReachableRow,
                 Seen::GoesOn, 4.6},
        // The echo would leave by the office card and says nothing of the camera's segment;
        // without the raw right nothing else reaches it.
        CheckRow{"CameraCardWithoutAddress", "TORVA_HOST_ADDR", kCamera,
                 Before::CameraCardWithoutAddress, Seen::UncheckedYes, 1.0},
        CheckRow{"EchoOnlyByTheOfficeCard", kOfficeRoutedAddress, kCamera, Before::Nothing,
                 Seen::UncheckedYes, 1.0}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Rows, PingSocketRefusedTest,
    ::testing::Values(
        // The link answers at once, for addresses the PC never spoke to.
        CheckRow{"HostAnswersOnlyArp", Subnet(41), kCamera, Before::FreshQuietAddress, Seen::InUse,
                 1.0},
        CheckRow{"HostAnswersPing", Subnet(31), kCamera, Before::FreshPingAddress, Seen::InUse,
                 1.0},
        // The kernel holds the answer of a moment ago and does not ask again: not checked.
        CheckRow{"HostSpokenToBefore", "TORVA_QUIET_HOST_ADDR", kCamera, Before::SpokenToBefore,
                 Seen::UncheckedYes, 3.6},
        // The link's three seconds pass without an answer.
        CheckRow{"Nobody", "TORVA_FREE_ADDR", kCamera, Before::Nothing, Seen::GoesOn, 3.6},
        // A link without ARP is never asked, though the peer holds the address.
        CheckRow{"LinkWithoutArp", "TORVA_NOARP_PEER_ADDR", kNoArpCard, Before::Nothing,
                 Seen::UncheckedYes, 1.0},
        // No mechanism left: the user decides.
        CheckRow{"OfficeRoutedAnsweredYes", kOfficeRoutedAddress, kCamera, Before::Nothing,
                 Seen::UncheckedYes, 1.0},
        CheckRow{"OfficeRoutedAnsweredNo", kOfficeRoutedAddress, kCamera, Before::Nothing,
                 Seen::UncheckedNo, 1.0}),
    [](const auto& info) { return info.param.name; });

// Two echo services of this process open at once, both asked for the probe's identifier: each
// hears only the replies to its own requests. (The kernel lets two ICMP datagram sockets hold
// one identifier and gives a reply to one of them only.)
class PingSocketServicesTest : public WithoutRawRightTest {};

TEST_F(PingSocketServicesTest, TwoServicesOpenedTogetherHearOnlyTheirOwnReplies) {
    SetPingGroupRange(true);
    std::uint8_t host[4] = {};
    std::uint8_t unused[4] = {};
    ASSERT_TRUE(ParseAddress(Env("TORVA_HOST_ADDR").c_str(), host));
    ASSERT_TRUE(ParseAddress(Env("TORVA_FREE_ADDR").c_str(), unused));
    std::uint8_t request[kEchoRequestSize] = {};
    FillEchoRequest(request, sizeof request);
    const EchoService first = OpenEchoService(0x1234);
    const EchoService second = OpenEchoService(0x1234);
    ASSERT_NE(first, kNoEchoService);
    ASSERT_NE(second, kNoEchoService);
    // Each way round: the one asking the host hears it, the other hears nothing of it.
    EXPECT_EQ(ExchangeEcho(first, request, sizeof request, host, 1000), EchoOutcome::Reply);
    EXPECT_NE(ExchangeEcho(second, request, sizeof request, unused, 1000), EchoOutcome::Reply);
    EXPECT_EQ(ExchangeEcho(second, request, sizeof request, host, 1000), EchoOutcome::Reply);
    EXPECT_NE(ExchangeEcho(first, request, sizeof request, unused, 1000), EchoOutcome::Reply);
    CloseEchoService(first);
    CloseEchoService(second);
}

// --- Checks side by side: a batch starts the checks of all its cameras at once ---

// Fourteen checks on the camera's link started together: four addresses held by the host that
// answers ping, three by the quiet host (ARP only), seven free. Every raw socket hears the
// replies of all of them, with the one identifier of this process. Each verdict must be its own
// address's, and the set must end in about one check's time.
class SideBySideTest : public AddressCheckTest {
  protected:
    struct Expected {
        int last;  // 192.168.77.<last>
        AddressUse use;
    };
    void SetUp() override {
        AddressCheckTest::SetUp();
        if (IsSkipped()) return;
        for (int last : kPinged) Hold(Env("TORVA_NS_HOST"), last);
        for (int last : kQuiet) Hold(Env("TORVA_NS_QUIET_HOST"), last);
    }
    void TearDown() override {
        for (const auto& [ns, last] : held_)
            Shell("ip -n " + ns + " addr del " + Subnet(last) + "/24 dev eth0");
        AddressCheckTest::TearDown();
    }
    void Hold(const std::string& ns, int last) {
        ASSERT_TRUE(Shell("ip -n " + ns + " addr replace " + Subnet(last) + "/24 dev eth0"));
        held_.emplace_back(ns, last);
    }

    void RunSideBySide() {
        std::vector<Expected> expected;
        for (int last : kPinged) expected.push_back({last, AddressUse::InUse});
        for (int last : kQuiet) expected.push_back({last, AddressUse::InUse});
        for (int last = 150; last < 157; ++last) expected.push_back({last, AddressUse::Free});
        const int card = static_cast<int>(if_nametoindex(Env(kCamera).c_str()));
        ASSERT_NE(card, 0);

        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<AddressCheckRun>> runs;
        for (const Expected& e : expected)
            runs.push_back(std::make_unique<AddressCheckRun>(Subnet(e.last).c_str(), card));
        // One more, dropped at once: its end is not waited for, and its answer is lost.
        auto dropped = std::make_unique<AddressCheckRun>(Subnet(157).c_str(), card);
        const auto droppedStart = std::chrono::steady_clock::now();
        dropped.reset();
        const double dropSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - droppedStart).count();
        const double startSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Started, not run: the loop's thread would be answering the window by now.
        EXPECT_LT(startSeconds, 0.5);
        EXPECT_LT(dropSeconds, 0.05);
        std::size_t doneAtStart = 0;
        for (const auto& run : runs) doneAtStart += run->Done() ? 1 : 0;
        EXPECT_EQ(doneAtStart, 0u) << "no check of a link can be over at once";

        // Asked as the loop asks: now and then, never waiting; bounded by 15 s.
        std::vector<double> doneAfter(runs.size(), -1);
        for (int poll = 0; poll < 750; ++poll) {
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            bool all = true;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (doneAfter[i] < 0 && runs[i]->Done()) doneAfter[i] = now;
                all = all && doneAfter[i] >= 0;
            }
            if (all) break;
            std::this_thread::sleep_for(20ms);
        }
        double longest = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::string address = Subnet(expected[i].last);
            ASSERT_GE(doneAfter[i], 0) << address << " never ended";
            longest = std::max(longest, doneAfter[i]);
            std::printf("%s: %s after %.2f s\n", address.c_str(),
                        runs[i]->Result() == AddressUse::InUse  ? "in use"
                        : runs[i]->Result() == AddressUse::Free ? "free"
                                                                : "unchecked",
                        doneAfter[i]);
            EXPECT_EQ(runs[i]->Result(), expected[i].use) << address;
        }
        std::printf("%zu checks side by side in %.2f s\n", runs.size(), longest);
        RecordProperty("seconds", std::to_string(longest));
        // One check takes up to 5.2 s on this link (the rows above); fourteen in a row, 60 s.
        EXPECT_LE(longest, 6.5);
    }

    static constexpr int kPinged[] = {130, 131, 132, 133};
    static constexpr int kQuiet[] = {140, 141, 142};
    std::vector<std::pair<std::string, int>> held_;
};

// With the raw right: the raw ICMP socket and an ARP probe from 0.0.0.0 for every check.
class SideBySideWithRawRightTest : public SideBySideTest {
  protected:
    void SetUp() override {
        SideBySideTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const SocketHandle raw = OpenRawIcmpSocket();
        if (raw == kNoSocket) GTEST_SKIP() << "run as root";
        CloseSocket(raw);
    }
};

TEST_F(SideBySideWithRawRightTest, EachCheckHearsOnlyItsOwnAddress) {
    RunSideBySide();
}

// Without it: an ICMP datagram socket per check, and the neighbour table.
class SideBySidePingSocketTest : public SideBySideTest {
  protected:
    void SetUp() override {
        SideBySideTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const SocketHandle raw = OpenRawIcmpSocket();
        if (raw != kNoSocket) {
            CloseSocket(raw);
            GTEST_SKIP() << "run under setpriv --bounding-set=-net_raw";
        }
        saved_ = ReadFile(kPingGroupRange);
        ASSERT_FALSE(saved_.empty());
        ASSERT_TRUE(WriteFile(kPingGroupRange, "0 2147483647"));
    }
    void TearDown() override {
        if (!saved_.empty()) WriteFile(kPingGroupRange, saved_);
        SideBySideTest::TearDown();
    }
    std::string saved_;
};

TEST_F(SideBySidePingSocketTest, EachCheckHearsOnlyItsOwnAddress) {
    RunSideBySide();
}

}  // namespace
