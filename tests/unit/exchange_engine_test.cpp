// What one datagram makes happen on the road, in each phase of a camera's exchange: the camera
// listed, offered its address, its request held or answered, its credentials refused, or the
// datagram only recorded; and the other server a request named, as the time-out then tells it.
// A road of its own on the fake clock, with a recording user.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/exchange_road.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/road_clock.h"

namespace {

// Where the camera's exchange stands when the datagram comes.
enum class Before {
    none,              // no exchange on the road
    awaitingDiscover,  // the order is taken
    pausing,           // the offer went out 1 s ago
    awaitingRequest,   // the pauses after the offer are over
};

using Address = std::array<std::uint8_t, 4>;

constexpr Address kThisPc = {192, 168, 0, 10};  // the fake's address for the replies
constexpr Address kRival = {192, 168, 0, 1};
constexpr Address kNone = {0, 0, 0, 0};
constexpr char kTarget[] = "00-0A-1B-2D-3E-4F";  // the MAC DeviceRequest sends by default
constexpr std::array<std::uint8_t, 6> kOtherCamera = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x50};

DeviceRequest Discover() {
    return DeviceRequest{};
}

DeviceRequest Request(std::optional<Address> server, std::uint8_t verdict = 1) {
    DeviceRequest request;
    request.type = DHCP_REQUEST;
    request.serverId = server;
    request.verdict = verdict;
    request.requested = Address{192, 168, 0, 50};
    return request;
}

DeviceRequest FromOtherCamera(DeviceRequest request) {
    request.mac = kOtherCamera;
    return request;
}

DeviceRequest Untagged(DeviceRequest request) {
    request.tagged = false;
    return request;
}

DeviceRequest OfType(DeviceRequest request, std::uint8_t type) {
    request.type = type;
    return request;
}

class RecordingUser final : public ExchangeUser {
  public:
    void Label(const std::string&, int) override {}
    void Ended(const ExchangeOutcome& outcome) override { endings.push_back(outcome); }
    std::vector<ExchangeOutcome> endings;
};

// The replies that went out, by their message type (option 53 right behind the cookie).
std::vector<int> SentTypes() {
    std::vector<int> types;
    for (const FakeSentDatagram& sent : Fake().sent) types.push_back(sent.bytes[236 + 6]);
    return types;
}

class RoadFixture {
  public:
    RoadFixture() {
        ResetFake();
        // The PC's card, whose address the replies name.
        Fake().interfaces.push_back({2, {192, 168, 0, 10}, {255, 255, 255, 0}, false, false});
        road.events.heard = [this](const HeardDevice& device) { heard.emplace_back(device.mac); };
    }

    // The exchange of `mac` brought to `before`; the replies of getting there forgotten.
    void Bring(Before before, const char* mac) {
        if (before == Before::none) return;
        const ExchangeOrder order{mac, "192.168.0.50", "admin", "secret", "0.0.0.0", "0.0.0.0"};
        ASSERT_TRUE(road.Start(order, ExchangePolicy{}, &user));
        if (before == Before::awaitingDiscover) return;
        Hand(Discover());
        ASSERT_EQ(SentTypes(), std::vector<int>{DHCP_OFFER});
        ElapseOn(road, before == Before::pausing ? 1000 : 13000);
        Fake().sent.clear();
        heard.clear();
    }
    void Hand(const DeviceRequest& datagram) { Hand(BuildDeviceRequest(datagram)); }
    void Hand(const BootpMessage& message) { road.Handle(message, SourceAt({0, 0, 0, 0})); }

    ExchangeRoad road;
    RecordingUser user;
    std::vector<std::string> heard;
};

struct RoadRow {
    const char* name;
    DeviceRequest datagram;
    Before before;
    const char* orderMac = kTarget;
    bool rivalIsOurs = false;  // kRival is another address of this PC
    // What the datagram makes happen at once.
    bool listed;
    std::vector<int> sent;
    ExchangeEnding ending = ExchangeEnding::none;  // none: the exchange goes on
    // For an exchange that goes on: what goes out when the pauses are over (a held request's
    // acknowledgement), and the server the time-out then names.
    std::vector<int> sentAfterThePauses = {};
    Address namedAtTimeOut = kNone;
};

class RoadDatagramTest : public ::testing::TestWithParam<RoadRow> {};

TEST_P(RoadDatagramTest, DatagramDoesWhatItsPhaseSays) {
    const RoadRow& row = GetParam();
    RoadFixture f;
    if (row.rivalIsOurs)
        Fake().interfaces.push_back({3, {192, 168, 0, 1}, {255, 255, 255, 0}, false, false});
    f.Bring(row.before, row.orderMac);

    f.Hand(row.datagram);

    const std::string mac = row.datagram.mac == kOtherCamera ? "00-0A-1B-2D-3E-50" : kTarget;
    EXPECT_EQ(f.heard, row.listed ? std::vector<std::string>{mac} : std::vector<std::string>{});
    EXPECT_EQ(SentTypes(), row.sent);
    if (row.ending != ExchangeEnding::none) {
        ASSERT_EQ(f.user.endings.size(), 1u);
        EXPECT_EQ(f.user.endings[0].ending, row.ending);
        EXPECT_EQ(f.road.Running(&f.user), 0);
        return;
    }
    EXPECT_TRUE(f.user.endings.empty());
    if (row.before == Before::none) return;
    EXPECT_EQ(f.road.Running(&f.user), 1);

    Fake().sent.clear();
    ElapseOn(f.road, 13000);
    EXPECT_EQ(SentTypes(), row.sentAfterThePauses);
    if (!row.sentAfterThePauses.empty()) return;
    ElapseOn(f.road, REPLY_TIMER_MS);
    ASSERT_EQ(f.user.endings.size(), 1u);
    EXPECT_EQ(f.user.endings[0].ending, ExchangeEnding::timedOut);
    EXPECT_EQ(Address(std::to_array(f.user.endings[0].otherServer)), row.namedAtTimeOut);
}

const std::vector<int> kNothing = {};
const std::vector<int> kOffer = {DHCP_OFFER};
const std::vector<int> kAck = {DHCP_ACK};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Phases, RoadDatagramTest,
    ::testing::Values(
        // Waiting for the discover.
        RoadRow{"TargetDiscoverIsOffered", Discover(), Before::awaitingDiscover, kTarget, false,
                false, kOffer, ExchangeEnding::none, kNothing},
        RoadRow{"OtherCameraDiscoverIsListed", FromOtherCamera(Discover()),
                Before::awaitingDiscover, kTarget, false, true, kNothing},
        RoadRow{"UntaggedDiscoverIsOnlyRecorded", Untagged(Discover()), Before::awaitingDiscover,
                kTarget, false, false, kNothing},
        RoadRow{"MacMatchesWholeAndExact", Discover(), Before::awaitingDiscover,
                "00-0a-1b-2d-3e-4f", false, true, kNothing},
        RoadRow{"RequestBeforeTheOfferIsListed", Request(kThisPc), Before::awaitingDiscover,
                kTarget, false, true, kNothing},
        // The pauses after the offer.
        RoadRow{"RequestInThePausesIsHeldAndAnsweredWhenTheyEnd", Request(kThisPc),
                Before::pausing, kTarget, false, false, kNothing, ExchangeEnding::none, kAck},
        RoadRow{"RepeatedDiscoverInThePausesIsListedNotOfferedAgain", Discover(),
                Before::pausing, kTarget, false, true, kNothing},
        // Waiting for the request.
        RoadRow{"TargetRequestNamingThisPcIsAnswered", Request(kThisPc), Before::awaitingRequest,
                kTarget, false, false, kAck, ExchangeEnding::acknowledged},
        RoadRow{"RefusedRequestEndsTheExchange", Request(kThisPc, 0), Before::awaitingRequest,
                kTarget, false, false, kNothing, ExchangeEnding::refused},
        RoadRow{"RepeatedDiscoverIsListedNotOfferedAgain", Discover(), Before::awaitingRequest,
                kTarget, false, true, kNothing},
        RoadRow{"RequestNamingAnotherServerIsNamedAtTheTimeOut", Request(kRival),
                Before::awaitingRequest, kTarget, false, true, kNothing, ExchangeEnding::none,
                kNothing, kRival},
        RoadRow{"RequestNamingAnotherOfOurAddressesIsNotNamed", Request(kRival),
                Before::awaitingRequest, kTarget, true, true, kNothing},
        RoadRow{"RequestWithoutServerIsListed", Request(std::nullopt), Before::awaitingRequest,
                kTarget, false, true, kNothing},
        RoadRow{"OtherCameraRequestNamingThisPcIsListed", FromOtherCamera(Request(kThisPc)),
                Before::awaitingRequest, kTarget, false, true, kNothing},
        RoadRow{"OtherCameraRequestToAnotherServerIsNotNamed", FromOtherCamera(Request(kRival)),
                Before::awaitingRequest, kTarget, false, true, kNothing},
        RoadRow{"NakIsOnlyRecorded", OfType(Request(kThisPc), DHCP_NAK),
                Before::awaitingRequest, kTarget, false, false, kNothing},
        // No exchange of that camera.
        RoadRow{"IdleDiscoverIsListed", Discover(), Before::none, kTarget, false, true,
                kNothing},
        RoadRow{"IdleRequestToAnotherServerIsListed", Request(kRival), Before::none, kTarget,
                false, true, kNothing},
        RoadRow{"OrderWithoutCameraTakesNoDiscover", Discover(), Before::awaitingDiscover, "",
                false, true, kNothing}),
    [](const ::testing::TestParamInfo<RoadRow>& info) { return std::string(info.param.name); });
// clang-format on

// Option 53 is read once for each datagram, with a bound of 8 bytes for the exchange; the list
// keeps its own of 4: a DHCPNAK whose option holds 5 to 8 bytes is listed, a DHCPDISCOVER whose
// option holds 8 is offered, one beyond 8 has no type at all.
TEST(RoadTypeBoundTest, TheExchangeAndTheListEachKeepTheirBound) {
    const std::string tag = EncodedDeviceTag();
    // Whether the datagram was listed, and the replies it brought.
    const auto hand = [&tag](std::vector<std::uint8_t> type) {
        RoadFixture f;
        f.Bring(Before::awaitingDiscover, kTarget);
        std::vector<std::uint8_t> options = std::move(type);
        options.push_back(DHCP_VENDER_SPEC);
        options.push_back(static_cast<std::uint8_t>(tag.size()));
        options.insert(options.end(), tag.begin(), tag.end());
        options.push_back(DHCP_END_OPT);
        BootpMessage message = BuildDeviceRequest(Discover());
        message.options = AreaWith(options);
        f.Hand(message);
        return std::make_pair(!f.heard.empty(), SentTypes());
    };
    EXPECT_EQ(hand({53, 4, DHCP_NAK, 0, 0, 0}), std::make_pair(false, kNothing));
    EXPECT_EQ(hand({53, 5, DHCP_NAK, 0, 0, 0, 0}), std::make_pair(true, kNothing));
    EXPECT_EQ(hand({53, 8, DHCP_DISCOVER, 0, 0, 0, 0, 0, 0, 0}), std::make_pair(false, kOffer));
    EXPECT_EQ(hand({53, 9, DHCP_DISCOVER, 0, 0, 0, 0, 0, 0, 0, 0}), std::make_pair(true, kNothing));
    EXPECT_EQ(hand({53, 0}), std::make_pair(true, kNothing)) << "no type byte: no type";
}

// The state's steps as the setup form takes them, and what each leaves behind.
TEST(ProvisioningStateStepsTest, TheOrderIsTakenThenClearedAndTheSelectionStays) {
    ProvisioningState state{};
    SelectDevice(state, kTarget, "192.168.0.9", 2);
    TakeOrder(state, {kTarget, "192.168.0.50", "admin", "secret", "255.255.255.0", "0.0.0.0"});
    EXPECT_STREQ(state.credentialToken, "S0FNRVJBOmFkbWluOnNlY3JldA==");  // "KAMERA:admin:secret"
    EXPECT_STREQ(state.newIp, "192.168.0.50");

    ClearProvisioningState(state);
    for (const char* field : {state.targetMac, state.newIp, state.userName, state.password,
                              state.credentialToken, state.subnetMask, state.router})
        EXPECT_STREQ(field, "");
    EXPECT_STREQ(state.selectedMac, kTarget);
    EXPECT_STREQ(state.selectedIp, "192.168.0.9");
    EXPECT_EQ(state.selectedInterface, 2);
}

TEST(ProvisioningStateStepsTest, TokenThatDoesNotFitIsLeftEmptyNotCut) {
    ProvisioningState state{};
    const std::string user(40, 'u');
    const std::string password(38, 'p');
    TakeOrder(state, {kTarget, "192.168.0.50", user.c_str(), password.c_str(), "", ""});
    EXPECT_STREQ(state.credentialToken, "");
    EXPECT_EQ(std::string(state.userName), user);
}

}  // namespace
