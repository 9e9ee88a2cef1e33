// A batch setup through real sockets: the portable program with the recording window side and
// the Linux socket layer in the tool's namespace, five simulated cameras side by side in the
// camera's namespace, and the quiet host (it answers ARP, not ping) holding one address of the
// range. Each camera that is offered an address costs its 13 s of real pauses, so the case
// lasts about a minute. The reply timer's expiry is the window side's: the test fires it once
// the silent camera has had its chance, as the window side does after its 60 s.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/device_list.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "log/packet_log.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/settings_file.h"
#include "tests/fake/fake_platform.h"
#include "tests/faults/fault_support.h"
#include "tests/net/batch_support.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Quad(const std::string& text) {
    std::uint8_t bytes[4] = {};
    ParseAddress(text.c_str(), bytes);
    return Bytes(bytes, bytes + 4);
}

// "02-4C-58-00-00-01" as the six bytes of chaddr.
Bytes MacBytes(const std::string& mac) {
    Bytes bytes;
    for (std::size_t at = 0; at < mac.size(); at += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(mac.substr(at, 2), nullptr, 16)));
    return bytes;
}

// What the reply of `type` to the camera whose requests carry `xid` and `mac` must be, field
// by field: the address `yiaddr` from the PC `server` (siaddr and option 54), its host name in
// sname, then the settings file's mask and router and the credential token in option 43.
Bytes ExpectedReply(std::uint8_t type, const Bytes& xid, const std::string& mac,
                    const std::string& yiaddr, const std::string& server,
                    const std::string& hostName, const Bytes& mask, const Bytes& router,
                    const std::string& token) {
    Bytes b(sizeof(BootpMessage), 0);
    b[0] = 2;
    b[1] = 1;
    b[2] = 6;
    std::copy(xid.begin(), xid.end(), b.begin() + 4);
    const Bytes address = Quad(yiaddr), pc = Quad(server), hardware = MacBytes(mac);
    std::copy(address.begin(), address.end(), b.begin() + 16);
    std::copy(pc.begin(), pc.end(), b.begin() + 20);
    std::copy(hardware.begin(), hardware.end(), b.begin() + 28);
    std::copy(hostName.begin(), hostName.end(), b.begin() + 44);
    std::size_t at = 236;
    for (std::uint8_t v : {99, 130, 83, 99, 53, 1}) b[at++] = v;
    b[at++] = type;
    b[at++] = 54;
    b[at++] = 4;
    for (std::uint8_t v : pc) b[at++] = v;
    b[at++] = 1;
    b[at++] = 4;
    for (std::uint8_t v : mask) b[at++] = v;
    b[at++] = 3;
    b[at++] = 4;
    for (std::uint8_t v : router) b[at++] = v;
    b[at++] = 43;
    b[at++] = static_cast<std::uint8_t>(token.size());
    for (char c : token) b[at++] = static_cast<std::uint8_t>(c);
    b[at] = 255;
    return b;
}

// One simulated camera of the batch, and what must become of it.
struct Camera {
    std::string mac;
    std::vector<std::string> faults;  // switches of the simulated camera beyond the common ones
    std::string durationS;            // how long it runs (and asks)
    std::string newAddress;           // "" when it gets none
    bool offered;                     // an offer reaches it
    std::unique_ptr<NamespaceProcess> process;
};

class BatchRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        ResetFake();
        directory_ = std::filesystem::temp_directory_path() /
                     ("torva-batch-road-" + std::to_string(getpid()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        UsePacketLogFile((directory_ / "TORVA.LOG").c_str());
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
        ASSERT_NE(ServerSocket(), kNoSocket);
        // The settings file hands out a mask and a router: both go into every reply.
        const std::filesystem::path settings = directory_ / "TORVA.INI";
        std::ofstream(settings, std::ios::binary)
            << "[TORVA]\r\nSubnetMask=255.255.255.0\r\nRouter=" << Router() << "\r\n";
        UseSettingsFile(settings.c_str(), "TORVA");
    }
    void TearDown() override {
        CloseServerSocket();
        std::filesystem::remove_all(directory_);
    }
    std::string Router() const { return SubnetAddress(Env("TORVA_TOOL_ADDR"), 1); }
    std::string LogText() const {
        std::ifstream in(directory_ / "TORVA.LOG", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path directory_;
};

TEST_F(BatchRoadTest, FailuresAndTheHeldAddressAreSkippedAndTheOthersSetUp) {
    const std::string tool = Env("TORVA_TOOL_ADDR");
    const std::string camerasAt = Env("TORVA_CAMERA_ADDR");
    const std::string held = Env("TORVA_QUIET_HOST_ADDR");
    const int heldPart = std::stoi(held.substr(held.rfind('.') + 1));
    const std::string first = SubnetAddress(tool, heldPart - 1);
    const std::string afterHeld = SubnetAddress(tool, heldPart + 1);
    const std::string next = SubnetAddress(tool, heldPart + 2);

    // In the list's order (by MAC). The camera with another password is offered the first
    // address after the held one, which goes to the next camera; the one that has stopped
    // asking when its turn comes hands its address on as well.
    std::vector<Camera> cameras;
    cameras.push_back({"02-4C-58-00-00-01", {}, "150", first, true, nullptr});
    cameras.push_back({"02-4C-58-00-00-02", {"--password", "other"}, "150", "", true, nullptr});
    cameras.push_back({"02-4C-58-00-00-03", {}, "150", afterHeld, true, nullptr});
    // Listed, then silent: it runs for 3 s, long before its turn.
    cameras.push_back({"02-4C-58-00-00-04", {}, "3", "", false, nullptr});
    cameras.push_back({"02-4C-58-00-00-05", {}, "150", next, true, nullptr});
    Camera& otherPassword = cameras[1];
    Camera& silent = cameras[3];

    // The cameras' requests to port 67 and the replies to port 68, as they pass the PC's card.
    UdpPortCapture requests(Env("TORVA_TOOL_IF"), 67);
    UdpPortCapture replies(Env("TORVA_TOOL_IF"), 68);
    ASSERT_TRUE(requests.Open() && replies.Open());

    for (Camera& c : cameras) {
        std::vector<std::string> argv = {TORVA_SIM_CAMERA,
                                         "--mac",
                                         c.mac,
                                         "--interface",
                                         Env("TORVA_CAMERA_IF"),
                                         "--interval-ms",
                                         "1000",
                                         "--duration-s",
                                         c.durationS,
                                         "--http-port",
                                         "8080"};
        argv.insert(argv.end(), c.faults.begin(), c.faults.end());
        c.process = std::make_unique<NamespaceProcess>(Env("TORVA_NS_CAMERA"), argv);
        ASSERT_TRUE(c.process->Started());
    }
    ASSERT_TRUE(ServeUntil(
        [&] {
            for (const Camera& c : cameras)
                if (RowAddress(c.mac) != camerasAt) return false;
            return true;
        },
        5s))
        << "not every camera was listed";

    // The form's OK with all five checked: the run starts with the first camera's address.
    ConfirmBatchForm(first);
    ASSERT_EQ(StartBatch(Fake().mainWindow), 1);
    ASSERT_TRUE(BatchRunning());
    EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;

    // Three cameras are offered an address before the silent one's turn.
    ASSERT_TRUE(
        ServeUntil([&] { return g_state.targetMac == silent.mac || !BatchRunning(); }, 75s));
    ASSERT_TRUE(BatchRunning());
    EXPECT_EQ(FakeWindowOf(ProgressWindow()).texts[IDC_BATCH_CAMERA],
              "Camera 4 of 5: " + silent.mac + " -> " + next);
    // It has long stopped asking: three of its intervals pass unanswered, then the timer ends it.
    ServeFor(3s);
    EXPECT_EQ(g_state.awaitingDiscover, 1);
    EXPECT_TRUE(Fake().timerArmed);
    OnWakeTimerExpired(Fake().mainWindow);
    ASSERT_TRUE(ServeUntil([] { return !BatchRunning(); }, 25s));

    // No box; the summary names each camera's outcome, the held address and the counts.
    EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
    ASSERT_EQ(Fake().summaries.size(), 1u);
    const std::string setUp = "\tSet up\t\n";
    EXPECT_EQ(Fake().summaries[0],
              "MAC Address\tOld IP Address\tNew IP Address\tResult\tReason\n" + cameras[0].mac +
                  "\t" + camerasAt + "\t" + first + setUp + otherPassword.mac + "\t" + camerasAt +
                  "\t\tFailed\tRefused by the camera\n" + cameras[2].mac + "\t" + camerasAt + "\t" +
                  afterHeld + setUp + silent.mac + "\t" + camerasAt +
                  "\t\tFailed\tNo answer in time\n" + cameras[4].mac + "\t" + camerasAt + "\t" +
                  next + setUp + "\nSkipped, in use (1)\n" + held +
                  "\n\n3 set up; 2 failed (tried: refused or no answer); 0 not set up (never "
                  "tried).\n");
    EXPECT_EQ(Fake().summaryTips.at(0),
              (std::vector<std::string>{"", UiText(IDS_WRONG_CREDENTIALS), "",
                                        UiText(IDS_REPLY_TIMEOUT), ""}));
    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);
    EXPECT_FALSE(Fake().timerArmed);

    // The cameras themselves: three took their address; the other password was refused and
    // the silent camera sent nothing more. Stopped, each says how much it sent to port 67.
    for (Camera& c : cameras) {
        if (c.newAddress.empty()) continue;
        NamespaceProcess& p = *c.process;
        EXPECT_FALSE(
            p.WaitForLine("got ack " + c.mac + " address " + c.newAddress + " mask /24", 5s)
                .empty())
            << c.mac;
        EXPECT_FALSE(p.WaitForLine("serving page http://" + c.newAddress, 5s).empty()) << c.mac;
        EXPECT_EQ(RowAddress(c.mac), c.newAddress);
        EXPECT_EQ(IsChangedDevice(c.mac.c_str()), 1) << c.mac;
    }
    std::map<std::string, int> sentBy;
    for (Camera& c : cameras) sentBy[c.mac] = faults::SentBy(*c.process);
    EXPECT_EQ(CountLinesContaining(otherPassword.process->Lines(),
                                   "sent request " + otherPassword.mac + " verdict 0"),
              1);
    for (const Camera* c : {&otherPassword, &silent}) {
        EXPECT_EQ(CountLinesContaining(c->process->Lines(), "got ack"), 0) << c->mac;
        EXPECT_EQ(RowAddress(c->mac), camerasAt);
        EXPECT_EQ(IsChangedDevice(c->mac.c_str()), 0) << c->mac;
    }
    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).controlEnabled[IDC_SETUP_SEVERAL])
        << "two cameras are still to be set up";

    // Each offer and acknowledgement, byte for byte, to the camera it was meant for; the
    // camera that had stopped asking was sent nothing.
    std::map<std::string, Bytes> xidOf;
    for (const Bytes& request : requests.Take())
        if (request.size() >= 236) xidOf.emplace(MacOf(request), Bytes(&request[4], &request[8]));
    std::map<std::string, std::vector<Bytes>> repliesTo;
    for (const Bytes& reply : replies.Take())
        if (reply.size() >= 236) repliesTo[MacOf(reply)].push_back(reply);
    const std::string token = BuildCredentialToken("admin", "secret");
    for (const Camera& c : cameras) {
        SCOPED_TRACE(c.mac);
        ASSERT_EQ(xidOf.count(c.mac), 1u);
        const std::vector<Bytes>& sent = repliesTo[c.mac];
        const std::size_t expected = c.newAddress.empty() ? (c.offered ? 1 : 0) : 2;
        ASSERT_EQ(sent.size(), expected);
        // The offered address is the camera's own, or (refused) the one after the held one.
        const std::string offered = c.newAddress.empty() ? afterHeld : c.newAddress;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i], ExpectedReply(i == 0 ? DHCP_OFFER : DHCP_ACK, xidOf[c.mac], c.mac,
                                             offered, tool, Env("TORVA_TOOL_HOSTNAME"),
                                             {255, 255, 255, 0}, Quad(Router()), token))
                << (i == 0 ? "offer" : "ack");
        }
    }

    // The packet log holds every datagram the cameras sent, each under its camera, and every
    // reply; the password is in it in no form.
    ServeFor(500ms);
    const PortCounters port = ServerPortCounters();
    ASSERT_TRUE(port.found);
    EXPECT_EQ(port.drops, 0u);
    EXPECT_EQ(port.queuedBytes, 0u);
    const std::string log = LogText();
    const faults::LogRecords records = faults::SplitLog(log);
    ASSERT_TRUE(records.whole) << records.problem;
    for (const Camera& c : cameras) {
        SCOPED_TRACE(c.mac);
        const std::string macLine = "Client Hardware(MAC) address : " + c.mac + "\r\n";
        int received = 0, offers = 0, acks = 0;
        for (const std::string& r : records.records) {
            if (r.find(macLine) == std::string::npos) continue;
            received += r.find(" --- op(1) : BOOTP/DHCP Request\r\n") != std::string::npos;
            offers += r.find("(DHCP_OFFER)\r\n") != std::string::npos;
            acks += r.find("(DHCP_ACK)\r\n") != std::string::npos;
        }
        EXPECT_GT(sentBy[c.mac], 0);
        EXPECT_EQ(received, sentBy[c.mac]);
        EXPECT_EQ(offers, c.offered ? 1 : 0);
        EXPECT_EQ(acks, c.newAddress.empty() ? 0 : 1);
    }
    EXPECT_EQ(records.succeeded, 7);
    EXPECT_EQ(records.failed, 0);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);
}

}  // namespace
