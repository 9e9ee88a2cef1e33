// A link that goes down mid-provisioning. Between the offer and the request: the camera's cable
// is pulled at the switch (its bridge port goes down, the camera's link loses its carrier) and
// put back. While the acknowledgement is sent: the tool's own interface goes down, as a network
// manager takes it down when the PC's cable is pulled (on Linux a pulled cable alone leaves the
// send queued and it succeeds; a link that is down fails it, as it does on Windows).

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/provisioning.h"
#include "log/packet_log.h"
#include "log/packet_log_test_seam.h"
#include "protocol/bootp_message.h"
#include "tests/faults/fault_support.h"

namespace {

using namespace faults;
using Clock = std::chrono::steady_clock;

class LinkDownTest : public ToolTest {
  protected:
    LinkDownTest() : ToolTest("/tmp/torva-link-XXXXXX") {}
    void TearDown() override {
        CloseServerSocket();
        // Whatever the test did, the links are up again for the next one.
        RunCommand("ip -n " + Env("TORVA_NS_BRIDGE") + " link set p-cam up");
        RunCommand("ip link set dev " + Env("TORVA_TOOL_IF") + " up");
        ToolTest::TearDown();
    }
};

// Counts the replies to `chaddr` that reach the camera's link, and pulls the camera's cable for
// `down` as soon as the first offer is there.
struct Cablepuller {
    std::array<std::uint8_t, 6> chaddr{};
    std::chrono::milliseconds down{};
    std::atomic<int> offers{0};
    std::atomic<int> acks{0};
    std::atomic<bool> pulled{false};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Start() {
        thread = std::thread([this] { Watch(); });
    }
    void Join() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    void Watch() {
        const int listen = CameraSocket(68);
        if (listen < 0) return;
        Clock::time_point putBack{};
        while (!stop) {
            if (pulled && putBack != Clock::time_point{} && Clock::now() >= putBack) {
                RunCommand("ip -n " + Env("TORVA_NS_BRIDGE") + " link set p-cam up");
                putBack = {};
            }
            pollfd p{listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            BootpMessage reply{};
            if (recv(listen, &reply, sizeof reply, 0) != static_cast<ssize_t>(sizeof reply))
                continue;
            if (reply.op != kBootReply ||
                std::memcmp(reply.chaddr.data(), chaddr.data(), chaddr.size()) != 0)
                continue;
            if (reply.options[6] == DHCP_ACK) ++acks;
            if (reply.options[6] != DHCP_OFFER) continue;
            ++offers;
            if (!pulled) {
                RunCommand("ip -n " + Env("TORVA_NS_BRIDGE") + " link set p-cam down");
                pulled = true;
                putBack = Clock::now() + down;
            }
        }
        close(listen);
    }
};

// The cable is pulled once the offer is on the camera's link, and put back 6 s later; the
// camera answers 3 s after the offer, so its request is lost, and it waits 12 s for the ack
// (longer than the tool's pauses, as every camera must) before it discovers again. The reply timer
// ends the provisioning with IDS_REPLY_TIMEOUT alone, the main window comes back, and a new setup
// of the same camera goes through once the link is back.
TEST_F(LinkDownTest, BetweenOfferAndRequestTheTimeoutEndsItAndANewSetupWorks) {
    const std::string mac = "00-0A-1B-2D-5E-01";
    const std::string newIp = "192.168.77.71";
    NamespaceProcess camera(Env("TORVA_NS_CAMERA"),
                            {TORVA_SIM_CAMERA, "--mac", mac, "--interface", Env("TORVA_CAMERA_IF"),
                             "--interval-ms", "1000", "--duration-s", "120", "--request-delay-ms",
                             "3000", "--ack-wait-ms", "12000", "--http-port", "8080"});
    ASSERT_TRUE(camera.Started());
    Cablepuller puller;
    puller.chaddr = {0x00, 0x0A, 0x1B, 0x2D, 0x5E, 0x01};
    puller.down = 6s;
    puller.Start();

    ASSERT_TRUE(ServeUntil([&] { return RowAddress(mac) == Env("TORVA_CAMERA_ADDR"); }, 5s));
    ASSERT_TRUE(ConfirmSetup(mac, newIp));
    ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
    // Through the pauses: the link is up again and the camera, which never had an answer,
    // discovers anew. Its discovers are only listed: no second offer.
    ASSERT_TRUE(ServeUntil(
        [&] { return !camera.WaitForLine("no ack " + mac, std::chrono::milliseconds(5)).empty(); },
        20s));
    EXPECT_TRUE(puller.pulled);
    ServeFor(2s);
    EXPECT_EQ(puller.offers, 1);
    EXPECT_TRUE(SingleCameraOffered());
    EXPECT_TRUE(Fake().messages.empty());

    ASSERT_TRUE(ExpireSingleExchange());
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, UiText(IDS_REPLY_TIMEOUT));
    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_EQ(IsChangedDevice(mac.c_str()), 0);
    EXPECT_EQ(RowAddress(mac), Env("TORVA_CAMERA_ADDR"));

    // The user sets the same camera up again.
    ASSERT_TRUE(ConfirmSetup(mac, newIp));
    ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
    ASSERT_TRUE(ServeUntil([] { return !SingleExchangeRunning(); }, 20s));
    const std::string ack = camera.WaitForLine("got ack " + mac, 5s);
    EXPECT_NE(ack.find("address " + newIp + " mask /24"), std::string::npos) << ack;
    EXPECT_EQ(Fake().messages.size(), 1u);
    // The camera's answer at its new address is shown for a moment; then the window closes.
    ASSERT_TRUE(ServeUntil([] { return ProgressWindow() == nullptr; }, 5s));
    EXPECT_EQ(RowAddress(mac), newIp + " (ARP ok)");
    EXPECT_EQ(IsChangedDevice(mac.c_str()), 1);
    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);

    ServeFor(300ms);
    puller.Join();
    EXPECT_EQ(puller.offers, 2);
    EXPECT_EQ(puller.acks, 1);
    const int sent = SentBy(camera);
    const LogRecords log = SplitLog(ReadFile(PacketLogPath()));
    EXPECT_TRUE(log.whole) << log.problem;
    // Everything that reached the tool is recorded; the one request the camera sent while its
    // cable was out never arrived.
    EXPECT_EQ(log.received, sent - 1);
    EXPECT_EQ(log.succeeded, 3);  // two offers and the acknowledgement
    EXPECT_EQ(log.failed, 0);
}

// The tool's interface goes down after the camera's request has arrived: the acknowledgement
// cannot be sent. The user gets the failure box, the log gets the FAILED record behind every
// record before it, and the program leaves through Exit.
TEST_F(LinkDownTest, WhileTheAckIsSentTheFailureIsShownLoggedAndTheProgramEnds) {
    const std::string mac = "00-0A-1B-2D-5E-02";
    const std::string newIp = "192.168.77.72";
    NamespaceProcess camera(Env("TORVA_NS_CAMERA"),
                            {TORVA_SIM_CAMERA, "--mac", mac, "--interface", Env("TORVA_CAMERA_IF"),
                             "--interval-ms", "1000", "--duration-s", "60", "--http-port", "8080"});
    ASSERT_TRUE(camera.Started());
    ASSERT_TRUE(ServeUntil([&] { return RowAddress(mac) == Env("TORVA_CAMERA_ADDR"); }, 5s));
    ASSERT_TRUE(ConfirmSetup(mac, newIp));
    ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
    ASSERT_FALSE(camera.WaitForLine("sent request " + mac, 2s).empty());

    ASSERT_EQ(RunCommand("ip link set dev " + Env("TORVA_TOOL_IF") + " down"), 0);
    // The request is held through the pauses; their end, a deadline of the road, sends the
    // acknowledgement, and the send fails.
    ASSERT_TRUE(ServeUntil([] { return ServerSocket() == kNoSocket; }, 15s));

    ASSERT_EQ(Fake().messages.size(), 1u);
    int error = 0;
    EXPECT_EQ(std::sscanf(Fake().messages[0].text.c_str(),
                          "Calling sendto() failed for reply.(Err=%d)", &error),
              1)
        << Fake().messages[0].text;
    EXPECT_NE(error, 0);
    char expected[256] = {};
    std::snprintf(expected, sizeof expected, "Calling sendto() failed for reply.(Err=%d)", error);
    EXPECT_EQ(Fake().messages[0].text, expected);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Plain);
    std::printf("link down while the ack is sent: \"%s\"\n", expected);
    // The server socket is closed, the exchange forgotten and the way out posted.
    EXPECT_EQ(ServerSocket(), kNoSocket);
    ASSERT_EQ(Fake().postedCommands, std::vector<int>{IDC_CANCEL_BUTTON});
    // The acknowledgement never left: the camera keeps its address, and the list says so.
    EXPECT_EQ(RowAddress(mac), Env("TORVA_CAMERA_ADDR"));
    EXPECT_EQ(IsChangedDevice(mac.c_str()), 0);
    EXPECT_FALSE(WindowRoad().HasExchange(mac.c_str()));
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_EQ(OnMainCommand(Fake().mainWindow, IDC_CANCEL_BUTTON), 1);
    EXPECT_EQ(Fake().quitCode, 0);

    EXPECT_TRUE(camera.WaitForLine("got ack", 2s).empty());
    const int sent = SentBy(camera);
    const LogRecords log = SplitLog(ReadFile(PacketLogPath()));
    EXPECT_TRUE(log.whole) << log.problem;
    EXPECT_EQ(log.received, sent);
    EXPECT_EQ(log.succeeded, 1);  // the offer
    EXPECT_EQ(log.failed, 1);
    ASSERT_FALSE(log.records.empty());
    EXPECT_NE(log.records.back().find("(DHCP_ACK)"), std::string::npos);
    EXPECT_NE(log.records.back().find("Sorry...Setting New IP FAILED..."), std::string::npos);
}

}  // namespace
