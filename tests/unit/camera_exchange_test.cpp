// One camera's exchange as an object on a clock of the test's own: datagrams, moments and Stop
// in, what the road is to do and the next moment out. No socket, no sleep, no fake platform.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/camera_exchange.h"
#include "protocol/provisioning_state.h"
#include "protocol/replies.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"

namespace {

using Address = std::array<std::uint8_t, 4>;

constexpr Address kThisPc = {192, 168, 77, 10};
constexpr Address kAnotherOfThisPc = {10, 1, 0, 10};
constexpr Address kRival = {192, 168, 77, 1};
constexpr char kHostName[] = "torva-tool";
constexpr char kTargetMac[] = "00-0A-1B-2D-3E-4F";  // DeviceRequest's default MAC

bool IsOwnAddress(const std::uint8_t address[4]) {
    return std::memcmp(address, kAnotherOfThisPc.data(), 4) == 0;
}

ExchangeOrder OrderFor(const char* mac) {
    return ExchangeOrder{mac, "192.168.77.50", "admin", "secret", "255.255.255.0", ""};
}

DeviceRequest Discover() {
    return DeviceRequest{};
}

DeviceRequest Request(std::optional<Address> server, std::uint8_t verdict = 1) {
    DeviceRequest request;
    request.type = DHCP_REQUEST;
    request.serverId = server;
    request.verdict = verdict;
    request.requested = Address{192, 168, 77, 50};
    return request;
}

DeviceRequest WithXid(DeviceRequest request, std::uint8_t last) {
    request.xid[3] = last;
    return request;
}

DeviceRequest FromCamera(DeviceRequest request, std::uint8_t lastMacByte) {
    request.mac[5] = lastMacByte;
    return request;
}

enum class Input { datagram, time, stop };

struct Event {
    ExchangeClock at;
    Input input;
    DeviceRequest datagram = {};
    // What the road is told to do, in words: "label 1000", "offer", "ack", "hold", an ending
    // ("acknowledged", "refused", "timed out", "other server", "stopped"), joined by ", ";
    // "-" for nothing.
    const char* expected = "-";
};

const char* EndingWord(ExchangeEnding ending) {
    switch (ending) {
        case ExchangeEnding::none:
            return "";
        case ExchangeEnding::acknowledged:
            return "acknowledged";
        case ExchangeEnding::refused:
            return "refused";
        case ExchangeEnding::timedOut:
            return "timed out";
        case ExchangeEnding::otherServer:
            return "other server";
        case ExchangeEnding::stopped:
            return "stopped";
    }
    return "?";
}

// What a road does with one step: shows, builds and sends, and reports, in words. The replies
// built go to `sent`.
std::string CarryOut(CameraExchange& exchange, const ExchangeStep& step,
                     std::vector<BootpMessage>* sent = nullptr) {
    std::vector<std::string> words;
    if (step.label != 0) words.push_back("label " + std::to_string(step.label));
    if (step.holdArrival) words.push_back("hold");
    if (step.action != ExchangeAction::none) {
        const bool ack = step.action == ExchangeAction::sendAck;
        words.push_back(ack ? "ack" : "offer");
        BootpMessage reply{};
        exchange.BuildReplyTo(*step.request, ack ? DHCP_ACK : DHCP_OFFER, kHostName, kThisPc.data(),
                              reply);
        if (sent) sent->push_back(reply);
        if (ack) words.push_back(EndingWord(exchange.Ending()));
    }
    if (step.ending != ExchangeEnding::none) words.push_back(EndingWord(step.ending));
    if (words.empty()) return "-";
    std::string text = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) text += ", " + words[i];
    return text;
}

std::string Feed(CameraExchange& exchange, const Event& event,
                 std::vector<BootpMessage>* sent = nullptr) {
    switch (event.input) {
        case Input::datagram:
            return CarryOut(
                exchange,
                exchange.HandleDatagram(BuildDeviceRequest(event.datagram), event.at, IsOwnAddress),
                sent);
        case Input::time:
            return CarryOut(exchange, exchange.HandleTime(event.at), sent);
        case Input::stop:
            return CarryOut(exchange, exchange.HandleStop(), sent);
    }
    return "?";
}

struct StoryRow {
    const char* name;
    ExchangePolicy policy;
    std::vector<Event> events;
    ExchangeEnding ending;
    ExchangeClock nextWakeAtEnd;
};

class ExchangeStoryTest : public ::testing::TestWithParam<StoryRow> {};

// The order is taken at 0; the events follow on the clock.
TEST_P(ExchangeStoryTest, EachInputGivesItsStep) {
    const StoryRow& row = GetParam();
    CameraExchange exchange(OrderFor(kTargetMac), 0, row.policy);
    EXPECT_EQ(exchange.Phase(), ExchangePhase::awaitingDiscover);
    EXPECT_EQ(exchange.NextWake(), REPLY_TIMER_MS);
    for (const Event& event : row.events)
        EXPECT_EQ(Feed(exchange, event), event.expected) << "at " << event.at;
    EXPECT_EQ(exchange.Ending(), row.ending);
    EXPECT_EQ(exchange.NextWake(), row.nextWakeAtEnd);
}

constexpr ExchangePolicy kWindow{false};
constexpr ExchangePolicy kBatch{true};

INSTANTIATE_TEST_SUITE_P(
    Stories, ExchangeStoryTest,
    ::testing::Values(
        StoryRow{"RequestDuringThePausesIsAnsweredWhenTheyEnd",
                 kWindow,
                 {{1000, Input::datagram, Discover(), "label 1000, offer"},
                  {1500, Input::datagram, Request(kThisPc), "hold"},
                  {3999, Input::time, {}, "-"},
                  {4000, Input::time, {}, "label 1001"},
                  {13999, Input::time, {}, "-"},
                  {14000, Input::time, {}, "ack, acknowledged"}},
                 ExchangeEnding::acknowledged,
                 kNeverWake},
        StoryRow{"RequestAfterThePausesIsAnsweredAtOnce",
                 kWindow,
                 {{1000, Input::datagram, Discover(), "label 1000, offer"},
                  {4000, Input::time, {}, "label 1001"},
                  {14000, Input::time, {}, "-"},
                  {20000, Input::datagram, Request(kThisPc), "ack, acknowledged"}},
                 ExchangeEnding::acknowledged,
                 kNeverWake},
        StoryRow{"NoDiscoverTimesOutAtTheReplyTime",
                 kWindow,
                 {{59999, Input::time, {}, "-"}, {60000, Input::time, {}, "timed out"}},
                 ExchangeEnding::timedOut,
                 kNeverWake},
        StoryRow{"OfferedButNeverAskedTimesOut",
                 kWindow,
                 {{1000, Input::datagram, Discover(), "label 1000, offer"},
                  {4000, Input::time, {}, "label 1001"},
                  {14000, Input::time, {}, "-"},
                  {60000, Input::time, {}, "timed out"}},
                 ExchangeEnding::timedOut,
                 kNeverWake},
        // The reply time runs out within the pauses: the request that came in time is still
        // answered when they end, and without one the pauses end in the time-out.
        StoryRow{"HeldRequestIsAnsweredThoughTheReplyTimeRanOutInThePause",
                 kWindow,
                 {{50000, Input::datagram, Discover(), "label 1000, offer"},
                  {51000, Input::datagram, Request(kThisPc), "hold"},
                  {53000, Input::time, {}, "label 1001"},
                  {63000, Input::time, {}, "ack, acknowledged"}},
                 ExchangeEnding::acknowledged,
                 kNeverWake},
        StoryRow{"ReplyTimeRanOutInThePauseWithoutRequest",
                 kWindow,
                 {{55000, Input::datagram, Discover(), "label 1000, offer"},
                  {58000, Input::time, {}, "label 1001"},
                  {68000, Input::time, {}, "timed out"}},
                 ExchangeEnding::timedOut,
                 kNeverWake},
        StoryRow{"WrongCredentialsHeldAreRefusedWhenThePausesEnd",
                 kWindow,
                 {{1000, Input::datagram, Discover(), "label 1000, offer"},
                  {2000, Input::datagram, Request(kThisPc, 0), "hold"},
                  {4000, Input::time, {}, "label 1001"},
                  {14000, Input::time, {}, "refused"}},
                 ExchangeEnding::refused,
                 kNeverWake},
        StoryRow{"RepeatsAndOtherCamerasChangeNothing",
                 kWindow,
                 {{500, Input::datagram, Request(kThisPc), "-"},
                  {600, Input::datagram, FromCamera(Discover(), 0x50), "-"},
                  {1000, Input::datagram, Discover(), "label 1000, offer"},
                  {1100, Input::datagram, Discover(), "-"},
                  {1200, Input::datagram, FromCamera(Request(kThisPc), 0x50), "-"},
                  {1300, Input::datagram, Request(kThisPc), "hold"},
                  {1400, Input::datagram, Request(kThisPc), "-"}},
                 ExchangeEnding::none,
                 4000},
        StoryRow{"StopBeforeTheOfferEndsAtOnce",
                 kBatch,
                 {{1000, Input::stop, {}, "stopped"}, {2000, Input::datagram, Discover(), "-"}},
                 ExchangeEnding::stopped,
                 kNeverWake},
        StoryRow{"StopAfterTheOfferLetsTheCameraFinish",
                 kBatch,
                 {{1000, Input::datagram, Discover(), "label 1000, offer"},
                  {2000, Input::stop, {}, "-"},
                  {3000, Input::datagram, Request(kThisPc), "hold"},
                  {4000, Input::time, {}, "label 1001"},
                  {14000, Input::time, {}, "ack, acknowledged"}},
                 ExchangeEnding::acknowledged,
                 kNeverWake},
        StoryRow{"OtherServerEndsTheBatchsCameraAtOnce",
                 kBatch,
                 {{1000, Input::datagram, Request(kRival), "other server"}},
                 ExchangeEnding::otherServer,
                 kNeverWake},
        StoryRow{"OtherServerInThePauseEndsTheBatchsCameraWhenTheyEnd",
                 kBatch,
                 {{1000, Input::datagram, Discover(), "label 1000, offer"},
                  {2000, Input::datagram, Request(kRival), "-"},
                  {3000, Input::datagram, Request(kThisPc), "hold"},
                  {4000, Input::time, {}, "label 1001"},
                  {14000, Input::time, {}, "other server"}},
                 ExchangeEnding::otherServer,
                 kNeverWake},
        StoryRow{"RequestHeldBeforeAnOtherServerIsAnswered",
                 kBatch,
                 {{1000, Input::datagram, Discover(), "label 1000, offer"},
                  {2000, Input::datagram, Request(kThisPc), "hold"},
                  {3000, Input::datagram, Request(kRival), "-"},
                  {4000, Input::time, {}, "label 1001"},
                  {14000, Input::time, {}, "ack, acknowledged"}},
                 ExchangeEnding::acknowledged,
                 kNeverWake},
        StoryRow{
            "OtherServerWaitsForTheWindowsTimeOut",
            kWindow,
            {{1000, Input::datagram, Request(kRival), "-"}, {60000, Input::time, {}, "timed out"}},
            ExchangeEnding::timedOut,
            kNeverWake},
        StoryRow{"AnotherAddressOfThisPcIsNoOtherServer",
                 kBatch,
                 {{1000, Input::datagram, Request(kAnotherOfThisPc), "-"},
                  {1500, Input::datagram, Request(std::nullopt), "-"}},
                 ExchangeEnding::none,
                 REPLY_TIMER_MS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraExchangeTest, TimeOutNamesTheOtherServerTheCameraTurnedTo) {
    CameraExchange exchange(OrderFor(kTargetMac), 0, kWindow);
    exchange.HandleDatagram(BuildDeviceRequest(Request(kRival)), 1000, IsOwnAddress);
    const ExchangeStep step = exchange.HandleTime(60000);
    ASSERT_EQ(step.ending, ExchangeEnding::timedOut);
    EXPECT_EQ(Address(std::to_array(step.otherServer)), kRival);
}

TEST(CameraExchangeTest, RefusalCarriesTheVerdictsMessage) {
    struct Row {
        std::uint8_t verdict;
        int message;
        bool warning;
    };
    for (const Row row : {Row{0, IDS_WRONG_CREDENTIALS, true}, Row{2, IDS_INVALID_REPLY, false}}) {
        CameraExchange exchange(OrderFor(kTargetMac), 0);
        Feed(exchange, {1000, Input::datagram, Discover()});
        Feed(exchange, {4000, Input::time});
        Feed(exchange, {14000, Input::time});
        const ExchangeStep step = exchange.HandleDatagram(
            BuildDeviceRequest(Request(kThisPc, row.verdict)), 15000, IsOwnAddress);
        EXPECT_EQ(step.ending, ExchangeEnding::refused);
        EXPECT_EQ(step.verdict.refusalMessage, row.message);
        EXPECT_EQ(step.verdict.refusalIsWarning, row.warning);
    }
}

// The camera gets the bytes it has always got: the replies are those the provisioning state's
// order builds, and the acknowledgement answers the first request held, not a later repeat.
TEST(CameraExchangeTest, RepliesAreTheBytesOfTheSameOrder) {
    CameraExchange exchange(OrderFor(kTargetMac), 0);
    std::vector<BootpMessage> sent;
    const BootpMessage discover = BuildDeviceRequest(Discover());
    const BootpMessage first = BuildDeviceRequest(WithXid(Request(kThisPc), 0x01));
    CarryOut(exchange, exchange.HandleDatagram(discover, 1000, IsOwnAddress), &sent);
    CarryOut(exchange, exchange.HandleDatagram(first, 2000, IsOwnAddress), &sent);
    CarryOut(exchange,
             exchange.HandleDatagram(BuildDeviceRequest(WithXid(Request(kThisPc), 0x02)), 3000,
                                     IsOwnAddress),
             &sent);
    CarryOut(exchange, exchange.HandleTime(4000), &sent);
    CarryOut(exchange, exchange.HandleTime(14000), &sent);
    ASSERT_EQ(sent.size(), 2u);

    ProvisioningState state{};
    const ExchangeOrder order = OrderFor(kTargetMac);
    TakeOrder(state, ProvisioningOrder{order.mac, order.newIp, order.userName, order.password,
                                       order.subnetMask, order.router});
    BootpMessage offer{};
    BootpMessage ack{};
    BuildReply(discover, DHCP_OFFER, ReplyInputsFrom(state, kHostName, kThisPc.data()), offer);
    BuildReply(first, DHCP_ACK, ReplyInputsFrom(state, kHostName, kThisPc.data()), ack);
    EXPECT_EQ(MessageBytes(sent[0]), MessageBytes(offer));
    EXPECT_EQ(MessageBytes(sent[1]), MessageBytes(ack));
    EXPECT_EQ(sent[1].xid[3], 0x01);
    ClearProvisioningState(state);
}

// Every ending takes the password and the credential token out of memory; before it they are
// there for the replies.
TEST(CameraExchangeTest, EveryEndingWipesThePasswordAndTheToken) {
    struct Row {
        const char* name;
        std::vector<Event> events;
        ExchangeEnding ending;
    };
    const std::vector<Row> rows = {
        {"acknowledged",
         {{1000, Input::datagram, Discover()},
          {4000, Input::time},
          {14000, Input::time},
          {15000, Input::datagram, Request(kThisPc)}},
         ExchangeEnding::acknowledged},
        {"refused",
         {{1000, Input::datagram, Discover()},
          {4000, Input::time},
          {14000, Input::time},
          {15000, Input::datagram, Request(kThisPc, 0)}},
         ExchangeEnding::refused},
        {"timed out after the offer",
         {{1000, Input::datagram, Discover()},
          {4000, Input::time},
          {14000, Input::time},
          {60000, Input::time}},
         ExchangeEnding::timedOut},
        {"timed out before", {{60000, Input::time}}, ExchangeEnding::timedOut},
        {"other server", {{1000, Input::datagram, Request(kRival)}}, ExchangeEnding::otherServer},
        {"stopped", {{1000, Input::stop}}, ExchangeEnding::stopped},
    };
    for (const Row& row : rows) {
        CameraExchange exchange(OrderFor(kTargetMac), 0, kBatch);
        ASSERT_STREQ(exchange.PasswordForTest(), "secret") << row.name;
        ASSERT_STRNE(exchange.TokenForTest(), "") << row.name;
        for (const Event& event : row.events) Feed(exchange, event);
        EXPECT_EQ(exchange.Ending(), row.ending) << row.name;
        EXPECT_EQ(exchange.Phase(), ExchangePhase::done) << row.name;
        EXPECT_STREQ(exchange.PasswordForTest(), "") << row.name;
        EXPECT_STREQ(exchange.TokenForTest(), "") << row.name;
        EXPECT_STREQ(exchange.NewIp(), "192.168.77.50") << row.name;
    }
}

// Several cameras side by side, as a road serves them: each datagram to the exchange of its
// MAC, each exchange woken at its own moment. A silent camera ends alone, at its own reply time
// from its own start; the others are answered 13 s after their offers.
TEST(CameraExchangeTest, CamerasSideBySideEachKeepTheirOwnMoments) {
    const char* macs[] = {"00-0A-1B-2D-3E-4F", "00-0A-1B-2D-3E-50", "00-0A-1B-2D-3E-51"};
    const ExchangeClock starts[] = {0, 200, 400};
    std::vector<std::unique_ptr<CameraExchange>> exchanges;
    for (int i = 0; i < 3; ++i)
        exchanges.push_back(std::make_unique<CameraExchange>(OrderFor(macs[i]), starts[i], kBatch));

    // Camera 0x50 stays silent; 0x4F and 0x51 ask at once, and their requests come in the
    // pauses, interleaved.
    struct Datagram {
        ExchangeClock at;
        DeviceRequest request;
    };
    const std::vector<Datagram> wire = {
        {1000, Discover()},
        {1100, FromCamera(Discover(), 0x51)},
        {2000, FromCamera(Request(kThisPc), 0x51)},
        {2500, Request(kThisPc)},
    };
    std::vector<std::string> journal;
    std::size_t next = 0;
    ExchangeClock now = 0;
    for (int guard = 0; guard < 100; ++guard) {
        // The road's loop: the earliest of the next datagram and the exchanges' moments.
        ExchangeClock wake = kNeverWake;
        for (const auto& exchange : exchanges) wake = std::min(wake, exchange->NextWake());
        if (next < wire.size() && wire[next].at < wake) {
            now = wire[next].at;
            const BootpMessage message = BuildDeviceRequest(wire[next].request);
            ++next;
            for (const auto& exchange : exchanges) {
                const std::string done =
                    CarryOut(*exchange, exchange->HandleDatagram(message, now, IsOwnAddress));
                if (done != "-")
                    journal.push_back(std::to_string(now) + " " + exchange->Mac() + " " + done);
            }
            continue;
        }
        if (wake == kNeverWake) break;
        now = wake;
        for (const auto& exchange : exchanges) {
            if (exchange->NextWake() > now) continue;
            const std::string done = CarryOut(*exchange, exchange->HandleTime(now));
            if (done != "-")
                journal.push_back(std::to_string(now) + " " + exchange->Mac() + " " + done);
        }
    }
    const std::vector<std::string> expected = {
        "1000 00-0A-1B-2D-3E-4F label 1000, offer",
        "1100 00-0A-1B-2D-3E-51 label 1000, offer",
        "2000 00-0A-1B-2D-3E-51 hold",
        "2500 00-0A-1B-2D-3E-4F hold",
        "4000 00-0A-1B-2D-3E-4F label 1001",
        "4100 00-0A-1B-2D-3E-51 label 1001",
        "14000 00-0A-1B-2D-3E-4F ack, acknowledged",
        "14100 00-0A-1B-2D-3E-51 ack, acknowledged",
        "60200 00-0A-1B-2D-3E-50 timed out",
    };
    EXPECT_EQ(journal, expected);
}

}  // namespace
