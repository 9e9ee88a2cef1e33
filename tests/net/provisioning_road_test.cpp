// The road of a provisioning through real sockets: the portable program with the recording
// window side and the Linux socket layer, in the tool's namespace, against the simulated camera
// in its own namespace. Each case lasts some 15 s: the 13 s of pauses after the offer are real.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "app/device_list.h"
#include "app/main_window.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"

namespace {

using namespace std::chrono_literals;

// Hands every datagram that reaches the server socket to the program, as the front end's
// socket notifier would, until `done` holds or `limit` passes.
bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end || g_serverSocket == kNoSocket) return false;
        pollfd p{static_cast<int>(g_serverSocket), POLLIN, 0};
        if (poll(&p, 1, 100) == 1) OnServerSocketEvent(Fake().mainWindow, kSocketReadEvent);
    }
    return true;
}

std::string RowAddress(const std::string& mac) {
    for (const FakeRow& row : Fake().rows)
        if (row.mac == mac) return row.address;
    return "(not listed)";
}

// A plain HTTP GET from the tool's namespace; the whole answer, or "" on failure.
std::string HttpGet(const std::string& address, std::uint16_t port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return {};
    timeval limit{3, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    std::string answer;
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        const std::string request = "GET / HTTP/1.0\r\nHost: " + address + "\r\n\r\n";
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[2048];
        ssize_t n;
        while ((n = recv(s, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, n);
    }
    close(s);
    return answer;
}

void CopyField(char (&field)[kTextSize], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text.c_str(), sizeof field - 1);
}

struct RoadCase {
    std::string name;
    std::string cameraNamespaceEnv;
    std::string listedAsEnv;  // the camera's address before the change; "" for none
    std::string mac;
    int newIpLastPart;     // in the test network's subnet; each case its own address
    std::string password;  // typed by the user; the camera expects "secret"
    std::string subnetMask;
    bool accepted;
    std::string maskSeen;  // as the camera reports it from option 1
    int refusalMessage;    // string id shown when refused
};

class ProvisioningRoadTest : public ::testing::TestWithParam<RoadCase> {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        ResetFake();
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
        ASSERT_NE(g_serverSocket, kNoSocket);
    }
    void TearDown() override { CloseServerSocket(); }
};

TEST_P(ProvisioningRoadTest, CameraGetsItsAddressOrTheRefusalIsShown) {
    const RoadCase& c = GetParam();
    std::string newIp = Env("TORVA_NEW_ADDR");
    newIp = newIp.substr(0, newIp.rfind('.') + 1) + std::to_string(c.newIpLastPart);
    const std::string before = c.listedAsEnv.empty() ? "" : Env(c.listedAsEnv.c_str());
    NamespaceProcess camera(Env(c.cameraNamespaceEnv.c_str()),
                            {TORVA_SIM_CAMERA, "--mac", c.mac, "--interface",
                             Env("TORVA_CAMERA_IF"), "--user", "admin", "--password", "secret",
                             "--interval-ms", "1000", "--duration-s", "60", "--http-port", "8080"});
    ASSERT_TRUE(camera.Started());

    // 1. The camera's discovers list it under its current address.
    ASSERT_TRUE(ServeUntil([&] { return RowAddress(c.mac) == before; }, 5s))
        << "listed as " << RowAddress(c.mac);

    // 2. The setup form's OK, as it leaves the state: pending provisioning, main window off.
    CopyField(g_state.targetMac, c.mac);
    CopyField(g_state.newIp, newIp);
    CopyField(g_state.userName, "admin");
    CopyField(g_state.password, c.password);
    CopyField(g_state.credentialToken, BuildCredentialToken("admin", c.password.c_str()));
    CopyField(g_state.subnetMask, c.subnetMask);
    CopyField(g_state.router, "0.0.0.0");
    g_state.progressWindow = OpenProgressWindow(Fake().mainWindow, ProgressKind::Preparing);
    EnableUiWindow(Fake().mainWindow, false);
    g_state.awaitingDiscover = 1;

    // 3. The next discover is answered with an offer (and its 13 s of pauses); the camera's
    //    request follows.
    ASSERT_TRUE(ServeUntil([] { return g_state.awaitingRequest == 1; }, 5s));
    const std::string offer = camera.WaitForLine("heard offer", 5s);
    EXPECT_NE(offer.find("yiaddr " + newIp + " server " + Env("TORVA_TOOL_ADDR")),
              std::string::npos)
        << offer;
    EXPECT_FALSE(camera.WaitForLine("sent request " + c.mac, 2s).empty());
    ASSERT_TRUE(ServeUntil([] { return g_state.awaitingRequest == 0; }, 5s));

    EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);
    if (c.accepted) {
        EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
        const std::string ack = camera.WaitForLine("got ack " + c.mac, 5s);
        EXPECT_NE(ack.find("address " + newIp + " mask " + c.maskSeen), std::string::npos) << ack;
        ASSERT_FALSE(camera.WaitForLine("serving page", 5s).empty());
        const std::string page = HttpGet(newIp, 8080);
        EXPECT_NE(page.find("200 OK"), std::string::npos) << page;
        EXPECT_NE(page.find("LX-70 test page"), std::string::npos) << page;
        EXPECT_NE(page.find(c.mac), std::string::npos) << page;
        EXPECT_EQ(RowAddress(c.mac), newIp);
        EXPECT_EQ(IsChangedDevice(c.mac.c_str()), 1);
        EXPECT_EQ(g_state.newIp[0], '\0');
    } else {
        ASSERT_EQ(Fake().messages.size(), 1u);
        char expected[256] = {};
        LoadUiString(c.refusalMessage, expected, sizeof expected);
        EXPECT_EQ(Fake().messages[0].text, expected);
        // No acknowledgement: the camera keeps its address and is not counted as changed.
        EXPECT_TRUE(camera.WaitForLine("got ack", 3s).empty());
        EXPECT_EQ(RowAddress(c.mac), before);
        EXPECT_EQ(IsChangedDevice(c.mac.c_str()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, ProvisioningRoadTest,
    ::testing::Values(
        RoadCase{"Accepted", "TORVA_NS_CAMERA", "TORVA_CAMERA_ADDR", "00-0A-1B-2D-3E-4F", 50,
                 "secret", "255.255.255.0", true, "/24", 0},
        RoadCase{"AcceptedWithWiderMask", "TORVA_NS_CAMERA", "TORVA_CAMERA_ADDR",
                 "00-0A-1B-2D-3E-50", 51, "secret", "255.255.0.0", true, "/16", 0},
        RoadCase{"WrongPassword", "TORVA_NS_CAMERA", "TORVA_CAMERA_ADDR", "00-0A-1B-2D-3E-51", 52,
                 "guess", "0.0.0.0", false, "", IDS_WRONG_CREDENTIALS},
        // A camera that has no address yet sends from 0.0.0.0 and is listed without one.
        RoadCase{"CameraWithoutAddress", "TORVA_NS_BARE_CAMERA", "", "00-0A-1B-2D-3E-52", 53,
                 "secret", "255.255.255.0", true, "/24", 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
