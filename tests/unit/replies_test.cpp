#include "protocol/replies.h"
#include "app/provisioning.h"
#include "setup/setup_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/road_clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPc[4] = {192, 168, 0, 10};  // the fake's host address

// A request whose arrival interface the platform could not tell.
DatagramSource Unknown() {
    return SourceAt({0, 0, 0, 0}, 0);
}

void SetText(char (&field)[kTextSize], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::snprintf(field, sizeof field, "%s", text.c_str());
}

// A request in which every field the reply must overwrite holds something: the camera's
// DHCPDISCOVER, or its DHCPREQUEST naming this PC.
BootpMessage NoisyRequest(std::uint8_t type = DHCP_DISCOVER) {
    DeviceRequest asked;
    asked.type = type;
    asked.xid = {0xDE, 0xAD, 0xBE, 0xEF};
    asked.serverId = type == DHCP_REQUEST ? std::array<std::uint8_t, 4>{192, 168, 0, 10}
                                          : std::array<std::uint8_t, 4>{1, 2, 3, 4};
    asked.verdict = 1;
    BootpMessage request = BuildDeviceRequest(asked);
    request.hlen = 16;
    request.hops = 3;
    request.secs = {0x01, 0x02};
    request.flags = {0x80, 0x00};
    request.ciaddr = {10, 0, 0, 1};
    request.yiaddr = {10, 0, 0, 2};
    request.siaddr = {10, 0, 0, 3};
    request.giaddr = {10, 0, 0, 4};
    for (std::size_t i = 0; i < request.chaddr.size(); ++i)
        request.chaddr[i] = static_cast<std::uint8_t>(0xC0 + i);
    request.sname.fill('s');
    request.file.fill('f');
    for (std::size_t i = 40; i < request.options.size(); ++i)
        request.options[i] = static_cast<std::uint8_t>(i);
    return request;
}

// The reply as the device must receive it, written out field by field.
Bytes ExpectedReply(const BootpMessage& request, std::uint8_t type, const std::string& hostName,
                    const Bytes& maskBytes, const Bytes& routerBytes, const std::string& token) {
    Bytes b(492, 0);
    b[0] = 2;
    b[1] = 1;
    b[2] = 6;
    std::memcpy(&b[4], request.xid.data(), 4);
    const std::uint8_t newIp[4] = {192, 168, 0, 50};
    std::memcpy(&b[16], newIp, 4);
    std::memcpy(&b[20], kPc, 4);
    std::memcpy(&b[28], request.chaddr.data(), 16);
    std::memcpy(&b[44], hostName.data(), std::min<std::size_t>(hostName.size(), 64));
    std::size_t at = 236;
    for (std::uint8_t v : {99, 130, 83, 99, 53, 1}) b[at++] = v;
    b[at++] = type;
    b[at++] = 54;
    b[at++] = 4;
    for (std::uint8_t v : kPc) b[at++] = v;
    if (!maskBytes.empty()) {
        b[at++] = 1;
        b[at++] = 4;
        for (std::uint8_t v : maskBytes) b[at++] = v;
    }
    if (!routerBytes.empty()) {
        b[at++] = 3;
        b[at++] = 4;
        for (std::uint8_t v : routerBytes) b[at++] = v;
    }
    b[at++] = 43;
    b[at++] = static_cast<std::uint8_t>(token.size());
    for (char c : token) b[at++] = static_cast<std::uint8_t>(c);
    b[at] = 255;
    return b;
}

class RepliesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        ASSERT_EQ(OpenServerSocket(Main()), 0);  // 100; a reply socket is 101
        Fake().events.clear();
        // The MAC as the request's 16 bytes of chaddr name it.
        char mac[kTextSize] = {};
        MacText(NoisyRequest(), mac);
        targetMac = mac;
        SetText(g_state.targetMac, targetMac);
        SetText(g_state.newIp, "192.168.0.50");
        SetText(g_state.userName, "admin");
        SetText(g_state.password, "secret");
        SetText(g_state.credentialToken, BuildCredentialToken("admin", "secret"));
        SetText(g_state.subnetMask, "0.0.0.0");
        SetText(g_state.router, "0.0.0.0");
        Fake().events.clear();
    }
    WindowRef Main() const { return Fake().mainWindow; }
    std::string targetMac;

    // The order of g_state starts on the road, as the setup form's OK starts it.
    void Start() {
        EnableUiWindow(Main(), false);
        ASSERT_TRUE(StartSingleExchange(Main()));
        KeepProgressWindow(OpenProgressWindow(Main(), ProgressKind::Preparing));
        Fake().events.clear();
    }
    // The camera's DHCPDISCOVER: the offer goes out at once.
    void Offer(const BootpMessage& discover, const DatagramSource& from) {
        WindowRoad().Handle(discover, from);
    }
    // The camera's DHCPREQUEST once the pauses after the offer are over: the acknowledgement.
    void Ack(const BootpMessage& request, const DatagramSource& from) {
        Elapse(kPauseAfterOfferMs + kPauseWhileVerifyingMs);
        WindowRoad().Handle(request, from);
    }
};

// ---------------------------------------------------------------- the reply's bytes

struct LayoutCase {
    const char* name;
    const char* mask;
    const char* router;
    Bytes maskBytes;    // empty: option 1 absent
    Bytes routerBytes;  // empty: option 3 absent
    std::size_t vendorAt;
};

class ReplyLayoutTest : public RepliesTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ReplyLayoutTest, OfferAndAckCarryTheOptionsInOrder) {
    const LayoutCase& c = GetParam();
    SetText(g_state.subnetMask, c.mask);
    SetText(g_state.router, c.router);
    const std::string token = g_state.credentialToken;
    Start();
    Offer(NoisyRequest(), Unknown());
    Ack(NoisyRequest(DHCP_REQUEST), Unknown());

    ASSERT_EQ(Fake().sent.size(), 2u);
    EXPECT_EQ(Fake().sent[0].bytes, ExpectedReply(NoisyRequest(), DHCP_OFFER, "torva-pc",
                                                  c.maskBytes, c.routerBytes, token));
    EXPECT_EQ(Fake().sent[1].bytes, ExpectedReply(NoisyRequest(DHCP_REQUEST), DHCP_ACK, "torva-pc",
                                                  c.maskBytes, c.routerBytes, token));
    EXPECT_EQ(Fake().sent[0].bytes[236 + c.vendorAt], DHCP_VENDER_SPEC);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReplyLayoutTest,
    ::testing::Values(
        LayoutCase{"NeitherSet", "0.0.0.0", "0.0.0.0", {}, {}, 13},
        LayoutCase{"BothEmpty", "", "", {}, {}, 13},
        LayoutCase{"OnlyMask", "255.255.255.0", "0.0.0.0", {255, 255, 255, 0}, {}, 19},
        LayoutCase{"OnlyRouter", "0.0.0.0", "192.168.0.1", {}, {192, 168, 0, 1}, 19},
        LayoutCase{"Both", "255.255.0.0", "192.168.0.1", {255, 255, 0, 0}, {192, 168, 0, 1}, 25},
        LayoutCase{"LeadingZerosAreDecimal",
                   "255.255.255.000",
                   "010.001.000.009",
                   {255, 255, 255, 0},
                   {10, 1, 0, 9},
                   25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepliesTest, OfferStoresThePcsAddressAndHandsOutTheNewOne) {
    Fake().hostAddress[3] = 77;
    SetText(g_state.newIp, "10.20.30.40");
    Start();
    Offer(NoisyRequest(), Unknown());
    ASSERT_EQ(Fake().sent.size(), 1u);
    const Bytes& reply = Fake().sent[0].bytes;
    EXPECT_EQ(Bytes(&reply[20], &reply[24]), (Bytes{192, 168, 0, 77}));             // siaddr
    EXPECT_EQ(Bytes(&reply[16], &reply[20]), (Bytes{10, 20, 30, 40}));              // yiaddr
    EXPECT_EQ(Bytes(&reply[236 + 9], &reply[236 + 13]), (Bytes{192, 168, 0, 77}));  // option 54
}

struct HostNameCase {
    const char* name;
    std::size_t length;
};

class HostNameTest : public RepliesTest, public ::testing::WithParamInterface<HostNameCase> {};

TEST_P(HostNameTest, SnameHoldsTheHostNameWithinItsField) {
    std::string hostName;
    for (std::size_t i = 0; i < GetParam().length; ++i)
        hostName.push_back(static_cast<char>('a' + i % 26));
    Fake().hostName = hostName;
    BootpMessage reply{};
    BuildReply(NoisyRequest(), DHCP_ACK, ReplyInputsFrom(g_state, hostName.c_str(), kPc), reply);

    Bytes expected(64, 0);
    std::memcpy(expected.data(), hostName.data(), std::min<std::size_t>(hostName.size(), 64));
    EXPECT_EQ(Bytes(reply.sname.begin(), reply.sname.end()), expected);
    EXPECT_EQ(Bytes(reply.file.begin(), reply.file.end()), Bytes(128, 0));
}

INSTANTIATE_TEST_SUITE_P(Lengths, HostNameTest,
                         ::testing::Values(HostNameCase{"Short", 8}, HostNameCase{"Length63", 63},
                                           HostNameCase{"Length64FillsTheField", 64},
                                           HostNameCase{"Length70IsCutTo64", 70},
                                           HostNameCase{"Length255", 255}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TokenCase {
    const char* name;
    const char* mask;
    const char* router;
    std::size_t vendorAt;
};

class LongTokenTest : public RepliesTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(LongTokenTest, SeventySixCharacterTokenEndsSeventyEightPositionsOn) {
    const std::string user(25, 'u');
    const std::string password(24, 'p');
    const std::string token = BuildCredentialToken(user.c_str(), password.c_str());
    ASSERT_EQ(token.size(), 76u);
    SetText(g_state.credentialToken, token);
    SetText(g_state.subnetMask, GetParam().mask);
    SetText(g_state.router, GetParam().router);
    BootpMessage reply{};
    BuildReply(NoisyRequest(), DHCP_OFFER, ReplyInputsFrom(g_state, "torva-pc", kPc), reply);

    const std::size_t at = GetParam().vendorAt;
    EXPECT_EQ(reply.options[at], DHCP_VENDER_SPEC);
    EXPECT_EQ(reply.options[at + 1], 76);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply.options[at + 2]), 76), token);
    EXPECT_EQ(reply.options[at + 78], DHCP_END_OPT);
    for (std::size_t i = at + 79; i < reply.options.size(); ++i) EXPECT_EQ(reply.options[i], 0);
}

INSTANTIATE_TEST_SUITE_P(Positions, LongTokenTest,
                         ::testing::Values(TokenCase{"Alone", "0.0.0.0", "0.0.0.0", 13},
                                           TokenCase{"AfterMaskAndRouter", "255.255.255.0",
                                                     "192.168.0.1", 25}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- sending

TEST_F(RepliesTest, OfferIsOneBroadcastDatagramAndThenPauses) {
    Start();
    Offer(NoisyRequest(), SourceAt({0, 0, 0, 0}, 4));

    ASSERT_EQ(Fake().sent.size(), 1u);
    EXPECT_EQ(Fake().sent[0].bytes.size(), 492u);
    EXPECT_EQ(Fake().sent[0].port, 68);
    EXPECT_TRUE(Fake().sent[0].broadcastEnabled);
    EXPECT_EQ(Fake().sent[0].interfaceIndex, 4);
    EXPECT_EQ(Fake().events, (std::vector<std::string>{
                                 "text preparing 1031 Setting the IP Address...", "udp-socket 101",
                                 "send 68", "close-socket 101", "arm-timer"}));
    // The pauses are the wake timer's, not sleeps: 3 s, then the label, then 10 s.
    EXPECT_TRUE(Fake().sleeps.empty());
    EXPECT_TRUE(Fake().timerArmed);
    EXPECT_EQ(Fake().wakeDelays.back(), kPauseAfterOfferMs);
    Elapse(kPauseAfterOfferMs - 1);
    EXPECT_EQ(FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL],
              "Setting the IP Address...");
    Elapse(1);
    EXPECT_EQ(FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL],
              "Verifying the settings...");
    EXPECT_EQ(Fake().wakeDelays.back(), kPauseWhileVerifyingMs);
    // The offer leaves the exchange as it is: the ack still needs it.
    EXPECT_TRUE(SingleExchangeRunning());
    EXPECT_TRUE(Fake().messages.empty());
    EXPECT_TRUE(Fake().postedCommands.empty());
}

struct OfferLabelsCase {
    const char* name;
    Language language;
    const char* setting;
    const char* verifying;
};

class OfferLabelsTest : public RepliesTest,
                        public ::testing::WithParamInterface<OfferLabelsCase> {};

TEST_P(OfferLabelsTest, LabelsInTheInterfaceLanguageBeforeAndAfterTheFirstPause) {
    const OfferLabelsCase& c = GetParam();
    Fake().language = c.language;
    Start();
    Offer(NoisyRequest(), Unknown());
    EXPECT_EQ(EventIndex(std::string("text preparing 1031 ") + c.setting), 0);
    EXPECT_EQ(EventIndex(std::string("text preparing 1031 ") + c.verifying), -1);
    Elapse(kPauseAfterOfferMs);
    EXPECT_GT(EventIndex(std::string("text preparing 1031 ") + c.verifying), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, OfferLabelsTest,
    ::testing::Values(OfferLabelsCase{"English", Language::English, "Setting the IP Address...",
                                      "Verifying the settings..."},
                      OfferLabelsCase{"Japanese", Language::Japanese, "IPアドレス設定中です...",
                                      "設定内容を確認しています..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepliesTest, AckEndsTheExchangeAfterASuccessfulSend) {
    Start();
    // The order has left the state for the exchange.
    for (const char* field : {g_state.targetMac, g_state.newIp, g_state.userName, g_state.password,
                              g_state.credentialToken, g_state.subnetMask, g_state.router})
        EXPECT_STREQ(field, "");
    Offer(NoisyRequest(), Unknown());
    Elapse(kPauseAfterOfferMs + kPauseWhileVerifyingMs);
    Fake().sent.clear();
    Fake().events.clear();
    WindowRoad().Handle(NoisyRequest(DHCP_REQUEST), Unknown());
    ASSERT_EQ(Fake().sent.size(), 1u);
    EXPECT_EQ(Fake().sent[0].bytes[236 + 6], DHCP_ACK);
    EXPECT_TRUE(Fake().sleeps.empty());
    EXPECT_EQ(CountEvents("text "), 0);
    EXPECT_FALSE(WindowRoad().HasExchange(targetMac.c_str()));
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_TRUE(Fake().openSockets.count(ServerSocket()));
}

// ---------------------------------------------------------------- failures

enum class Failure { Socket, Broadcast, Send, HostName, Resolve };

struct FailureCase {
    const char* name;
    bool offer;
    Failure failure;
    std::string text;  // empty: only the beginning is checked (prefix)
    std::string prefix;
    bool replySocketOpened;
};

class ReplyFailureTest : public RepliesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplyFailureTest, FailureClosesTheSocketsShowsTheTextAndLeaves) {
    const FailureCase& c = GetParam();
    Start();
    if (!c.offer) {
        // The offer went out; the acknowledgement is the one that fails.
        Offer(NoisyRequest(), Unknown());
        ASSERT_EQ(Fake().sent.size(), 1u);
        Fake().sent.clear();
        Fake().events.clear();
    }
    switch (c.failure) {
        case Failure::Socket:
            Fake().failUdpSocket = true;
            break;
        case Failure::Broadcast:
            Fake().failBroadcastOnReply = true;
            break;
        case Failure::Send:
            Fake().failSend = true;
            Fake().sendError = 10065;
            break;
        case Failure::HostName:
            Fake().hostNameResult = -1;
            break;
        case Failure::Resolve:
            Fake().resolveResult = 11001;
            break;
    }
    bool serverOpenAtBox = true;
    bool timerAtBox = true;
    Fake().onMessage = [&](const FakeMessageBox&) {
        serverOpenAtBox = Fake().openSockets.count(100) != 0;
        timerAtBox = Fake().timerArmed;
    };
    if (c.offer)
        Offer(NoisyRequest(), Unknown());
    else
        Ack(NoisyRequest(DHCP_REQUEST), Unknown());

    ASSERT_EQ(Fake().messages.size(), 1u);
    if (!c.text.empty()) {
        EXPECT_EQ(Fake().messages[0].text, c.text);
    }
    EXPECT_EQ(Fake().messages[0].text.rfind(c.prefix, 0), 0u) << Fake().messages[0].text;
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(Fake().messages[0].owner, Main());
    EXPECT_FALSE(serverOpenAtBox);
    EXPECT_EQ(ServerSocket(), kNoSocket);
    EXPECT_TRUE(Fake().openSockets.empty());  // the reply socket too, where it was opened
    // The offer's reply socket was 101; the acknowledgement's is the next.
    const std::string replySocket = "close-socket " + std::to_string(c.offer ? 101 : 102);
    EXPECT_EQ(CountEvents(replySocket), c.replySocketOpened ? 1 : 0);
    EXPECT_EQ(Fake().postedCommands, std::vector<int>{IDC_CANCEL_BUTTON});
    EXPECT_GT(EventIndex("post-command 2"), EventIndex("message "));
    // The wake timer is gone before the box: it cannot expire into the box's loop.
    EXPECT_FALSE(timerAtBox);
    EXPECT_LT(EventIndex("kill-timer"), EventIndex("message "));
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_TRUE(Fake().sent.empty());
    EXPECT_TRUE(Fake().sleeps.empty());
    // The exchange is forgotten, its secrets with it; the program is closing.
    EXPECT_FALSE(WindowRoad().HasExchange(targetMac.c_str()));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReplyFailureTest,
    ::testing::Values(
        FailureCase{"OfferSocket", true, Failure::Socket, "Error on socket() for reply.", "",
                    false},
        FailureCase{"AckSocket", false, Failure::Socket, "Error on socket() for reply.", "", false},
        FailureCase{"OfferBroadcast", true, Failure::Broadcast, "Error on setsockopt() for reply.",
                    "", true},
        FailureCase{"AckBroadcast", false, Failure::Broadcast, "Error on setsockopt() for reply.",
                    "", true},
        FailureCase{"OfferSend", true, Failure::Send,
                    "Calling &sendto() failed for reply.(Err=10065)", "", true},
        FailureCase{"AckSend", false, Failure::Send,
                    "Calling sendto() failed for reply.(Err=10065)", "", true},
        FailureCase{"OfferHostName", true, Failure::HostName, "", "Error on gethostname()", false},
        FailureCase{"AckResolve", false, Failure::Resolve, "", "Error on gethostbyname()", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepliesTest, UnresolvableHostSendsNoReply) {
    Fake().resolveResult = 11001;
    Start();
    Offer(NoisyRequest(), Unknown());
    EXPECT_TRUE(Fake().sent.empty());
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_NE(Fake().messages[0].text.find("torva-pc"), std::string::npos);
}

}  // namespace
