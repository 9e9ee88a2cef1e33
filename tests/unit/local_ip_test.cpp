#include "app/local_ip.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/provisioning.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/road_clock.h"

namespace {

using Address = std::array<std::uint8_t, 4>;

InterfaceAddress Entry(int index, Address address, Address mask, bool loopback = false) {
    InterfaceAddress entry{};
    entry.interfaceIndex = index;
    std::memcpy(entry.address, address.data(), 4);
    std::memcpy(entry.netmask, mask.data(), 4);
    entry.loopback = loopback;
    return entry;
}

constexpr Address k24 = {255, 255, 255, 0};
constexpr Address kHost = {192, 168, 0, 10};  // what the host name resolves to (the fake's)

// A laptop: loopback, Wi-Fi (listed first, default route), the camera's USB Ethernet with two
// addresses, a VPN adapter.
std::vector<InterfaceAddress> Laptop() {
    return {Entry(1, {127, 0, 0, 1}, {255, 0, 0, 0}, true), Entry(2, {10, 0, 0, 5}, k24),
            Entry(3, {192, 168, 77, 10}, k24), Entry(3, {172, 16, 5, 1}, {255, 255, 0, 0}),
            Entry(4, {100, 64, 0, 7}, {255, 255, 255, 255})};
}

struct ChoiceCase {
    std::string name;
    std::vector<InterfaceAddress> interfaces;
    int listResult;
    int arrivalInterface;
    Address local;   // what the receive reported
    Address sender;  // the datagram's source
    Address expected;
    int expectedRouteInterface;
    Address expectedRouteSource;  // 0.0.0.0: the route names no address
};

class LocalIpTest : public ::testing::TestWithParam<ChoiceCase> {
  protected:
    void SetUp() override { ResetFake(); }
};

TEST_P(LocalIpTest, ReplyNamesThePcsAddressOnTheRequestsLink) {
    const ChoiceCase& c = GetParam();
    Fake().interfaces = c.interfaces;
    Fake().listResult = c.listResult;
    DatagramSource arrival = SourceAt(c.sender, c.arrivalInterface);
    std::memcpy(arrival.localAddress, c.local.data(), 4);

    Address chosen{};
    ReplyRoute route{};
    ASSERT_EQ(ChooseLocalIp(arrival, "torva-pc", chosen.data(), route), 0);
    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(route.interfaceIndex, c.expectedRouteInterface);
    EXPECT_EQ(Address({route.localAddress[0], route.localAddress[1], route.localAddress[2],
                       route.localAddress[3]}),
              c.expectedRouteSource);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LocalIpTest,
    ::testing::Values(
        // Linux reports the interface's own address for a broadcast.
        ChoiceCase{"KnownInterfaceWithItsAddress",
                   Laptop(),
                   0,
                   3,
                   {192, 168, 77, 10},
                   {0, 0, 0, 0},
                   {192, 168, 77, 10},
                   3,
                   {192, 168, 77, 10}},
        // Wine reports the destination: the interface's address stands in.
        ChoiceCase{"LimitedBroadcastGivesTheInterfacesAddress",
                   Laptop(),
                   0,
                   2,
                   {255, 255, 255, 255},
                   {0, 0, 0, 0},
                   {10, 0, 0, 5},
                   2,
                   {10, 0, 0, 5}},
        ChoiceCase{"SubnetBroadcastGivesTheInterfacesAddress",
                   Laptop(),
                   0,
                   3,
                   {192, 168, 77, 255},
                   {0, 0, 0, 0},
                   {192, 168, 77, 10},
                   3,
                   {192, 168, 77, 10}},
        ChoiceCase{"NothingReportedGivesTheInterfacesAddress",
                   Laptop(),
                   0,
                   4,
                   {0, 0, 0, 0},
                   {0, 0, 0, 0},
                   {100, 64, 0, 7},
                   4,
                   {100, 64, 0, 7}},
        // Several addresses on the card: the one in the sender's subnet, else the first.
        ChoiceCase{"SecondAddressInTheSendersSubnet",
                   Laptop(),
                   0,
                   3,
                   {255, 255, 255, 255},
                   {172, 16, 9, 9},
                   {172, 16, 5, 1},
                   3,
                   {172, 16, 5, 1}},
        ChoiceCase{"SenderInNoSubnetGivesTheFirst",
                   Laptop(),
                   0,
                   3,
                   {255, 255, 255, 255},
                   {10, 9, 9, 9},
                   {192, 168, 77, 10},
                   3,
                   {192, 168, 77, 10}},
        ChoiceCase{"SecondAddressReportedIsKept",
                   Laptop(),
                   0,
                   3,
                   {172, 16, 5, 1},
                   {192, 168, 77, 20},
                   {172, 16, 5, 1},
                   3,
                   {172, 16, 5, 1}},
        // A datagram sent to one of our addresses: that address, as reported. It is the Wi-Fi
        // card's, not the arrival card's: the route names no address, for a socket bound to it
        // would leave by the Wi-Fi card.
        ChoiceCase{"UnicastToAnotherOfOurAddresses",
                   Laptop(),
                   0,
                   3,
                   {10, 0, 0, 5},
                   {192, 168, 77, 20},
                   {10, 0, 0, 5},
                   3,
                   {0, 0, 0, 0}},
        ChoiceCase{"LoopbackArrivalGivesLoopback",
                   Laptop(),
                   0,
                   1,
                   {127, 0, 0, 1},
                   {127, 0, 0, 1},
                   {127, 0, 0, 1},
                   1,
                   {127, 0, 0, 1}},
        // Where the link gives no address, the host name's: the reply still leaves by the
        // arrival interface where that is known.
        ChoiceCase{"UnknownInterfaceFallsBackToTheHostName",
                   Laptop(),
                   0,
                   0,
                   {255, 255, 255, 255},
                   {0, 0, 0, 0},
                   kHost,
                   0,
                   {0, 0, 0, 0}},
        ChoiceCase{"InterfaceWithoutAddressFallsBackToTheHostName",
                   Laptop(),
                   0,
                   9,
                   {255, 255, 255, 255},
                   {0, 0, 0, 0},
                   kHost,
                   9,
                   {0, 0, 0, 0}},
        ChoiceCase{"UnlistableInterfacesFallBackToTheHostName",
                   Laptop(),
                   -1,
                   3,
                   {255, 255, 255, 255},
                   {0, 0, 0, 0},
                   kHost,
                   3,
                   {0, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

// The interface list cannot be had: the arrival card's address comes from a socket pinned to
// the card, and the host name is the last resort.
struct PinnedCase {
    std::string name;
    bool pinned;
    Address pinnedAddress;
    Address expected;
    Address expectedRouteSource;
};

class PinnedAddressTest : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(PinnedAddressTest, WithoutTheListTheCardStillNamesItsAddress) {
    const PinnedCase& c = GetParam();
    ResetFake();
    Fake().listResult = -1;
    if (c.pinned) Fake().pinnedAddresses[3] = c.pinnedAddress;
    Address chosen{};
    ReplyRoute route{};
    ASSERT_EQ(ChooseLocalIp(SourceAt({0, 0, 0, 0}, 3), "torva-pc", chosen.data(), route), 0);
    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(route.interfaceIndex, 3);
    EXPECT_EQ(Address({route.localAddress[0], route.localAddress[1], route.localAddress[2],
                       route.localAddress[3]}),
              c.expectedRouteSource);
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, PinnedAddressTest,
    ::testing::Values(
        PinnedCase{"PinnedSocketGivesTheCardsAddress",
                   true,
                   {192, 168, 77, 10},
                   {192, 168, 77, 10},
                   {192, 168, 77, 10}},
        PinnedCase{"NothingPinnedGivesTheHostName", false, {}, kHost, {0, 0, 0, 0}},
        // A socket that the system did not pin reports no address, or the loopback one.
        PinnedCase{"UnboundSocketIsNoAnswer", true, {0, 0, 0, 0}, kHost, {0, 0, 0, 0}},
        PinnedCase{"LoopbackIsNoAnswer", true, {127, 0, 0, 1}, kHost, {0, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(LocalIpFallbackTest, HostNameOnlyOnLoopbackIsKeptAndUnresolvableFails) {
    ResetFake();
    Fake().hostAddress[0] = 127;
    Fake().hostAddress[1] = 0;
    Fake().hostAddress[2] = 1;
    Fake().hostAddress[3] = 1;
    Address chosen{};
    ReplyRoute route{};
    ASSERT_EQ(ChooseLocalIp(SourceAt({0, 0, 0, 0}, 0), "torva-pc", chosen.data(), route), 0);
    EXPECT_EQ(chosen, (Address{127, 0, 1, 1}));

    Fake().resolveResult = 11001;
    EXPECT_EQ(ChooseLocalIp(SourceAt({0, 0, 0, 0}, 0), "torva-pc", chosen.data(), route), 1);
}

// A PC with two cards: the offer names the camera card's address, and only a request naming
// that address gets the acknowledgement, which leaves by the same card.
TEST(LocalIpExchangeTest, OneProvisioningStaysOnTheCameraCard) {
    ResetFake();
    Fake().interfaces = Laptop();
    ASSERT_EQ(OpenServerSocket(Fake().mainWindow), 0);
    Fake().events.clear();
    ASSERT_TRUE(StartWindowOrder("00-0A-1B-2D-3E-4F", "192.168.77.50"));

    DeviceRequest discover;
    discover.type = DHCP_DISCOVER;
    DatagramSource onCameraCard = SourceAt({0, 0, 0, 0}, 3);
    std::memset(onCameraCard.localAddress, 255, 4);
    WindowRoad().Handle(BuildDeviceRequest(discover), onCameraCard);
    ASSERT_EQ(Fake().sent.size(), 1u);
    const std::vector<std::uint8_t>& offer = Fake().sent[0].bytes;
    EXPECT_EQ(std::vector<std::uint8_t>(&offer[20], &offer[24]),
              (std::vector<std::uint8_t>{192, 168, 77, 10}));
    EXPECT_EQ(std::vector<std::uint8_t>(&offer[236 + 9], &offer[236 + 13]),
              (std::vector<std::uint8_t>{192, 168, 77, 10}));
    EXPECT_EQ(Fake().sent[0].interfaceIndex, 3);

    // A request naming the Wi-Fi card's address does not count, once the pauses are over.
    Elapse(kPauseAfterOfferMs + kPauseWhileVerifyingMs);
    DeviceRequest request;
    request.type = DHCP_REQUEST;
    request.serverId = std::array<std::uint8_t, 4>{10, 0, 0, 5};
    request.verdict = 1;
    request.requested = std::array<std::uint8_t, 4>{192, 168, 77, 50};
    WindowRoad().Handle(BuildDeviceRequest(request), onCameraCard);
    EXPECT_TRUE(SingleExchangeRunning());
    EXPECT_EQ(Fake().sent.size(), 1u);

    request.serverId = std::array<std::uint8_t, 4>{192, 168, 77, 10};
    WindowRoad().Handle(BuildDeviceRequest(request), onCameraCard);
    ASSERT_EQ(Fake().sent.size(), 2u);
    EXPECT_EQ(Fake().sent[1].bytes[236 + 6], DHCP_ACK);
    EXPECT_EQ(Fake().sent[1].interfaceIndex, 3);
    EXPECT_EQ(Fake().sent[1].source, (Address{192, 168, 77, 10}));
}

}  // namespace
