// Cameras behind a DHCP relay agent: what counts as relayed, the reply the agent is sent, the
// network rule of the camera's new address, and the batch form's refusal of a mix of networks.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch_form.h"
#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/local_ip.h"
#include "check/address_check.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/camera_address.h"
#include "setup/setup_form.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"

namespace {

using Address = std::array<std::uint8_t, 4>;

InterfaceAddress Entry(int index, Address address, Address mask) {
    InterfaceAddress entry{};
    entry.interfaceIndex = index;
    std::memcpy(entry.address, address.data(), 4);
    std::memcpy(entry.netmask, mask.data(), 4);
    return entry;
}

constexpr Address k24 = {255, 255, 255, 0};
constexpr Address kPcOnCameraLan = {192, 168, 0, 10};  // card 2
constexpr Address kPcOnServerLan = {10, 1, 0, 5};      // card 3, the one the relay reaches
constexpr Address kAgent = {10, 20, 3, 1};             // the router's address on the cameras' VLAN

std::vector<InterfaceAddress> Pc() {
    return {Entry(2, kPcOnCameraLan, k24), Entry(3, kPcOnServerLan, {255, 255, 0, 0})};
}

DatagramSource Arrival(Address from, Address destination, int card) {
    DatagramSource source = SourceAt(from, card);
    std::memcpy(source.destination, destination.data(), 4);
    std::memcpy(source.localAddress, destination.data(), 4);
    return source;
}

// --- What counts as relayed ---

struct RelayedCase {
    std::string name;
    Address giaddr;
    Address destination;
    int card;
    bool relayed;
};

class RelayedTest : public ::testing::TestWithParam<RelayedCase> {};

TEST_P(RelayedTest, OnlyAUnicastCarryingAGiaddrIsRelayed) {
    const RelayedCase& c = GetParam();
    const std::vector<InterfaceAddress> pc = Pc();
    const DatagramSource arrival = Arrival({10, 1, 0, 1}, c.destination, c.card);
    EXPECT_EQ(IsRelayedArrival(c.giaddr.data(), arrival, pc.data(), static_cast<int>(pc.size())),
              c.relayed);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, RelayedTest,
    ::testing::Values(
        RelayedCase{"UnicastToThePcWithGiaddr", kAgent, kPcOnServerLan, 3, true},
        RelayedCase{"UnicastWithoutGiaddr", {0, 0, 0, 0}, kPcOnServerLan, 3, false},
        RelayedCase{"LimitedBroadcastWithGiaddr", kAgent, {255, 255, 255, 255}, 2, false},
        RelayedCase{"ArrivalLinksBroadcastWithGiaddr", kAgent, {192, 168, 0, 255}, 2, false},
        RelayedCase{
            "BroadcastOfTheOtherCardsSubnetIsNotOfThisLink", kAgent, {10, 1, 255, 255}, 3, false},
        RelayedCase{"MulticastWithGiaddr", kAgent, {224, 0, 0, 1}, 2, false},
        RelayedCase{"DestinationNotReported", kAgent, {0, 0, 0, 0}, 2, false}),
    [](const auto& info) { return info.param.name; });

// --- The router's word behind a relay ---

struct UnreachableCase {
    std::string name;
    std::uint8_t type;
    std::uint8_t code;
    std::uint8_t protocol;  // of the datagram that was not delivered
    Address to;             // its destination
    std::size_t cut;        // bytes left off the end
    bool counts;
};

class HostUnreachableTest : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(HostUnreachableTest, OnlyTheRoutersHostUnreachableForTheAddressCounts) {
    const UnreachableCase& c = GetParam();
    // IPv4 header from the router, ICMP type/code, then the echo request's IPv4 header.
    std::vector<std::uint8_t> bytes(20 + 8 + 20 + 8, 0);
    bytes[0] = 0x45;
    bytes[9] = 1;
    bytes[20] = c.type;
    bytes[21] = c.code;
    bytes[28] = 0x45;
    bytes[28 + 9] = c.protocol;
    std::copy(c.to.begin(), c.to.end(), bytes.begin() + 28 + 16);
    bytes.resize(bytes.size() - c.cut);
    const Address probed = {10, 20, 3, 57};
    EXPECT_EQ(IsHostUnreachableFor(bytes.data(), bytes.size(), probed.data()), c.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, HostUnreachableTest,
    ::testing::Values(
        UnreachableCase{"HostUnreachableForTheAddress", 3, 1, 1, {10, 20, 3, 57}, 0, true},
        UnreachableCase{"WithoutTheEchosOwnHeader", 3, 1, 1, {10, 20, 3, 57}, 8, true},
        UnreachableCase{"ForAnotherAddress", 3, 1, 1, {10, 20, 3, 58}, 0, false},
        UnreachableCase{"NetUnreachable", 3, 0, 1, {10, 20, 3, 57}, 0, false},
        UnreachableCase{"AdministrativelyProhibited", 3, 13, 1, {10, 20, 3, 57}, 0, false},
        UnreachableCase{"TimeExceeded", 11, 0, 1, {10, 20, 3, 57}, 0, false},
        UnreachableCase{"ForAUdpDatagram", 3, 1, 17, {10, 20, 3, 57}, 0, false},
        UnreachableCase{"CutInsideTheOriginalHeader", 3, 1, 1, {10, 20, 3, 57}, 9, false}),
    [](const auto& info) { return info.param.name; });

// --- The reply the agent is sent ---

class RecordingUser final : public ExchangeUser {
  public:
    void Label(const std::string&, int) override {}
    void Ended(const ExchangeOutcome& outcome) override { endings.push_back(outcome.ending); }
    std::vector<ExchangeEnding> endings;
};

constexpr char kMac[] = "00-0A-1B-2D-3E-4F";

class RelayReplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        Fake().interfaces = Pc();
        ASSERT_EQ(road_.Open(nullptr).failure, ExchangeRoad::OpenFailure::none);
    }
    void TearDown() override {
        road_.Forget(&user_);
        road_.Close();
    }

    void Start(const char* router) {
        const ExchangeOrder order{kMac, "10.20.3.57", "admin", "secret", "255.255.255.0", router};
        ASSERT_TRUE(road_.Start(order, {}, &user_));
    }

    // Hands `request` to the road as it arrived, and gives back what was sent for it.
    FakeSentDatagram Deliver(const BootpMessage& request, const DatagramSource& arrival) {
        const std::size_t before = Fake().sent.size();
        Fake().incoming.push_back({MessageBytes(request), arrival});
        EXPECT_EQ(road_.ReceiveOne(), ExchangeRoad::Receive::handled);
        EXPECT_EQ(Fake().sent.size(), before + 1);
        return Fake().sent.empty() ? FakeSentDatagram{} : Fake().sent.back();
    }

    static BootpMessage Discover(Address giaddr) {
        BootpMessage discover = BuildDeviceRequest({});
        discover.giaddr = giaddr;
        discover.hops = 1;
        return discover;
    }

    static BootpMessage Sent(const FakeSentDatagram& sent) {
        BootpMessage message{};
        std::memcpy(&message, sent.bytes.data(), std::min(sent.bytes.size(), sizeof message));
        return message;
    }

    ExchangeRoad road_;
    RecordingUser user_;
};

TEST_F(RelayReplyTest, OfferGoesToTheAgentsPort67FromTheServerSocketNamingTheAddressItReached) {
    Start("");
    const FakeSentDatagram sent =
        Deliver(Discover(kAgent), Arrival({10, 1, 0, 1}, kPcOnServerLan, 3));
    EXPECT_EQ(sent.port, 67);
    EXPECT_EQ(sent.destination, kAgent);
    EXPECT_EQ(sent.fromSocket, road_.Socket());
    const BootpMessage offer = Sent(sent);
    EXPECT_EQ(offer.giaddr, kAgent);
    EXPECT_EQ(offer.siaddr, kPcOnServerLan);
    EXPECT_EQ(offer.hops, 0);
    // 53 (offer), 54 the address the agent reached, 1 the mask, 3 the agent as the router.
    const std::vector<std::uint8_t> head(offer.options.begin() + 4, offer.options.begin() + 25);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{53,  1,   2,   54, 4, 10, 1,  0,  5, 1, 4,
                                               255, 255, 255, 0,  3, 4,  10, 20, 3, 1}));
}

TEST_F(RelayReplyTest, TheCamerasBroadcastBitIsKeptForTheAgentAlone) {
    Start("");
    BootpMessage discover = Discover(kAgent);
    discover.flags = {0xFF, 0xFF};
    const BootpMessage relayed = Sent(Deliver(discover, Arrival({10, 1, 0, 1}, kPcOnServerLan, 3)));
    EXPECT_EQ(relayed.flags, (std::array<std::uint8_t, 2>{0x80, 0x00}));
    road_.Forget(&user_);
    Start("");
    discover.giaddr = {};
    const BootpMessage local = Sent(Deliver(discover, SourceAt({0, 0, 0, 0}, 2)));
    EXPECT_EQ(local.flags, (std::array<std::uint8_t, 2>{0x00, 0x00}));
}

TEST_F(RelayReplyTest, TheSettingsFilesRouterStaysTheRouter) {
    Start("10.20.3.254");
    const BootpMessage offer =
        Sent(Deliver(Discover(kAgent), Arrival({10, 1, 0, 1}, kPcOnServerLan, 3)));
    const std::vector<std::uint8_t> router(offer.options.begin() + 19, offer.options.begin() + 25);
    EXPECT_EQ(router, (std::vector<std::uint8_t>{3, 4, 10, 20, 3, 254}));
}

TEST_F(RelayReplyTest, RelayedOfferDiffersFromTheOwnLinksOnlyInGiaddrServerAndRouter) {
    Start("");
    const BootpMessage relayed =
        Sent(Deliver(Discover(kAgent), Arrival({10, 1, 0, 1}, kPcOnServerLan, 3)));
    road_.Forget(&user_);
    Start("");
    const FakeSentDatagram local = Deliver(Discover({0, 0, 0, 0}), SourceAt({0, 0, 0, 0}, 2));
    EXPECT_EQ(local.port, 68);
    EXPECT_EQ(local.fromSocket, -1);  // broadcast from a reply socket of its own
    BootpMessage expected = Sent(local);
    expected.giaddr = kAgent;
    expected.siaddr = kPcOnServerLan;
    // Option 54 and the router option the agent gives behind the mask.
    const std::uint8_t options[] = {53,  1,   2,   54, 4, 10, 1,  0,  5, 1, 4,
                                    255, 255, 255, 0,  3, 4,  10, 20, 3, 1};
    const BootpMessage ownLink = expected;
    std::memcpy(expected.options.data() + 4, options, sizeof options);
    // Option 43 and the end follow the router's 6 bytes.
    std::memcpy(expected.options.data() + 25, ownLink.options.data() + 19,
                expected.options.size() - 25);
    EXPECT_EQ(MessageBytes(relayed), MessageBytes(expected));
}

TEST_F(RelayReplyTest, ACamerasOwnBroadcastCarryingAGiaddrIsAnsweredAsOnItsLink) {
    Start("");
    const FakeSentDatagram sent =
        Deliver(Discover(kAgent), Arrival({0, 0, 0, 0}, {255, 255, 255, 255}, 2));
    EXPECT_EQ(sent.port, 68);
    EXPECT_EQ(sent.interfaceIndex, 2);
    const BootpMessage offer = Sent(sent);
    EXPECT_EQ(offer.giaddr, (Address{0, 0, 0, 0}));
    EXPECT_EQ(offer.siaddr, kPcOnCameraLan);
}

TEST_F(RelayReplyTest, AcknowledgementOfTheRelayedRequestGoesBackToTheAgent) {
    Start("");
    const DatagramSource arrival = Arrival({10, 1, 0, 1}, kPcOnServerLan, 3);
    Deliver(Discover(kAgent), arrival);
    DeviceRequest asked;
    asked.type = DHCP_REQUEST;
    asked.serverId = kPcOnServerLan;
    asked.verdict = 1;
    BootpMessage request = BuildDeviceRequest(asked);
    request.giaddr = kAgent;
    Fake().incoming.push_back({MessageBytes(request), arrival});
    EXPECT_EQ(road_.ReceiveOne(), ExchangeRoad::Receive::handled);  // held through the pauses
    AdvanceRoadClockForTest(3000);
    road_.Serve();
    AdvanceRoadClockForTest(10000);
    road_.Serve();
    ASSERT_EQ(Fake().sent.size(), 2u);
    const FakeSentDatagram& ack = Fake().sent.back();
    EXPECT_EQ(ack.port, 67);
    EXPECT_EQ(ack.destination, kAgent);
    EXPECT_EQ(Sent(ack).options[6], DHCP_ACK);
    EXPECT_EQ(Sent(ack).giaddr, kAgent);
    ASSERT_EQ(user_.endings.size(), 1u);
    EXPECT_EQ(user_.endings[0], ExchangeEnding::acknowledged);
}

// --- The network rule and its message ---

struct NetworkCase {
    std::string name;
    const char* relay;
    const char* mask;
    const char* address;
    bool inside;
    const char* networkText;
};

class RelayNetworkTest : public ::testing::TestWithParam<NetworkCase> {};

TEST_P(RelayNetworkTest, TheAddressMustLieInTheRelaysNetwork) {
    const NetworkCase& c = GetParam();
    RelayNetwork network;
    ASSERT_TRUE(RelayNetworkOf(c.relay, c.mask, network));
    EXPECT_EQ(InRelayNetwork(c.address, network), c.inside);
    char text[32] = {};
    RelayNetworkText(network, text, sizeof text);
    EXPECT_STREQ(text, c.networkText);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, RelayNetworkTest,
    ::testing::Values(
        NetworkCase{"NoMaskIsSlash24Inside", "10.20.3.1", "", "10.20.3.57", true, "10.20.3.0/24"},
        NetworkCase{"NoMaskIsSlash24Outside", "10.20.3.1", "", "10.20.4.57", false, "10.20.3.0/24"},
        NetworkCase{"ZeroMaskIsSlash24", "10.20.3.1", "0.0.0.0", "10.20.4.1", false,
                    "10.20.3.0/24"},
        NetworkCase{"TheSettingsMaskWidens", "10.20.3.1", "255.255.252.0", "10.20.1.9", true,
                    "10.20.0.0/22"},
        NetworkCase{"TheSettingsMaskNarrows", "10.20.3.1", "255.255.255.192", "10.20.3.100", false,
                    "10.20.3.0/26"},
        NetworkCase{"AMaskThatIsNoMaskIsSlash24", "10.20.3.1", "255.0.255.0", "10.20.3.9", true,
                    "10.20.3.0/24"}),
    [](const auto& info) { return info.param.name; });

class RelayFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        std::memset(&g_state, 0, sizeof g_state);
    }
};

TEST_F(RelayFormTest, SetupFormRefusesAnAddressOutsideTheCamerasNetworkAndNamesIt) {
    for (const Language language : {Language::English, Language::Japanese}) {
        Fake().language = language;
        Fake().messages.clear();
        SelectDeviceRelay(g_state, "10.20.3.1");
        const WindowRef dialog = Fake().mainWindow;
        WriteControlText(dialog, IDC_NEW_ADDRESS, "10.20.4.57");
        EXPECT_EQ(CheckRelayNetwork(dialog), -1);
        ASSERT_EQ(Fake().messages.size(), 1u);
        const std::string text = Fake().messages[0].text;
        EXPECT_NE(text.find("10.20.4.57"), std::string::npos) << text;
        EXPECT_NE(text.find("10.20.3.0/24"), std::string::npos) << text;
        EXPECT_NE(text.find("10.20.3.1"), std::string::npos) << text;
        EXPECT_EQ(text.find("%s"), std::string::npos) << text;

        WriteControlText(dialog, IDC_NEW_ADDRESS, "10.20.3.57");
        EXPECT_EQ(CheckRelayNetwork(dialog), 0);
        SelectDeviceRelay(g_state, "");
        WriteControlText(dialog, IDC_NEW_ADDRESS, "10.20.4.57");
        EXPECT_EQ(CheckRelayNetwork(dialog), 0);  // a camera on the PC's own link
        EXPECT_EQ(Fake().messages.size(), 1u);
    }
}

TEST_F(RelayFormTest, TheListShowsTheRelayedCamerasNetworkAndNoAddressToOpen) {
    UpsertHeardDevice(Fake().mainWindow, kMac, "10.1.0.1", "10.20.3.1");
    ASSERT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(Fake().rows[0].address, "via 10.20.3.1");
    EXPECT_STREQ(DeviceRelayOf(kMac), "10.20.3.1");
    // Heard again on the PC's own link: its own address again.
    UpsertHeardDevice(Fake().mainWindow, kMac, "192.168.0.77", "");
    EXPECT_EQ(Fake().rows[0].address, "192.168.0.77");
    EXPECT_STREQ(DeviceRelayOf(kMac), "");
    ForgetListedDevices();
}

TEST_F(RelayFormTest, BatchRefusesAMixOfNetworksNamingBoth) {
    const std::vector<ListedDevice> mixed = {
        {"00:0A:1B:00:00:01", "via 10.20.3.1", 3, 0, {}, "10.20.3.1"},
        {"00:0A:1B:00:00:02", "", 2, 0, {}, ""}};
    EXPECT_EQ(CheckBatchNetwork(Fake().mainWindow, mixed, "10.20.3.50"), -1);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_NE(Fake().messages[0].text.find("10.20.3.0/24"), std::string::npos);
    EXPECT_NE(Fake().messages[0].text.find("this PC's network"), std::string::npos);

    const std::vector<ListedDevice> oneVlan = {
        {"00:0A:1B:00:00:01", "via 10.20.3.1", 3, 0, {}, "10.20.3.1"},
        {"00:0A:1B:00:00:03", "via 10.20.3.1", 3, 0, {}, "10.20.3.1"}};
    EXPECT_EQ(CheckBatchNetwork(Fake().mainWindow, oneVlan, "10.20.3.50"), 0);
    EXPECT_EQ(CheckBatchNetwork(Fake().mainWindow, oneVlan, "10.20.9.50"), -1);
    ASSERT_EQ(Fake().messages.size(), 2u);
    EXPECT_NE(Fake().messages[1].text.find("10.20.3.0/24"), std::string::npos);
}

}  // namespace
