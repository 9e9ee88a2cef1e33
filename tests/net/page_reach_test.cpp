// "Open Test Page" for a camera that the PC cannot reach, on a PC with two cards (netns.sh with
// TORVA_NETNS_LINKS=2): the office card carries the default route, and the camera's card holds,
// after TORVA_NETNS_TOOL_CARD, only a link-local address ("linklocal"), no address ("bare") or
// one in the cameras' subnet (unset). The provisioning succeeds over the camera's card either
// way; the box before the browser comes only where the page cannot be reached, and the command
// it gives makes the page reachable.

#include <net/if.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/main_window.h"
#include "protocol/bootp_message.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"

namespace {

using namespace std::chrono_literals;

constexpr char kMac[] = "00-0A-1B-2D-3E-71";
constexpr std::uint16_t kPagePort = 8080;

std::vector<std::uint8_t> Quad(const std::string& text) {
    std::vector<std::uint8_t> bytes(4);
    EXPECT_TRUE(ParseAddress(text.c_str(), bytes.data())) << text;
    return bytes;
}

class PageReachTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        if (Env("TORVA_NETNS_LINKS") != "2") GTEST_SKIP() << "needs TORVA_NETNS_LINKS=2";
        card = Env("TORVA_NETNS_TOOL_CARD");
        ResetFake();
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
    }
    void TearDown() override { CloseServerSocket(); }

    // The box's whole text for the camera at `camera` on eth0, with the command of this system.
    static std::string ExpectedBox(const std::string& camera, const std::string& command) {
        char format[1024] = {};  // longer than the 256 bytes of the other boxes' texts
        LoadUiString(IDS_PAGE_OUT_OF_REACH, format, sizeof format);
        char text[2048] = {};
        std::snprintf(text, sizeof text, format, camera.c_str(), Env("TORVA_TOOL_IF").c_str(),
                      "192.168.77.254", command.c_str());
        return text;
    }

    std::string card;  // TORVA_NETNS_TOOL_CARD: "linklocal", "bare" or "" (an address there)
};

TEST_F(PageReachTest, RoutingTableAndCardNameAsTheBoxReadsThem) {
    const int cameraCard = static_cast<int>(if_nametoindex(Env("TORVA_TOOL_IF").c_str()));
    const int officeCard = static_cast<int>(if_nametoindex(Env("TORVA_TOOL_WAN_IF").c_str()));
    ASSERT_NE(cameraCard, 0);
    ASSERT_NE(officeCard, 0);

    RouteToAddress route{};
    ASSERT_EQ(FindRoute(Quad(Env("TORVA_NEW_ADDR")).data(), &route), 0);
    if (card.empty()) {
        // The camera's network is the camera card's own subnet.
        EXPECT_EQ(route.interfaceIndex, cameraCard);
        EXPECT_TRUE(route.onLink);
        EXPECT_FALSE(route.defaultRoute);
    } else {
        // Only the default route through the office router leads there.
        EXPECT_EQ(route.interfaceIndex, officeCard);
        EXPECT_FALSE(route.onLink);
        EXPECT_TRUE(route.defaultRoute);
    }
    // The office's own subnet is no default route.
    ASSERT_EQ(FindRoute(Quad(Env("TORVA_OFFICE_ADDR")).data(), &route), 0);
    EXPECT_EQ(route.interfaceIndex, officeCard);
    EXPECT_FALSE(route.defaultRoute);

    char name[64] = {};
    ASSERT_EQ(InterfaceName(cameraCard, name, sizeof name), 0);
    EXPECT_EQ(std::string(name), Env("TORVA_TOOL_IF"));
    EXPECT_NE(InterfaceName(0, name, sizeof name), 0);

    char command[256] = {};
    const std::uint8_t address[4] = {192, 168, 77, 254};
    const std::uint8_t mask[4] = {255, 255, 255, 0};
    AddAddressCommand("eth0", address, mask, command, sizeof command);
    EXPECT_EQ(std::string(command), "sudo ip addr add 192.168.77.254/24 dev eth0");
    const std::uint8_t mask16[4] = {255, 255, 0, 0};
    AddAddressCommand("enp0s31f6", address, mask16, command, sizeof command);
    EXPECT_EQ(std::string(command), "sudo ip addr add 192.168.77.254/16 dev enp0s31f6");
}

TEST_F(PageReachTest, ProvisionedCameraOutOfReachGetsTheBoxThenThePage) {
    const std::string newIp = Env("TORVA_NEW_ADDR");
    NamespaceProcess camera(
        Env("TORVA_NS_CAMERA"),
        {TORVA_SIM_CAMERA, "--mac", kMac, "--interface", Env("TORVA_CAMERA_IF"), "--interval-ms",
         "1000", "--http-port", std::to_string(kPagePort), "--duration-s", "60"});
    ASSERT_TRUE(camera.Started());
    ASSERT_TRUE(ServeUntil([] { return RowCount(kMac) > 0; }, 5s)) << "never listed";

    // The provisioning works over the camera's card, whatever address that card holds.
    ASSERT_TRUE(ConfirmSetup(kMac, newIp));
    ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
    ASSERT_TRUE(ServeUntil([] { return !SingleExchangeRunning(); }, 20s))
        << "the camera's request was not answered";
    ASSERT_FALSE(
        camera.WaitForLine("got ack " + std::string(kMac) + " address " + newIp, 5s).empty());
    ASSERT_FALSE(camera.WaitForLine("serving page", 5s).empty());
    ASSERT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
    // The row shows the camera's answer after its address; the selection takes the address.
    // With an address in the camera's subnet the PC asks ARP on its card; without, only the
    // office's default route leads there and the camera is not asked, as the box that comes
    // next says.
    ASSERT_TRUE(ServeUntil([] { return ProgressWindow() == nullptr; }, 5s));
    ASSERT_EQ(RowAddress(kMac), newIp + (card.empty() ? " (ARP ok)" : " (not asked)"));

    // The user focuses the camera's row and presses "Open Test Page".
    for (FakeRow& row : Fake().rows) row.focused = row.mac == kMac;
    UpdateSelection(Fake().mainWindow);
    ASSERT_STREQ(g_state.selectedIp, newIp.c_str());
    ASSERT_EQ(OnMainCommand(Fake().mainWindow, IDC_OPEN_TEST_PAGE), 1);
    EXPECT_EQ(Fake().openedUrls, std::vector<std::string>{"http://" + newIp + "/"});

    if (card.empty()) {
        EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
        EXPECT_NE(HttpGet(newIp, kPagePort).find("200 OK"), std::string::npos);
        return;
    }
    const std::string command = "sudo ip addr add 192.168.77.254/24 dev " + Env("TORVA_TOOL_IF");
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, ExpectedBox(newIp, command));
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Warning);
    EXPECT_LT(EventIndex("message "), EventIndex("open-url "));

    // The box is right: the page cannot be had, and the command it gives (run here as root,
    // without sudo) brings it.
    EXPECT_TRUE(HttpGet(newIp, kPagePort).empty());
    const std::string asRoot = command.substr(std::string("sudo ").size());
    ASSERT_EQ(std::system(asRoot.c_str()), 0) << asRoot;
    const std::string page = HttpGet(newIp, kPagePort);
    EXPECT_NE(page.find("200 OK"), std::string::npos) << page;
    EXPECT_NE(page.find(kMac), std::string::npos) << page;
}

}  // namespace
