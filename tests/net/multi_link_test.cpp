// A PC with two network cards (netns.sh with TORVA_NETNS_LINKS=2): the office link, listed
// first and carrying the default route, and the camera's link without any route beyond its
// subnet. Each camera is provisioned over its own card: its offer and acknowledgement name that
// card's address and leave by that card alone, as packet captures on both cards show.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

bool Listed(const std::string& mac) {
    return RowCount(mac) > 0;
}

Bytes Quad(const std::string& text) {
    in_addr a{};
    inet_pton(AF_INET, text.c_str(), &a);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&a.s_addr);
    return Bytes(p, p + 4);
}

class MultiLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        if (Env("TORVA_NETNS_LINKS") != "2") GTEST_SKIP() << "needs TORVA_NETNS_LINKS=2";
        ResetFake();
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
    }
    void TearDown() override { CloseServerSocket(); }

    // One provisioning of the camera `mac` that runs in namespace `ns` on its link `cameraIf`,
    // to `newIp`. Returns the camera's "heard offer" line.
    std::string Provision(const std::string& ns, const std::string& cameraIf,
                          const std::string& mac, const std::string& newIp) {
        NamespaceProcess camera(ns, {TORVA_SIM_CAMERA, "--mac", mac, "--interface", cameraIf,
                                     "--interval-ms", "1000", "--duration-s", "60"});
        EXPECT_TRUE(camera.Started());
        EXPECT_TRUE(ServeUntil([&] { return Listed(mac); }, 5s)) << mac << " never listed";

        EXPECT_TRUE(ConfirmSetup(mac, newIp));

        EXPECT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
        const std::string offer = camera.WaitForLine("heard offer " + mac, 5s);
        EXPECT_TRUE(ServeUntil([] { return !SingleExchangeRunning(); }, 20s))
            << "the camera's request was not answered";
        EXPECT_FALSE(camera.WaitForLine("got ack " + mac + " address " + newIp, 5s).empty())
            << "the camera got no acknowledgement";
        EXPECT_TRUE(Fake().messages.empty())
            << (Fake().messages.empty() ? "" : Fake().messages[0].text);
        return offer;
    }
};

// Checks that `captured` holds exactly the offer and the acknowledgement naming `server`.
void ExpectOfferAndAckNaming(const std::vector<Bytes>& captured, const Bytes& server) {
    ASSERT_EQ(captured.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Bytes& reply = captured[i];
        ASSERT_EQ(reply.size(), 492u);
        EXPECT_EQ(reply[236 + 6], i == 0 ? 2 : 5);                    // DHCPOFFER, DHCPACK
        EXPECT_EQ(Bytes(&reply[20], &reply[24]), server);             // siaddr
        EXPECT_EQ(reply[236 + 7], 54);                                // option 54
        EXPECT_EQ(Bytes(&reply[236 + 9], &reply[236 + 13]), server);  // its address
    }
}

TEST_F(MultiLinkTest, EachCameraIsAnsweredOnItsOwnCardWithThatCardsAddress) {
    UdpPortCapture cameraCard(Env("TORVA_TOOL_IF"), 68);
    UdpPortCapture officeCard(Env("TORVA_TOOL_WAN_IF"), 68);
    ASSERT_TRUE(cameraCard.Open() && officeCard.Open());

    // The camera on the card without a route, while the host name names the office card.
    const std::string camera = Env("TORVA_TOOL_ADDR");
    const std::string offer = Provision(Env("TORVA_NS_CAMERA"), Env("TORVA_CAMERA_IF"),
                                        "00-0A-1B-2D-3E-61", Env("TORVA_NEW_ADDR"));
    EXPECT_NE(offer.find("server " + camera), std::string::npos) << offer;
    ExpectOfferAndAckNaming(cameraCard.Take(), Quad(camera));
    EXPECT_TRUE(officeCard.Take().empty()) << "a reply leaked onto the office card";

    // A second camera, on the office card, set up afterwards, is told that card's address.
    const std::string office = Env("TORVA_TOOL_WAN_ADDR");
    const std::string second = Provision(Env("TORVA_NS_OFFICE"), Env("TORVA_OFFICE_IF"),
                                         "00-0A-1B-2D-3E-62", "192.168.78.50");
    EXPECT_NE(second.find("server " + office), std::string::npos) << second;
    ExpectOfferAndAckNaming(officeCard.Take(), Quad(office));
    EXPECT_TRUE(cameraCard.Take().empty()) << "a reply leaked onto the camera's card";
}

}  // namespace
