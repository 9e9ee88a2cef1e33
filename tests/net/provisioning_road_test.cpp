// The road of a provisioning through real sockets: the portable program with the recording
// window side and the Linux socket layer, in the tool's namespace, against the simulated camera
// in its own namespace. Each case lasts some 15 s: the 13 s of pauses after the offer are real.
// The pauses are deadlines of the window's road, which the wake timer serves (ServeUntil fires it
// as the front end's timer would). Where a case waits for the reply time, the test moves the
// road's clock on by it once the camera has had its chance, as 60 s of waiting would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/answer_check.h"
#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "log/packet_log.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/setup_form.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"

namespace {

using namespace std::chrono_literals;

// What the camera's request leads to.
enum class Outcome {
    Accepted,  // acknowledged: the camera takes the address, the list shows it
    Refused,   // the verdict is refused with `refusalMessage`
    Expires,   // no request that counts arrives: the reply timer ends it with IDS_REPLY_TIMEOUT
};

struct RoadCase {
    std::string name;
    std::string cameraNamespaceEnv;
    std::string listedAsEnv;  // the camera's address before the change; "" for none
    std::string mac;
    int newIpLastPart;     // in the test network's subnet; each case its own address
    std::string password;  // typed by the user; the camera expects "secret"
    std::string subnetMask;
    std::vector<std::string> cameraFaults;  // switches of the simulated camera
    Outcome outcome;
    std::string maskSeen;         // as the camera reports it from option 1
    int refusalMessage;           // string id shown when refused
    bool logIsDirectory = false;  // a directory stands where the packet log would be
    std::string adviceNames =
        {};  // the other server that the box after IDS_REPLY_TIMEOUT names; "" for none
};

class ProvisioningRoadTest : public ::testing::TestWithParam<RoadCase> {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        ResetFake();
        logDirectory_ = std::filesystem::temp_directory_path() /
                        ("torva-road-" + std::to_string(getpid()) + "-" + GetParam().name);
        std::filesystem::remove_all(logDirectory_);
        std::filesystem::create_directories(logDirectory_);
        const std::filesystem::path log = logDirectory_ / "TORVA.LOG";
        if (GetParam().logIsDirectory) std::filesystem::create_directory(log);
        UsePacketLogFile(log.c_str());
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
        ASSERT_NE(ServerSocket(), kNoSocket);
    }
    void TearDown() override {
        CloseServerSocket();
        std::filesystem::remove_all(logDirectory_);
    }
    // The case's new address: the test network's, with the case's last part.
    static std::string NewAddressOf(const RoadCase& c) {
        const std::string network = Env("TORVA_NEW_ADDR");
        return network.substr(0, network.rfind('.') + 1) + std::to_string(c.newIpLastPart);
    }
    // The simulated camera's command line for the case, its faults last.
    static std::vector<std::string> CameraArguments(const RoadCase& c) {
        std::vector<std::string> argv = {
            TORVA_SIM_CAMERA, "--mac",        c.mac,        "--interface", Env("TORVA_CAMERA_IF"),
            "--user",         "admin",        "--password", "secret",      "--interval-ms",
            "1000",           "--duration-s", "60",         "--http-port", "8080"};
        argv.insert(argv.end(), c.cameraFaults.begin(), c.cameraFaults.end());
        return argv;
    }
    std::string LogText() const {
        if (std::filesystem::is_directory(logDirectory_ / "TORVA.LOG")) return {};
        std::ifstream in(logDirectory_ / "TORVA.LOG", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path logDirectory_;
};

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_P(ProvisioningRoadTest, CameraGetsItsAddressOrTheRefusalIsShown) {
    const RoadCase& c = GetParam();
    const std::string newIp = NewAddressOf(c);
    const std::string before = c.listedAsEnv.empty() ? "" : Env(c.listedAsEnv.c_str());
    const std::vector<std::string> argv = CameraArguments(c);
    NamespaceProcess camera(Env(c.cameraNamespaceEnv.c_str()), argv);
    ASSERT_TRUE(camera.Started());
    const bool discovers = std::find(argv.begin(), argv.end(), "--no-discover") == argv.end();

    // 1. The camera's discovers list it under its current address.
    if (discovers) {
        ASSERT_TRUE(ServeUntil([&] { return RowAddress(c.mac) == before; }, 5s))
            << "listed as " << RowAddress(c.mac);
    }

    // 2. The setup form's OK, as RunSetup carries it out: the camera's exchange on the road, the
    //    main window off, the wake timer armed for the reply time; the state keeps no secret.
    ASSERT_TRUE(ConfirmSetup(c.mac, newIp, c.password, c.subnetMask));
    EXPECT_EQ(g_state.password[0], '\0');
    EXPECT_EQ(g_state.credentialToken[0], '\0');

    if (!discovers) {
        // A camera that never asks is never answered; the timer ends the wait.
        EXPECT_FALSE(ServeUntil([] { return !SingleExchangeRunning(); }, 4s));
    } else {
        // 3. The next discover is answered with an offer (and its 13 s of pauses); the
        //    camera's request follows.
        ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
        const std::string offer = camera.WaitForLine("heard offer", 5s);
        EXPECT_NE(offer.find("yiaddr " + newIp + " server " + Env("TORVA_TOOL_ADDR")),
                  std::string::npos)
            << offer;
        EXPECT_FALSE(camera.WaitForLine("sent request " + c.mac, 2s).empty());
        const bool answered = ServeUntil([] { return !SingleExchangeRunning(); }, 20s);
        ASSERT_EQ(answered, c.outcome != Outcome::Expires);
        // A camera set up is asked at its new address before the progress window closes.
        if (c.outcome == Outcome::Accepted) {
            ASSERT_TRUE(ServeUntil([] { return ProgressWindow() == nullptr; }, 10s));
        }
    }

    if (c.outcome == Outcome::Expires) {
        // The request did not count (or never came): still waiting, the timer still running,
        // the camera still listed where it was.
        EXPECT_TRUE(Fake().timerArmed);
        EXPECT_TRUE(Fake().messages.empty());
        EXPECT_FALSE(FakeWindowOf(Fake().mainWindow).enabled);
        if (discovers) {
            EXPECT_EQ(RowAddress(c.mac), before);
        }
        ASSERT_TRUE(ExpireSingleExchange());
        ASSERT_EQ(Fake().messages.size(), c.adviceNames.empty() ? 1u : 2u);
        EXPECT_EQ(Fake().messages[0].text, UiText(IDS_REPLY_TIMEOUT));
        if (!c.adviceNames.empty()) {
            EXPECT_EQ(Fake().messages[1].text, AdviceNaming(c.adviceNames));
        }
        EXPECT_FALSE(WindowRoad().HasExchange(c.mac.c_str()));
        EXPECT_TRUE(camera.WaitForLine("got ack", 1s).empty());
        EXPECT_EQ(IsChangedDevice(c.mac.c_str()), 0);
    }

    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);
    EXPECT_FALSE(Fake().timerArmed);
    if (c.outcome == Outcome::Accepted) {
        if (c.logIsDirectory) {
            // The log that cannot be written is told once, at the first record, naming its
            // path; the provisioning goes on to its end all the same.
            ASSERT_EQ(Fake().messages.size(), 1u);
            EXPECT_EQ(
                Fake().messages[0].text.rfind("The packet log cannot be written (error 21):\n", 0),
                0u)
                << Fake().messages[0].text;
            EXPECT_NE(Fake().messages[0].text.find((logDirectory_ / "TORVA.LOG").string()),
                      std::string::npos)
                << Fake().messages[0].text;
        } else {
            EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
        }
        const std::string ack = camera.WaitForLine("got ack " + c.mac, 5s);
        EXPECT_NE(ack.find("address " + newIp + " mask " + c.maskSeen), std::string::npos) << ack;
        ASSERT_FALSE(camera.WaitForLine("serving page", 5s).empty());
        const std::string page = HttpGet(newIp, 8080);
        EXPECT_NE(page.find("200 OK"), std::string::npos) << page;
        EXPECT_NE(page.find("LX-70 test page"), std::string::npos) << page;
        EXPECT_NE(page.find(c.mac), std::string::npos) << page;
        // The list shows the address the camera asked for in option 50 (none: shown empty), and
        // that it answers there: its card is on the PC's link, so ARP asked.
        const bool asked = std::find(argv.begin(), argv.end(), "--no-option50") == argv.end();
        EXPECT_EQ(RowAddress(c.mac), asked ? newIp + " (ARP ok)" : "");
        EXPECT_EQ(IsChangedDevice(c.mac.c_str()), 1);
        EXPECT_EQ(g_state.newIp[0], '\0');
    } else if (c.outcome == Outcome::Refused) {
        ASSERT_EQ(Fake().messages.size(), 1u);
        EXPECT_EQ(Fake().messages[0].text, UiText(c.refusalMessage));
        // No acknowledgement: the camera keeps its address and is not counted as changed.
        EXPECT_TRUE(camera.WaitForLine("got ack", 3s).empty());
        EXPECT_EQ(RowAddress(c.mac), before);
        EXPECT_EQ(IsChangedDevice(c.mac.c_str()), 0);
    }

    // The packet log holds the road (or, where a directory stands in its place, nothing, and
    // the provisioning went on all the same); the password is in it in no form.
    const std::string log = LogText();
    if (c.logIsDirectory) {
        EXPECT_TRUE(log.empty());
    } else if (discovers) {
        EXPECT_GE(Count(log, " --- op(1) : BOOTP/DHCP Request\r\n"), 2u);
        EXPECT_EQ(Count(log, "(DHCP_OFFER)\r\n"), 1u);
        EXPECT_EQ(Count(log, "(DHCP_ACK)\r\n"), c.outcome == Outcome::Accepted ? 1u : 0u);
        EXPECT_EQ(Count(log, "Inputed password for LX-Server : ********\r\n"),
                  c.outcome == Outcome::Accepted ? 2u : 1u);
    }
    const std::string token = BuildCredentialToken("admin", c.password.c_str());
    EXPECT_EQ(log.find(c.password), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, ProvisioningRoadTest,
    ::testing::Values(
        RoadCase{"Accepted",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-4F",
                 50,
                 "secret",
                 "255.255.255.0",
                 {},
                 Outcome::Accepted,
                 "/24",
                 0},
        RoadCase{"AcceptedWithWiderMask",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-50",
                 51,
                 "secret",
                 "255.255.0.0",
                 {},
                 Outcome::Accepted,
                 "/16",
                 0},
        // A camera that has no address yet sends from 0.0.0.0 and is listed without one.
        RoadCase{"CameraWithoutAddress",
                 "TORVA_NS_BARE_CAMERA",
                 "",
                 "00-0A-1B-2D-3E-52",
                 53,
                 "secret",
                 "255.255.255.0",
                 {},
                 Outcome::Accepted,
                 "/24",
                 0},
        RoadCase{"AcceptedWithoutRequestedAddress",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-53",
                 54,
                 "secret",
                 "255.255.255.0",
                 {"--no-option50"},
                 Outcome::Accepted,
                 "/24",
                 0},
        RoadCase{"LogPathIsADirectory",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-54",
                 55,
                 "secret",
                 "255.255.255.0",
                 {},
                 Outcome::Accepted,
                 "/24",
                 0,
                 true},
        // Refusals, one for each verdict the camera can give.
        RoadCase{"WrongPassword",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-51",
                 52,
                 "guess",
                 "0.0.0.0",
                 {},
                 Outcome::Refused,
                 "",
                 IDS_WRONG_CREDENTIALS},
        RoadCase{"VerdictTwo",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-55",
                 56,
                 "secret",
                 "0.0.0.0",
                 {"--verdict", "2"},
                 Outcome::Refused,
                 "",
                 IDS_INVALID_REPLY},
        RoadCase{"NoVerdict",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-56",
                 57,
                 "secret",
                 "0.0.0.0",
                 {"--verdict", "none"},
                 Outcome::Refused,
                 "",
                 IDS_AUTH_RESULT_ERROR},
        // Requests that do not count, and a camera that never asks: the timer ends the wait.
        RoadCase{"RequestNamesAnotherServer",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-57",
                 58,
                 "secret",
                 "0.0.0.0",
                 {"--server-id", "192.168.77.250"},
                 Outcome::Expires,
                 "",
                 IDS_REPLY_TIMEOUT,
                 false,
                 "192.168.77.250"},
        RoadCase{"RequestWithAnotherTag",
                 "TORVA_NS_CAMERA",
                 "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-58",
                 59,
                 "secret",
                 "0.0.0.0",
                 {"--wrong-tag"},
                 Outcome::Expires,
                 "",
                 IDS_REPLY_TIMEOUT},
        RoadCase{"CameraNeverAsks",
                 "TORVA_NS_CAMERA",
                 "",
                 "00-0A-1B-2D-3E-59",
                 60,
                 "secret",
                 "0.0.0.0",
                 {"--no-discover"},
                 Outcome::Expires,
                 "",
                 IDS_REPLY_TIMEOUT}),
    [](const auto& info) { return info.param.name; });

// A camera that acknowledges but never puts the address on its card: asked every 2 s, it does
// not answer, and once its 60 s have passed on the road's clock the window says so in its last
// line and the row, then closes; a warning, no box.
class AnswerRoadTest : public ProvisioningRoadTest {};

TEST_P(AnswerRoadTest, CameraThatDidNotTakeItsAddressDoesNotAnswer) {
    const RoadCase& c = GetParam();
    const std::string newIp = NewAddressOf(c);
    const std::vector<std::string> argv = CameraArguments(c);
    NamespaceProcess camera(Env(c.cameraNamespaceEnv.c_str()), argv);
    ASSERT_TRUE(camera.Started());
    ASSERT_TRUE(ServeUntil([&] { return RowAddress(c.mac) == Env(c.listedAsEnv.c_str()); }, 5s));
    ASSERT_TRUE(ConfirmSetup(c.mac, newIp, c.password, c.subnetMask));
    ASSERT_TRUE(ServeUntil([] { return !SingleExchangeRunning(); }, 25s));
    EXPECT_FALSE(camera.WaitForLine("address not taken " + c.mac, 5s).empty());
    // Still asking: the window open, its last line saying what is asked.
    ServeUntil([] { return false; }, 3s);
    ASSERT_NE(ProgressWindow(), nullptr);
    EXPECT_EQ(FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL],
              "Asking whether the camera answers at " + newIp + "...");
    AdvanceRoadClockForTest(kAnswerWaitMs);
    ASSERT_TRUE(ServeUntil(
        [&] {
            return ProgressWindow() != nullptr &&
                   FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL] ==
                       "Answers at " + newIp + ": No answer in 60 s";
        },
        5s));
    ASSERT_TRUE(ServeUntil([] { return ProgressWindow() == nullptr; }, 5s));
    EXPECT_EQ(RowAddress(c.mac), newIp + " (no answer)");
    EXPECT_TRUE(Fake().messages.empty());
    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);
    EXPECT_EQ(IsChangedDevice(c.mac.c_str()), 1);
}

INSTANTIATE_TEST_SUITE_P(Cameras, AnswerRoadTest,
                         ::testing::Values(RoadCase{"AcceptedButNotTaken",
                                                    "TORVA_NS_CAMERA",
                                                    "TORVA_CAMERA_ADDR",
                                                    "00-0A-1B-2D-3E-5A",
                                                    61,
                                                    "secret",
                                                    "255.255.255.0",
                                                    {"--no-take-address"},
                                                    Outcome::Accepted,
                                                    "/24",
                                                    0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
