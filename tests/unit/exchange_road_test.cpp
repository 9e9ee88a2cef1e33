// The one road on the fake clock, with a road of its own and a recording user: several cameras
// interleaved, the next wake, a reply that cannot go out, and every ending.

#include "app/exchange_road.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "protocol/device_tag.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/road_clock.h"

namespace {

using Mac = std::array<std::uint8_t, 6>;
using Bytes = std::vector<std::uint8_t>;

// The last byte is the number plus one, so camera 0 is 02-4C-58-00-01-01. The cameras differ in
// that byte alone, which makes a match on less than the whole address show up as mixed replies.
Mac CameraMac(int n) {
    return {0x02, 0x4C, 0x58, 0x00, 0x01, static_cast<std::uint8_t>(n + 1)};
}

// Byte 28 is where the client hardware address starts in the fixed BOOTP header. The message is
// zeroed and gets just this address and its length of 6. The reply must hold at least 34 bytes.
std::string MacText(const Bytes& reply) {
    BootpMessage message{};
    message.hlen = 6;
    std::memcpy(message.chaddr.data(), &reply[28], 6);
    char text[kTextSize];
    ::MacText(message, text);
    return text;
}

// Puts the address where a reply carries it, in 44 bytes: 28 before the field and its full 16.
// Going through MacText spells it as for a real reply, so RepliesTo can compare the two as text.
std::string MacOf(int n) {
    Bytes bytes(44, 0);
    const Mac mac = CameraMac(n);
    std::memcpy(&bytes[28], mac.data(), 6);
    return MacText(bytes);
}

std::string AddressIn(const Bytes& reply, std::size_t at) {
    char text[kTextSize];
    AddressText(&reply[at], text);
    return text;
}

// The data of option `code` in a reply.
std::string OptionText(const Bytes& reply, int code) {
    // The options start at 240, after 236 bytes of fixed header and the 4 of the cookie. Each step
    // passes code, length and data: an option at 240 with one data byte puts the next at 243. The
    // walk ends at code 255, and at + 1 is checked first so that the length byte can be read.
    for (std::size_t at = 240; at + 1 < reply.size() && reply[at] != 255; at += 2u + reply[at + 1])
        if (reply[at] == code)
            return std::string(reinterpret_cast<const char*>(&reply[at + 2]), reply[at + 1]);
    return {};
}

class RecordingUser final : public ExchangeUser {
  public:
    void Label(const std::string& mac, int labelId) override { labels.emplace_back(mac, labelId); }
    void Ended(const ExchangeOutcome& outcome) override { endings.push_back(outcome); }

    std::vector<std::pair<std::string, int>> labels;
    std::vector<ExchangeOutcome> endings;
};

// Owns its texts, so a temporary Order written in the call keeps them alive until Start has
// returned.
struct Order {
    std::string mac;
    std::string newIp;
    std::string userName;
    std::string password;
};

class ExchangeRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        road.events.heard = [this](const HeardDevice& device) { heard.emplace_back(device.mac); };
        road.events.wakeChanged = [this] { ++wakeChanges; };
        road.events.replyFailed = [this](const char* text) { failures.emplace_back(text); };
    }

    bool Start(const Order& order, RecordingUser& user, bool endWhenOtherServerNamed = false) {
        const ExchangeOrder o{order.mac.c_str(),      order.newIp.c_str(), order.userName.c_str(),
                              order.password.c_str(), "0.0.0.0",           "0.0.0.0"};
        return road.Start(o, ExchangePolicy{endWhenOtherServerNamed}, &user);
    }
    void Discover(int n) {
        DeviceRequest discover;
        discover.mac = CameraMac(n);
        road.Handle(BuildDeviceRequest(discover), SourceAt({0, 0, 0, 0}));
    }
    // By default the request accepts: verdict 1, with this PC as the server. Verdict 0 makes it a
    // refusal, and another server address makes it an answer to somebody else's offer.
    void Request(int n, std::uint8_t verdict = 1,
                 std::array<std::uint8_t, 4> server = {192, 168, 0, 10}) {
        DeviceRequest request;
        request.mac = CameraMac(n);
        request.type = DHCP_REQUEST;
        request.serverId = server;
        request.verdict = verdict;
        road.Handle(BuildDeviceRequest(request), SourceAt({0, 0, 0, 0}));
    }
    // The replies sent so far to camera `n`, in order.
    std::vector<Bytes> RepliesTo(int n) const {
        // No test here empties the fake's list of sent datagrams, so the count grows: 1 after the
        // offer, 2 after the acknowledgement. Cameras are told apart by the hardware address in
        // the reply.
        std::vector<Bytes> replies;
        for (const FakeSentDatagram& sent : Fake().sent)
            if (MacText(sent.bytes) == MacOf(n)) replies.push_back(sent.bytes);
        return replies;
    }

    ExchangeRoad road;
    std::vector<std::string> heard;
    std::vector<std::string> failures;
    int wakeChanges = 0;
};

// ---------------------------------------------------------------- cameras interleaved

struct InterleavedCase {
    const char* name;
    // The cameras are 0 to cameras - 1, and `discovers` must name each of them once: one left out
    // gets no reply, and one named twice would be listed in `heard`.
    int cameras;
    // The cameras in the order their DHCPDISCOVERs come, one a second.
    std::vector<int> discovers;
};

class InterleavedTest : public ExchangeRoadTest,
                        public ::testing::WithParamInterface<InterleavedCase> {};

TEST_P(InterleavedTest, EachCameraHasItsOwnOfferAckLabelsAndPauses) {
    const InterleavedCase& c = GetParam();
    // Sized once, before the first Start: the road is given the addresses of these elements, so
    // the vector must not grow afterwards.
    std::vector<RecordingUser> users(static_cast<std::size_t>(c.cameras));
    std::vector<Order> orders;
    for (int n = 0; n < c.cameras; ++n) {
        orders.push_back({MacOf(n), "10.0.0." + std::to_string(50 + n), "user" + std::to_string(n),
                          "secret" + std::to_string(n)});
        ASSERT_TRUE(Start(orders.back(), users[static_cast<std::size_t>(n)]));
    }
    // Each camera's DHCPDISCOVER a second after the last one's, its DHCPREQUEST at once after
    // the offer: held through its own pauses.
    std::vector<std::uint32_t> offeredAt(static_cast<std::size_t>(c.cameras), 0);
    for (int n : c.discovers) {
        // The second between the cameras sets their pauses apart: with three, the offers go out at
        // 1, 2 and 3 s and the acknowledgements fall due at 14, 15 and 16 s.
        ElapseOn(road, 1000);
        Discover(n);
        offeredAt[static_cast<std::size_t>(n)] = Fake().tick;
        ASSERT_EQ(RepliesTo(n).size(), 1u) << "offered at once";
        Request(n);
    }
    // The clock in steps of 100 ms: each acknowledgement at the step its pauses end.
    std::vector<std::uint32_t> ackedAt(static_cast<std::size_t>(c.cameras), 0);
    // 200 steps make 20 s, more than the 13 s the last camera still has to wait. A time of 0 marks
    // a camera not yet acknowledged, so the first step with two replies is the one kept.
    for (int step = 0; step < 200; ++step) {
        ElapseOn(road, 100);
        for (int n = 0; n < c.cameras; ++n)
            if (ackedAt[static_cast<std::size_t>(n)] == 0 && RepliesTo(n).size() == 2)
                ackedAt[static_cast<std::size_t>(n)] = Fake().tick;
    }
    for (int n = 0; n < c.cameras; ++n) {
        const std::size_t i = static_cast<std::size_t>(n);
        const std::vector<Bytes> replies = RepliesTo(n);
        ASSERT_EQ(replies.size(), 2u) << n;
        const std::string token =
            BuildCredentialToken(orders[i].userName.c_str(), orders[i].password.c_str());
        for (std::size_t r = 0; r < 2; ++r) {
            // Offset 242 holds the message type: 236 bytes of header, 4 of cookie, then the
            // option's code and length.
            EXPECT_EQ(replies[r][236 + 6], r == 0 ? DHCP_OFFER : DHCP_ACK) << n;
            EXPECT_EQ(AddressIn(replies[r], 16), orders[i].newIp) << n;
            EXPECT_EQ(OptionText(replies[r], DHCP_VENDER_SPEC), token) << n;
        }
        // Never earlier than 13 s after its offer, and not much later.
        EXPECT_GE(ackedAt[i] - offeredAt[i], kPauseAfterOfferMs + kPauseWhileVerifyingMs) << n;
        // The 100 ms of slack are one step of the loop above, the finest time it can see.
        EXPECT_LE(ackedAt[i] - offeredAt[i], kPauseAfterOfferMs + kPauseWhileVerifyingMs + 100)
            << n;
        // Its labels and its ending to its own user alone.
        const RecordingUser& user = users[i];
        EXPECT_EQ(user.labels,
                  (std::vector<std::pair<std::string, int>>{{orders[i].mac, IDS_SETTING_ADDRESS},
                                                            {orders[i].mac, IDS_VERIFYING}}))
            << n;
        ASSERT_EQ(user.endings.size(), 1u) << n;
        EXPECT_EQ(user.endings[0].mac, orders[i].mac);
        EXPECT_EQ(user.endings[0].ending, ExchangeEnding::acknowledged);
        EXPECT_TRUE(user.endings[0].offered);
    }
    EXPECT_TRUE(heard.empty()) << "the exchanges took every datagram of their cameras";
    EXPECT_EQ(road.NextWake(), kNeverWake);
}

// The cameras speak in another order than their orders were taken, so an offer matched by position
// instead of by address would go wrong.
INSTANTIATE_TEST_SUITE_P(Cameras, InterleavedTest,
                         ::testing::Values(InterleavedCase{"Two", 2, {1, 0}},
                                           InterleavedCase{"Three", 3, {2, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request that comes before the pauses end is answered only when they end; one after them at
// once.
TEST_F(ExchangeRoadTest, HeldRequestIsAnsweredOnlyWhenThePausesEnd) {
    RecordingUser user;
    ASSERT_TRUE(Start({MacOf(0), "10.0.0.50", "admin", "secret"}, user));
    Discover(0);
    ElapseOn(road, 12000);
    Request(0);
    // 12000 and 999 make 12999 of the 13000 ms of both pauses, and the 1 ms after it lands exactly
    // on their end. The times are written out here, so they must follow if the pauses change.
    ElapseOn(road, 999);
    EXPECT_EQ(RepliesTo(0).size(), 1u) << "12.999 s after the offer";
    ElapseOn(road, 1);
    EXPECT_EQ(RepliesTo(0).size(), 2u);
}

// ---------------------------------------------------------------- the next wake

TEST_F(ExchangeRoadTest, NextWakeIsTheEarliestDeadline) {
    // NextWake is a point on the road's clock, WaitBeforeWake a length of time from now; with no
    // exchange both give kNeverWake.
    EXPECT_EQ(road.NextWake(), kNeverWake);
    EXPECT_EQ(road.WaitBeforeWake(), kNeverWake);
    RecordingUser a;
    RecordingUser b;
    ASSERT_TRUE(Start({MacOf(0), "10.0.0.50", "admin", "secret"}, a));
    const ExchangeClock started = road.Now();
    EXPECT_EQ(road.NextWake(), started + REPLY_TIMER_MS);
    EXPECT_EQ(wakeChanges, 1);
    EXPECT_FALSE(Start({MacOf(0), "10.0.0.51", "admin", "secret"}, b)) << "one exchange a camera";
    ElapseOn(road, 5000);
    ASSERT_TRUE(Start({MacOf(1), "10.0.0.51", "admin", "secret"}, b));
    // a started 5000 ms before b, so its reply time has that much less to run and comes first.
    EXPECT_EQ(road.WaitBeforeWake(), REPLY_TIMER_MS - 5000);
    Discover(1);
    EXPECT_EQ(road.WaitBeforeWake(), kPauseAfterOfferMs);
    EXPECT_EQ(road.Offered(&b), 1);
    EXPECT_EQ(road.Offered(&a), 0);
    const int changes = wakeChanges;
    ElapseOn(road, kPauseAfterOfferMs);
    EXPECT_EQ(road.WaitBeforeWake(), kPauseWhileVerifyingMs);
    EXPECT_GT(wakeChanges, changes);
    // Another camera's datagram leaves the wakes as they are.
    Discover(7);
    EXPECT_EQ(road.WaitBeforeWake(), kPauseWhileVerifyingMs);
    EXPECT_EQ(heard, std::vector<std::string>{MacOf(7)});
    ElapseOn(road, kPauseWhileVerifyingMs);
    // b awaits its request until its own reply time; a's comes first.
    EXPECT_EQ(road.NextWake(), started + REPLY_TIMER_MS);
    road.Forget(&a);
    // b's reply time counts from its Start, 5000 ms after a's; the offer and the pauses have not
    // moved it.
    EXPECT_EQ(road.NextWake(), started + 5000 + REPLY_TIMER_MS);
}

// ---------------------------------------------------------------- a reply that cannot go out

TEST_F(ExchangeRoadTest, ReplyThatCannotGoOutClosesTheSocketAndForgetsEveryExchange) {
    SocketHandle unwatched = kNoSocket;
    road.events.unwatch = [&unwatched](SocketHandle socket) { unwatched = socket; };
    ASSERT_EQ(road.Open(nullptr).failure, ExchangeRoad::OpenFailure::none);
    const SocketHandle server = road.Socket();
    RecordingUser a;
    RecordingUser b;
    ASSERT_TRUE(Start({MacOf(0), "10.0.0.50", "admin", "secret"}, a));
    ASSERT_TRUE(Start({MacOf(1), "10.0.0.51", "admin", "secret"}, b));
    // b is already offered and in its pauses when a's offer fails, so the failure is seen to reach
    // an exchange that did not cause it.
    Discover(1);
    Fake().failSend = true;
    Discover(0);
    EXPECT_EQ(failures, std::vector<std::string>{"Calling &sendto() failed for reply.(Err=10051)"});
    EXPECT_EQ(road.Socket(), kNoSocket);
    EXPECT_EQ(unwatched, server);
    EXPECT_FALSE(Fake().openSockets.count(server));
    EXPECT_FALSE(road.HasExchange(MacOf(0).c_str()));
    EXPECT_FALSE(road.HasExchange(MacOf(1).c_str()));
    EXPECT_EQ(road.NextWake(), kNeverWake);
    // The users are told through the failure, not as endings of their own.
    EXPECT_TRUE(a.endings.empty());
    EXPECT_TRUE(b.endings.empty());
    // Nothing goes on: b's pauses end in nothing.
    Fake().failSend = false;
    // Sending works again and the time covers b's pauses and reply time, so anything left over
    // would show as a second reply. The one counted is the offer from before the failure.
    ElapseOn(road, REPLY_TIMER_MS);
    Request(1);
    EXPECT_EQ(RepliesTo(1).size(), 1u);
}

// ---------------------------------------------------------------- every ending

struct EndingCase {
    // One way for an exchange to end. `ending` is compared only when `told` is set; the two silent
    // rows carry none.
    const char* name;
    bool endWhenOtherServerNamed;
    // Drives the road from the exchange's start to its ending.
    void (*drive)(ExchangeRoadTest& test, ExchangeRoad& road, RecordingUser& user);
    ExchangeEnding ending;
    bool told;  // the user hears of it through Ended
};

// The using lines open the protected helpers to the drive functions, which get the base class and
// cast it back. The cast holds because drive is called from RoadEndingTest's own test.
class RoadEndingTest : public ExchangeRoadTest, public ::testing::WithParamInterface<EndingCase> {
  public:
    using ExchangeRoadTest::Discover;
    using ExchangeRoadTest::Request;
};

TEST_P(RoadEndingTest, NothingOfTheExchangeIsLeft) {
    const EndingCase& c = GetParam();
    RecordingUser user;
    ASSERT_TRUE(Start({MacOf(0), "10.0.0.50", "admin", "secret"}, user, c.endWhenOtherServerNamed));
    c.drive(*this, road, user);
    ASSERT_EQ(user.endings.size(), c.told ? 1u : 0u);
    if (c.told) {
        EXPECT_EQ(user.endings[0].ending, c.ending);
        EXPECT_EQ(user.endings[0].mac, MacOf(0));
        EXPECT_EQ(user.endings[0].newIp, "10.0.0.50");
    }
    EXPECT_FALSE(road.HasExchange(MacOf(0).c_str()));
    EXPECT_EQ(road.Running(&user), 0);
    EXPECT_EQ(road.NextWake(), kNeverWake);
    // The camera's next DHCPDISCOVER is only listed: nothing of the order answers it.
    const std::size_t sent = Fake().sent.size();
    Discover(0);
    EXPECT_EQ(Fake().sent.size(), sent);
    EXPECT_EQ(heard.back(), MacOf(0));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RoadEndingTest,
    ::testing::Values(EndingCase{"Acknowledged", false,
                                 [](ExchangeRoadTest& t, ExchangeRoad& road, RecordingUser&) {
                                     static_cast<RoadEndingTest&>(t).Discover(0);
                                     // Comes during the pauses and is held; the acknowledgement
                                     // and the ending follow when the clock reaches their end.
                                     static_cast<RoadEndingTest&>(t).Request(0);
                                     ElapseOn(road, kPauseAfterOfferMs + kPauseWhileVerifyingMs);
                                 },
                                 ExchangeEnding::acknowledged, true},
                      EndingCase{"Refused", false,
                                 [](ExchangeRoadTest& t, ExchangeRoad& road, RecordingUser&) {
                                     static_cast<RoadEndingTest&>(t).Discover(0);
                                     ElapseOn(road, kPauseAfterOfferMs + kPauseWhileVerifyingMs);
                                     static_cast<RoadEndingTest&>(t).Request(0, 0);
                                 },
                                 ExchangeEnding::refused, true},
                      EndingCase{"TimedOutBeforeTheOffer", false,
                                 [](ExchangeRoadTest&, ExchangeRoad& road, RecordingUser&) {
                                     ElapseOn(road, REPLY_TIMER_MS);
                                 },
                                 ExchangeEnding::timedOut, true},
                      EndingCase{"TimedOutAfterTheOffer", false,
                                 [](ExchangeRoadTest& t, ExchangeRoad& road, RecordingUser&) {
                                     static_cast<RoadEndingTest&>(t).Discover(0);
                                     ElapseOn(road, REPLY_TIMER_MS);
                                 },
                                 ExchangeEnding::timedOut, true},
                      EndingCase{
                          "OtherServer", true,
                          [](ExchangeRoadTest& t, ExchangeRoad&, RecordingUser&) {
                              // No offer is needed: with the policy set, naming a server that is
                              // not this PC ends the exchange at once.
                              static_cast<RoadEndingTest&>(t).Request(0, 1, {192, 168, 0, 1});
                          },
                          ExchangeEnding::otherServer, true},
                      EndingCase{"Stopped", false,
                                 [](ExchangeRoadTest&, ExchangeRoad& road, RecordingUser& user) {
                                     road.Stop(&user);
                                 },
                                 ExchangeEnding::stopped, true},
                      EndingCase{"Forgotten", false,
                                 [](ExchangeRoadTest& t, ExchangeRoad& road, RecordingUser& user) {
                                     static_cast<RoadEndingTest&>(t).Discover(0);
                                     // Forget drops the exchange without a word to the user, where
                                     // Stop above reports an ending.
                                     road.Forget(&user);
                                 },
                                 ExchangeEnding::none, false},
                      EndingCase{"ReplyThatCannotGoOut", false,
                                 [](ExchangeRoadTest& t, ExchangeRoad&, RecordingUser&) {
                                     Fake().failSend = true;
                                     static_cast<RoadEndingTest&>(t).Discover(0);
                                     // Sending is restored so that a reply to the DHCPDISCOVER
                                     // after the ending would get out if anything still answered
                                     // it.
                                     Fake().failSend = false;
                                 },
                                 ExchangeEnding::none, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
