// The exchange as a state machine: one datagram and the provisioning state in, the decision and
// the next state out. No window, no socket, no fake: only the engine and the state's one writer.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/exchange.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/device_requests.h"

namespace {

enum class Phase { Idle, AwaitingDiscover, AwaitingRequest };

using Address = std::array<std::uint8_t, 4>;

constexpr Address kThisPc = {192, 168, 77, 10};
constexpr Address kRival = {192, 168, 77, 1};
constexpr Address kNone = {0, 0, 0, 0};
constexpr char kTarget[] = "00-0A-1B-2D-3E-4F";  // the MAC DeviceRequest sends by default
constexpr std::array<std::uint8_t, 6> kOtherCamera = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x50};

DeviceRequest Discover() {
    return DeviceRequest{};
}

DeviceRequest Request(std::optional<Address> server) {
    DeviceRequest request;
    request.type = DHCP_REQUEST;
    request.serverId = server;
    request.verdict = 1;
    request.requested = Address{192, 168, 77, 50};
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

struct EngineRow {
    const char* name;
    DeviceRequest datagram;
    Phase before;
    const char* targetMac = kTarget;  // "" while no provisioning was ever ordered
    Address otherBefore = kNone;      // a server noted earlier in this provisioning
    bool namedServerIsOurs = false;   // the answer of the own-address test
    DatagramAction action;
    bool compatible;
    Phase after;
    Address otherAfter;
    int ownAddressQuestions = 0;  // how often the engine asked whether a server is this PC
};

Phase PhaseOf(const ProvisioningState& state) {
    if (state.awaitingDiscover == 1 && state.awaitingRequest == 0) return Phase::AwaitingDiscover;
    if (state.awaitingDiscover == 0 && state.awaitingRequest == 1) return Phase::AwaitingRequest;
    EXPECT_EQ(state.awaitingDiscover, 0);
    EXPECT_EQ(state.awaitingRequest, 0);
    return Phase::Idle;
}

std::string PhaseName(Phase phase) {
    switch (phase) {
        case Phase::Idle:
            return "idle";
        case Phase::AwaitingDiscover:
            return "awaiting discover";
        case Phase::AwaitingRequest:
            return "awaiting request";
    }
    return "?";
}

int ownAddressQuestions = 0;
bool ownAddressAnswer = false;

bool CountedOwnAddressTest(const std::uint8_t[4]) {
    ++ownAddressQuestions;
    return ownAddressAnswer;
}

class ExchangeEngineTest : public ::testing::TestWithParam<EngineRow> {};

TEST_P(ExchangeEngineTest, DatagramMovesTheStateAsTheExchangeSays) {
    const EngineRow& row = GetParam();
    ProvisioningState state{};
    std::snprintf(state.targetMac, sizeof state.targetMac, "%s", row.targetMac);
    std::snprintf(state.newIp, sizeof state.newIp, "192.168.77.50");
    std::memcpy(state.localIp, kThisPc.data(), 4);
    std::memcpy(state.otherServer, row.otherBefore.data(), 4);
    if (row.before == Phase::AwaitingDiscover) AwaitDiscover(state);
    if (row.before == Phase::AwaitingRequest) {
        AwaitDiscover(state);
        AwaitRequest(state);
        NoteOtherServer(state, row.otherBefore.data());
    }
    ownAddressQuestions = 0;
    ownAddressAnswer = row.namedServerIsOurs;

    const DatagramDecision decision =
        DecideDatagram(BuildDeviceRequest(row.datagram), state, CountedOwnAddressTest);

    EXPECT_EQ(decision.action, row.action);
    EXPECT_EQ(decision.compatible, row.compatible);
    if (row.compatible) {
        EXPECT_STREQ(decision.mac,
                     row.datagram.mac == kOtherCamera ? "00-0A-1B-2D-3E-50" : kTarget);
    }
    EXPECT_EQ(PhaseName(PhaseOf(state)), PhaseName(row.after));
    EXPECT_EQ(Address(std::to_array(state.otherServer)), row.otherAfter);
    EXPECT_EQ(ownAddressQuestions, row.ownAddressQuestions);
    // The engine moves the flags and the noted server only: the order and the PC's address stay.
    EXPECT_STREQ(state.targetMac, row.targetMac);
    EXPECT_STREQ(state.newIp, "192.168.77.50");
    EXPECT_EQ(Address(std::to_array(state.localIp)), kThisPc);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    States, ExchangeEngineTest,
    ::testing::Values(
        // Waiting for the discover.
        EngineRow{"TargetDiscoverIsOffered", Discover(), Phase::AwaitingDiscover, kTarget, kNone,
                  false, DatagramAction::Offer, true, Phase::AwaitingRequest, kNone},
        EngineRow{"OtherCameraDiscoverIsListed", FromOtherCamera(Discover()),
                  Phase::AwaitingDiscover, kTarget, kNone, false, DatagramAction::List, true,
                  Phase::AwaitingDiscover, kNone},
        EngineRow{"UntaggedDiscoverIsOnlyRecorded", Untagged(Discover()), Phase::AwaitingDiscover,
                  kTarget, kNone, false, DatagramAction::Record, false, Phase::AwaitingDiscover,
                  kNone},
        EngineRow{"MacMatchesWholeAndExact", Discover(), Phase::AwaitingDiscover,
                  "00-0a-1b-2d-3e-4f", kNone, false, DatagramAction::List, true,
                  Phase::AwaitingDiscover, kNone},
        EngineRow{"RequestBeforeTheOfferIsListed", Request(kThisPc), Phase::AwaitingDiscover,
                  kTarget, kNone, false, DatagramAction::List, true, Phase::AwaitingDiscover,
                  kNone},
        // Waiting for the request.
        EngineRow{"TargetRequestNamingThisPcIsJudged", Request(kThisPc), Phase::AwaitingRequest,
                  kTarget, kNone, false, DatagramAction::CheckVerdict, true, Phase::Idle, kNone},
        EngineRow{"JudgedRequestForgetsTheServerNoted", Request(kThisPc), Phase::AwaitingRequest,
                  kTarget, kRival, false, DatagramAction::CheckVerdict, true, Phase::Idle, kNone},
        EngineRow{"RepeatedDiscoverIsListedNotOfferedAgain", Discover(), Phase::AwaitingRequest,
                  kTarget, kNone, false, DatagramAction::List, true, Phase::AwaitingRequest,
                  kNone},
        EngineRow{"RequestNamingAnotherServerIsNoted", Request(kRival), Phase::AwaitingRequest,
                  kTarget, kNone, false, DatagramAction::List, true, Phase::AwaitingRequest,
                  kRival, 1},
        EngineRow{"RequestNamingAnotherOfOurAddressesIsNotNoted", Request(kRival),
                  Phase::AwaitingRequest, kTarget, kNone, true, DatagramAction::List, true,
                  Phase::AwaitingRequest, kNone, 1},
        EngineRow{"RequestWithoutServerIsListed", Request(std::nullopt), Phase::AwaitingRequest,
                  kTarget, kNone, false, DatagramAction::List, true, Phase::AwaitingRequest,
                  kNone},
        EngineRow{"OtherCameraRequestNamingThisPcIsListed", FromOtherCamera(Request(kThisPc)),
                  Phase::AwaitingRequest, kTarget, kNone, false, DatagramAction::List, true,
                  Phase::AwaitingRequest, kNone},
        EngineRow{"OtherCameraRequestToAnotherServerIsNotNoted",
                  FromOtherCamera(Request(kRival)), Phase::AwaitingRequest, kTarget, kNone,
                  false, DatagramAction::List, true, Phase::AwaitingRequest, kNone},
        EngineRow{"NakIsOnlyRecorded", OfType(Request(kThisPc), DHCP_NAK),
                  Phase::AwaitingRequest, kTarget, kNone, false, DatagramAction::Record, true,
                  Phase::AwaitingRequest, kNone},
        // Nothing pending.
        EngineRow{"IdleDiscoverIsListed", Discover(), Phase::Idle, kTarget, kNone, false,
                  DatagramAction::List, true, Phase::Idle, kNone},
        EngineRow{"IdleRequestToAnotherServerIsNotNoted", Request(kRival), Phase::Idle, kTarget,
                  kNone, false, DatagramAction::List, true, Phase::Idle, kNone},
        EngineRow{"NoTargetYetDiscoverIsListed", Discover(), Phase::AwaitingDiscover, "", kNone,
                  false, DatagramAction::List, true, Phase::AwaitingDiscover, kNone}),
    [](const ::testing::TestParamInfo<EngineRow>& info) { return std::string(info.param.name); });
// clang-format on

// Option 53 is read once for the whole decision, with the decision's bound of 8 bytes; the list
// branch keeps its own of 4: a DHCPNAK whose option holds 5 to 8 bytes is listed, one beyond 8
// has no type at all.
TEST(ExchangeEngineTypeTest, EachBranchKeepsItsBoundOnTheType) {
    const std::string tag = EncodedDeviceTag();
    const auto decide = [&tag](std::vector<std::uint8_t> type) {
        std::vector<std::uint8_t> options = std::move(type);
        options.push_back(DHCP_VENDER_SPEC);
        options.push_back(static_cast<std::uint8_t>(tag.size()));
        options.insert(options.end(), tag.begin(), tag.end());
        options.push_back(DHCP_END_OPT);
        BootpMessage message = BuildDeviceRequest(Discover());
        message.options = AreaWith(options);
        ProvisioningState state{};
        std::snprintf(state.targetMac, sizeof state.targetMac, "%s", kTarget);
        AwaitDiscover(state);
        return std::make_pair(DecideDatagram(message, state, CountedOwnAddressTest).action,
                              state.awaitingRequest);
    };
    EXPECT_EQ(decide({53, 4, DHCP_NAK, 0, 0, 0}).first, DatagramAction::Record);
    EXPECT_EQ(decide({53, 5, DHCP_NAK, 0, 0, 0, 0}).first, DatagramAction::List);
    EXPECT_EQ(decide({53, 8, DHCP_DISCOVER, 0, 0, 0, 0, 0, 0, 0}),
              std::make_pair(DatagramAction::Offer, 1));
    EXPECT_EQ(decide({53, 9, DHCP_DISCOVER, 0, 0, 0, 0, 0, 0, 0, 0}),
              std::make_pair(DatagramAction::List, 0));
    EXPECT_EQ(decide({53, 0}).first, DatagramAction::List) << "no type byte: no type";
}

// The state's steps as the exchange and the setup take them, and what each leaves behind.
TEST(ProvisioningStateStepsTest, EndingsForgetTheServerAndClearingWipesTheOrder) {
    ProvisioningState state{};
    TakeOrder(state, {kTarget, "192.168.77.50", "admin", "secret", "255.255.255.0", "0.0.0.0"});
    EXPECT_STREQ(state.credentialToken, "S0FNRVJBOmFkbWluOnNlY3JldA==");  // "KAMERA:admin:secret"
    AwaitDiscover(state);
    AwaitRequest(state);
    NoteOtherServer(state, kRival.data());

    std::uint8_t noted[4] = {};
    ExpireProvisioning(state, noted);
    EXPECT_EQ(Address(std::to_array(noted)), kRival);
    EXPECT_EQ(PhaseOf(state), Phase::Idle);
    EXPECT_EQ(Address(std::to_array(state.otherServer)), kNone);
    // A time-out keeps the order's target and address (a later discover of the target is
    // listed, never offered), but not its credentials.
    EXPECT_STREQ(state.targetMac, kTarget);
    EXPECT_STREQ(state.newIp, "192.168.77.50");
    EXPECT_STREQ(state.password, "");
    EXPECT_STREQ(state.credentialToken, "");

    ClearProvisioningState(state);
    for (const char* field : {state.targetMac, state.newIp, state.userName, state.password,
                              state.credentialToken, state.subnetMask, state.router})
        EXPECT_STREQ(field, "");
}

TEST(ProvisioningStateStepsTest, TokenThatDoesNotFitIsLeftEmptyNotCut) {
    ProvisioningState state{};
    const std::string user(40, 'u');
    const std::string password(38, 'p');
    TakeOrder(state, {kTarget, "192.168.77.50", user.c_str(), password.c_str(), "", ""});
    EXPECT_STREQ(state.credentialToken, "");
    EXPECT_EQ(std::string(state.userName), user);
}

}  // namespace
