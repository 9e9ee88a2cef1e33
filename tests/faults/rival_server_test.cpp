// Another DHCP server on the camera's segment: a real dnsmasq in a namespace of its own on the
// same bridge (run_fault_test.sh --rival), answering every DHCPDISCOVER from a range of its own.
// The tool's side is the portable program with the recording window side and the real sockets.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/provisioning.h"
#include "log/packet_log.h"
#include "log/packet_log_test_seam.h"
#include "protocol/bootp_message.h"
#include "tests/faults/fault_support.h"

namespace {

using namespace faults;

class RivalServerTest : public ToolTest {
  protected:
    RivalServerTest() : ToolTest("/tmp/torva-rival-XXXXXX") {}
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        if (Env("TORVA_NS_RIVAL").empty())
            GTEST_SKIP() << "needs the rival server: run through run_fault_test.sh --rival";
        ToolTest::SetUp();
    }

    // The camera's side with the switches of the case; its requests ask for broadcast replies,
    // so that the rival's offers reach it as well as the tool's.
    std::unique_ptr<NamespaceProcess> StartCamera(const std::string& mac,
                                                  std::vector<std::string> switches) {
        std::vector<std::string> argv = {TORVA_SIM_CAMERA,
                                         "--mac",
                                         mac,
                                         "--interface",
                                         Env("TORVA_CAMERA_IF"),
                                         "--interval-ms",
                                         "1000",
                                         "--duration-s",
                                         "90",
                                         "--broadcast-flag",
                                         "--http-port",
                                         "8080"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        return std::make_unique<NamespaceProcess>(Env("TORVA_NS_CAMERA"), argv);
    }

    // Nothing of the rival in the log: every record is whole and comes from the camera's
    // requests or the tool's replies.
    void ExpectLogOfCameraAndToolOnly(int cameraSent, int replies) {
        const LogRecords log = SplitLog(ReadFile(PacketLogPath()));
        EXPECT_TRUE(log.whole) << log.problem;
        EXPECT_EQ(log.received, cameraSent);
        EXPECT_EQ(log.succeeded, replies);
        for (const std::string& record : log.records) {
            if (record.find("op(1) : BOOTP/DHCP Request") == std::string::npos) continue;
            EXPECT_NE(record.find("Packet Header IP Address : " + Env("TORVA_CAMERA_ADDR")),
                      std::string::npos)
                << record.substr(0, 200);
        }
        EXPECT_EQ(ReadFile(PacketLogPath()).find(Env("TORVA_RIVAL_ADDR") + "\r\n"),
                  std::string::npos);
    }
};

// The simulated camera hears both offers and takes only the tool's, whose credential token it
// reads; the tool provisions it as if the rival were not there, and a request that names the
// rival from the target (as a camera that answered the rival once would send) is only listed.
TEST_F(RivalServerTest, CameraIsProvisionedWhileTheRivalAnswersEveryDiscover) {
    const std::string mac = "00-0A-1B-2D-4E-01";
    const std::string rival = Env("TORVA_RIVAL_ADDR");
    const std::string newIp = "192.168.77.61";
    auto camera = StartCamera(mac, {});
    ASSERT_TRUE(camera->Started());

    ASSERT_TRUE(ServeUntil([&] { return RowAddress(mac) == Env("TORVA_CAMERA_ADDR"); }, 5s));
    const std::string ignored = camera->WaitForLine("ignored offer " + mac, 10s);
    EXPECT_NE(ignored.find("server " + rival), std::string::npos) << ignored;

    ASSERT_TRUE(ConfirmSetup(mac, newIp));
    // A request from the target that names the rival, waiting in the queue with the camera's
    // next discover.
    {
        const int s = CameraSocket(0);
        ASSERT_GE(s, 0);
        BootpMessage request{};
        request.op = kBootRequest;
        request.htype = 1;
        request.hlen = 6;
        const std::uint8_t chaddr[6] = {0x00, 0x0A, 0x1B, 0x2D, 0x4E, 0x01};
        std::memcpy(request.chaddr.data(), chaddr, sizeof chaddr);
        const std::string tag = EncodedDeviceTag();
        std::vector<std::uint8_t> o = {
            99, 130, 83, 99, DHCP_MSG_TYPE, 1, DHCP_REQUEST, DHCP_SERV_IDENTIFIER, 4};
        std::uint8_t rivalBytes[4];
        inet_pton(AF_INET, rival.c_str(), rivalBytes);
        o.insert(o.end(), rivalBytes, rivalBytes + 4);
        o.push_back(DHCP_VENDER_SPEC);
        o.push_back(static_cast<std::uint8_t>(tag.size()));
        o.insert(o.end(), tag.begin(), tag.end());
        o.insert(o.end(), {DHCP_AUTH_CHK, 1, 1, DHCP_END_OPT});
        std::memcpy(request.options.data(), o.data(), o.size());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(67);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        ASSERT_EQ(sendto(s, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to),
                  static_cast<ssize_t>(sizeof request));
        close(s);
    }

    ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
    ASSERT_TRUE(ServeUntil([] { return !SingleExchangeRunning(); }, 20s));
    const std::string ack = camera->WaitForLine("got ack " + mac, 5s);
    EXPECT_NE(ack.find("address " + newIp + " mask /24"), std::string::npos) << ack;
    ServeFor(500ms);
    const int sent = SentBy(*camera);
    ASSERT_GT(sent, 0);

    // Only the tool's offer was taken, every offer of the rival ignored.
    EXPECT_EQ(CountLinesContaining(camera->Lines(), "heard offer"), 1);
    EXPECT_EQ(CountLinesContaining(camera->Lines(), "heard offer " + mac + " yiaddr " + newIp +
                                                        " server " + Env("TORVA_TOOL_ADDR")),
              1);
    EXPECT_GE(CountLinesContaining(camera->Lines(), "ignored offer " + mac), 1);
    EXPECT_EQ(CountLinesContaining(camera->Lines(), "server " + rival),
              CountLinesContaining(camera->Lines(), "ignored"));
    // No box: the provisioning ended with the acknowledgement, and the note of the rival went
    // with it.
    EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
    // The camera's answer at its new address is shown for a moment; then the window closes.
    ASSERT_TRUE(ServeUntil([] { return ProgressWindow() == nullptr; }, 5s));
    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);
    EXPECT_FALSE(Fake().timerArmed);
    ASSERT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(RowAddress(mac), newIp + " (ARP ok)");
    EXPECT_EQ(IsChangedDevice(mac.c_str()), 1);
    ExpectLogOfCameraAndToolOnly(sent + 1, 2);
}

// A camera that takes the first offer it hears takes the rival's: its request names the rival,
// the tool only lists it and goes on waiting, and when the reply timer expires the time-out box
// is followed by the box that names the rival and what to do.
TEST_F(RivalServerTest, CameraThatTakesTheRivalsOfferIsToldWhy) {
    const std::string mac = "00-0A-1B-2D-4E-02";
    const std::string rival = Env("TORVA_RIVAL_ADDR");
    ASSERT_TRUE(ConfirmSetup(mac, "192.168.77.62"));
    auto camera = StartCamera(mac, {"--take-first-offer"});
    ASSERT_TRUE(camera->Started());

    // The rival is quicker: the tool reads the camera's discover only once the camera has
    // taken the rival's offer and asked for it. (dnsmasq pings the address it means to offer
    // first, which holds its offer back for a few seconds.)
    const std::string heard = camera->WaitForLine("heard offer " + mac, 10s);
    EXPECT_NE(heard.find("server " + rival), std::string::npos) << heard;
    ASSERT_FALSE(camera->WaitForLine("sent request " + mac, 3s).empty());
    const std::string rivalAck = camera->WaitForLine("got ack " + mac, 3s);
    EXPECT_NE(rivalAck.find("address 192.168.77.1"), std::string::npos) << rivalAck;

    // The tool offers (and pauses), then reads the request that names the rival.
    ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 3s));
    ServeFor(1s);
    EXPECT_TRUE(SingleCameraOffered());
    EXPECT_TRUE(Fake().timerArmed);
    EXPECT_TRUE(Fake().messages.empty());
    EXPECT_FALSE(FakeWindowOf(Fake().mainWindow).enabled);
    EXPECT_EQ(RowAddress(mac), Env("TORVA_CAMERA_ADDR"));
    EXPECT_EQ(CountLinesContaining(camera->Lines(), "heard offer"), 1);

    ASSERT_TRUE(ExpireSingleExchange());
    ASSERT_EQ(Fake().messages.size(), 2u);
    EXPECT_EQ(Fake().messages[0].text, UiText(IDS_REPLY_TIMEOUT));
    EXPECT_EQ(Fake().messages[1].text, AdviceNaming(rival));
    EXPECT_EQ(Fake().messages[1].kind, MessageKind::Warning);
    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);
    EXPECT_EQ(IsChangedDevice(mac.c_str()), 0);
    ASSERT_EQ(Fake().rows.size(), 1u);

    // A new provisioning forgets the note: its own time-out says nothing of the rival.
    ASSERT_TRUE(ConfirmSetup(mac, "192.168.77.63"));
    ServeFor(500ms);
    ASSERT_TRUE(ExpireSingleExchange());
    ASSERT_EQ(Fake().messages.size(), 3u);
    EXPECT_EQ(Fake().messages[2].text, UiText(IDS_REPLY_TIMEOUT));

    const int sent = SentBy(*camera);
    ASSERT_GT(sent, 0);
    ExpectLogOfCameraAndToolOnly(sent, 1);
}

}  // namespace
