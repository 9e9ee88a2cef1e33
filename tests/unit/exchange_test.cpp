/*
 * Runs a camera's exchange through the window's road and checks what the user then sees: the
 * reply, the row in the list, the boxes, the progress window and their order. Enter brings the
 * road to a phase and empties the journal, Deliver hands it one datagram, and Elapse moves the
 * fake clock past the pauses or the reply time. The road, g_state and Fake() outlive a single
 * test, so each begins with ResetFake and a newly opened server socket. Requests that the road
 * would only log are judged by a separate CameraExchange instead.
 */
#include "app/answer_check.h"
#include "app/provisioning.h"
#include "setup/setup_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/road_clock.h"

namespace {

// The echo reply of another host that holds 192.168.0.77, the address the form asks for.
std::vector<std::uint8_t> HolderOf77Answers() {
    return EchoReplyFromAnotherHost(192, 168, 0, 77);
}

using Mac = std::array<std::uint8_t, 6>;
using Address = std::array<std::uint8_t, 4>;

constexpr Mac kTarget = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x4F};
constexpr char kTargetMac[] = "00-0A-1B-2D-3E-4F";
// Differs from kTarget in the last byte alone, so a match on part of the address would take it for
// the target.
constexpr Mac kOther = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x99};
constexpr Address kPc = {192, 168, 0, 10};  // the fake's host address
constexpr Address kElsewhere = {192, 168, 0, 1};
constexpr Address kSender = {192, 168, 0, 20};
// As a sender it gives a row with an empty address, and as a server identifier it names no server.
constexpr Address kNoAddress = {0, 0, 0, 0};
constexpr Address kNewAddress = {192, 168, 0, 50};

enum class Phase {
    Idle,             // no exchange
    IdleAfterExpiry,  // the last exchange of the target timed out
    AwaitingDiscover,
    AwaitingDiscoverEmptyTarget,  // an exchange without a target must never answer
    AwaitingRequest,              // offered, and the pauses after the offer are over
};

DeviceRequest Datagram(Mac mac, std::optional<std::uint8_t> type) {
    DeviceRequest r;
    r.mac = mac;
    r.type = type;
    return r;
}

DeviceRequest Untagged(Mac mac, std::uint8_t type) {
    DeviceRequest r = Datagram(mac, type);
    r.tagged = false;
    return r;
}

DeviceRequest WrongTag(Mac mac, std::uint8_t type) {
    DeviceRequest r = Datagram(mac, type);
    // Option 43 is there but holds another text than the device tag, so its content is tested
    // apart from a missing option.
    r.vendorText = "T1RIRVJT";  // "OTHERS"
    return r;
}

// A part given as std::nullopt leaves its option out, so a case can tell a missing option from a
// zero one: verdict 0 means wrong credentials, while no verdict at all brings a different message.
DeviceRequest Request(Mac mac, std::optional<Address> serverId, std::optional<std::uint8_t> verdict,
                      std::optional<Address> requested = kNewAddress) {
    DeviceRequest r = Datagram(mac, DHCP_REQUEST);
    r.serverId = serverId;
    r.verdict = verdict;
    r.requested = requested;
    return r;
}

// The bytes are kTarget's but the length is 0, so the address reads as empty. It must match
// neither the target's order nor an order without a camera.
DeviceRequest NoMac(std::uint8_t type) {
    DeviceRequest r = Datagram(kTarget, type);
    r.hlen = 0;
    return r;
}

std::string MacOf(const DeviceRequest& r) {
    char text[kTextSize];
    MacText(BuildDeviceRequest(r), text);
    return text;
}

// Points into Fake().rows, so the pointer is good only until the rows change; nullptr when no row
// has that MAC.
const FakeRow* RowOf(const std::string& mac) {
    for (const FakeRow& row : Fake().rows)
        if (row.mac == mac) return &row;
    return nullptr;
}

std::string Encoded(const std::string& text) {
    // 64 bytes take 15 groups of four characters and the closing zero, so the text may be at most
    // 45 bytes long. It is read as a C string and ends at its first zero byte.
    char encoded[64] = {};
    Base64Encode(encoded, text.c_str());
    return encoded;
}

// Moves each character by 32 without looking at it: 'K' (75) becomes 'k' (107). The text must
// consist of capital letters, since a digit or a sign would turn into something else.
std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string English(int id) {
    return StringTableText(id, Language::English);
}

class ExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        // Opening the socket is only preparation; its journal entries are dropped so that a test
        // finds nothing but its own steps there.
        ASSERT_EQ(OpenServerSocket(Fake().mainWindow), 0);
        Fake().events.clear();
    }

    WindowRef Main() const { return Fake().mainWindow; }

    // The window's road in each phase, reached as the setup form and the camera reach it.
    void Enter(Phase phase) {
        // A failed ASSERT in here leaves Enter but not the calling test, as a googletest assertion
        // returns from the function it stands in.
        switch (phase) {
            case Phase::Idle:
                break;
            case Phase::IdleAfterExpiry:
                ASSERT_TRUE(StartWindowOrder(kTargetMac, "192.168.0.50"));
                Elapse(REPLY_TIMER_MS);
                ASSERT_FALSE(SingleExchangeRunning());
                // The box of this time-out is dropped, so a test that starts here counts only what
                // comes later. The other phases leave earlier boxes in place, and their counts add
                // up.
                Fake().messages.clear();
                break;
            case Phase::AwaitingDiscover:
                ASSERT_TRUE(StartWindowOrder(kTargetMac, "192.168.0.50"));
                break;
            case Phase::AwaitingDiscoverEmptyTarget:
                ASSERT_TRUE(StartWindowOrder("", "192.168.0.50"));
                break;
            case Phase::AwaitingRequest:
                ASSERT_TRUE(StartWindowOrder(kTargetMac, "192.168.0.50"));
                Deliver(Datagram(kTarget, DHCP_DISCOVER));
                // Counts all of Fake().sent, so the list must be empty when this phase is entered;
                // a test that comes here again after an acknowledgement has to clear it first.
                ASSERT_EQ(Fake().sent.size(), 1u);
                // Once both pauses are over a request is judged at once. The offer is then
                // forgotten, so the replies a test finds are those to its own datagrams.
                Elapse(kPauseAfterOfferMs + kPauseWhileVerifyingMs);
                Fake().sent.clear();
                break;
        }
        Fake().events.clear();
    }

    // Goes straight into the road's Handle, past the socket. Interface 2 is the default arrival,
    // so a test of the way back has to give another one to tell the two apart.
    void Deliver(const DeviceRequest& r, Address from = kSender, int arrivalInterface = 2) {
        WindowRoad().Handle(BuildDeviceRequest(r), SourceAt(from, arrivalInterface));
    }
    // The reply time runs out.
    static void TimeOut() { Elapse(REPLY_TIMER_MS); }

    // The request as the exchange of the target judges it once its offer's pauses are over.
    static ExchangeStep JudgedAfterTheOffer(const BootpMessage& request) {
        // An exchange of its own, on a clock that starts at 0 and without road or window, so the
        // request is judged whether or not the road would pass it on. The window's exchange is not
        // touched.
        const ExchangeOrder order{kTargetMac, "192.168.0.50", "admin",
                                  "secret",   "0.0.0.0",      "0.0.0.0"};
        CameraExchange exchange(order, 0);
        const auto notOwn = [](const std::uint8_t*) { return false; };
        exchange.HandleDatagram(BuildDeviceRequest(Datagram(kTarget, DHCP_DISCOVER)), 0, notOwn);
        // Built like a real offer and then dropped. It is given kPc, the address that the judged
        // requests name as their server.
        BootpMessage offer{};
        exchange.BuildReplyTo(BuildDeviceRequest(Datagram(kTarget, DHCP_DISCOVER)), DHCP_OFFER,
                              "torva-pc", kPc.data(), offer);
        // The two pauses end one after the other, so the exchange is stepped at each end. The
        // times count from the start at 0: the second call is at the sum, not at the length of the
        // second pause.
        exchange.HandleTime(kPauseAfterOfferMs);
        exchange.HandleTime(kPauseAfterOfferMs + kPauseWhileVerifyingMs);
        return exchange.HandleDatagram(request, kPauseAfterOfferMs + kPauseWhileVerifyingMs,
                                       notOwn);
    }

    // Covers the fields an order fills. The selected camera is not among them, because clearing
    // the order leaves the selection in place.
    static void ExpectProvisioningEmptied() {
        EXPECT_STREQ(g_state.targetMac, "");
        EXPECT_STREQ(g_state.newIp, "");
        EXPECT_STREQ(g_state.userName, "");
        EXPECT_STREQ(g_state.password, "");
        EXPECT_STREQ(g_state.credentialToken, "");
        EXPECT_STREQ(g_state.subnetMask, "");
        EXPECT_STREQ(g_state.router, "");
    }
};

// ---------------------------------------------------------------- the state table

struct ExchangeCase {
    const char* name;
    Phase phase;
    DeviceRequest datagram;
    Address sender;
    // An acknowledgement ends the exchange too, but it has sent a reply and counts as 0; ending
    // without a reply is -1.
    int result;            // -1: the datagram ended the exchange
    int replyType;         // type of the one reply sent, 0 when none
    // An empty text means a row without an address, which is not the same as nullptr.
    const char* listedAs;  // the row's address for the datagram's MAC, nullptr when not listed
    // At most one of these two is 1; both are 0 when no exchange is running any more.
    int awaitingDiscover;  // the exchange still offers the address to the camera's DHCPDISCOVER
    int awaitingRequest;   // the exchange was offered and still awaits the camera's DHCPREQUEST
    int messageId;         // 0 when no box
    bool remembered;
};

class ExchangeStateTest : public ExchangeTest,
                          public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeStateTest, DatagramLeadsToItsTransition) {
    const ExchangeCase& c = GetParam();
    Enter(c.phase);
    // Read before the datagram, because an idle road is not running afterwards either and would
    // look like an ending.
    const bool runningBefore = SingleExchangeRunning();
    Deliver(c.datagram, c.sender);
    // Ended without a reply: refused.
    EXPECT_EQ(runningBefore && !SingleExchangeRunning() && Fake().sent.empty(), c.result == -1);

    if (c.replyType == 0) {
        EXPECT_TRUE(Fake().sent.empty());
    } else {
        ASSERT_EQ(Fake().sent.size(), 1u);
        // The options start at 240, so the first one has its code at 240 and its value at 242: the
        // message type must come first in a reply.
        EXPECT_EQ(Fake().sent[0].bytes[236 + 4], DHCP_MSG_TYPE);
        EXPECT_EQ(Fake().sent[0].bytes[236 + 6], c.replyType);
    }
    const FakeRow* row = RowOf(MacOf(c.datagram));
    if (c.listedAs) {
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->address, c.listedAs);
        EXPECT_EQ(Fake().rows.size(), 1u);
    } else {
        EXPECT_EQ(row, nullptr);
    }
    if (c.messageId == 0) {
        EXPECT_TRUE(Fake().messages.empty());
    } else {
        ASSERT_EQ(Fake().messages.size(), 1u);
        EXPECT_EQ(Fake().messages[0].text, English(c.messageId));
        EXPECT_EQ(Fake().messages[0].owner, Main());
    }
    EXPECT_EQ(IsChangedDevice(MacOf(c.datagram).c_str()), c.remembered ? 1 : 0);

    // What the exchange awaits now: a DHCPDISCOVER of its camera is offered the address only
    // while it awaits one (the exchange without a target awaits one that never comes).
    const bool running = SingleExchangeRunning();
    // The exchange is asked by sending it one more DHCPDISCOVER: a new reply means it was still
    // waiting for one. This may itself add a row or move the exchange on, so it has to come after
    // all the other checks.
    bool offersNow = false;
    if (running && c.phase != Phase::AwaitingDiscoverEmptyTarget) {
        const std::size_t sent = Fake().sent.size();
        Deliver(Datagram(kTarget, DHCP_DISCOVER));
        offersNow = Fake().sent.size() > sent;
    }
    // With an empty target the exchange is not asked, as kTarget is not its camera; if it is
    // running, it is taken to await a DHCPDISCOVER.
    EXPECT_EQ(running && (offersNow || c.phase == Phase::AwaitingDiscoverEmptyTarget),
              c.awaitingDiscover == 1);
    EXPECT_EQ(running && !offersNow && c.phase != Phase::AwaitingDiscoverEmptyTarget,
              c.awaitingRequest == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExchangeStateTest,
    ::
        testing::Values(ExchangeCase{"UntaggedTargetDiscoverIsOnlyLogged", Phase::AwaitingDiscover,
                                     Untagged(kTarget, DHCP_DISCOVER), kSender, 0, 0, nullptr, 1, 0,
                                     0, false},
                        ExchangeCase{"UntaggedRequestIsNeverListed", Phase::Idle,
                                     Untagged(kOther, DHCP_REQUEST), kSender, 0, 0, nullptr, 0, 0,
                                     0, false},
                        ExchangeCase{"OtherTagIsNeverListed", Phase::Idle,
                                     WrongTag(kOther, DHCP_DISCOVER), kSender, 0, 0, nullptr, 0, 0,
                                     0, false},
                        ExchangeCase{"IdleTaggedDatagramIsListed", Phase::Idle,
                                     Datagram(kOther, DHCP_DISCOVER), kSender, 0, 0, "192.168.0.20",
                                     0, 0, 0, false},
                        ExchangeCase{"DeviceWithoutAddressIsListedEmpty", Phase::Idle,
                                     Datagram(kOther, DHCP_DISCOVER), kNoAddress, 0, 0, "", 0, 0, 0,
                                     false},
                        ExchangeCase{"IdleNakIsNotListed", Phase::Idle, Datagram(kOther, DHCP_NAK),
                                     kSender, 0, 0, nullptr, 0, 0, 0, false},
                        ExchangeCase{"WithoutMessageTypeIsListed", Phase::Idle,
                                     Datagram(kOther, std::nullopt), kSender, 0, 0, "192.168.0.20",
                                     0, 0, 0, false},
                        ExchangeCase{"ExpiredTargetsDiscoverIsListedWithoutOffer",
                                     Phase::IdleAfterExpiry, Datagram(kTarget, DHCP_DISCOVER),
                                     kSender, 0, 0, "192.168.0.20", 0, 0, 0, false},
                        ExchangeCase{"TargetsDiscoverStartsTheOffer", Phase::AwaitingDiscover,
                                     Datagram(kTarget, DHCP_DISCOVER), kSender, 0, DHCP_OFFER,
                                     nullptr, 0, 1, 0, false},
                        ExchangeCase{"OtherDevicesDiscoverIsListedWhileAwaitingDiscover",
                                     Phase::AwaitingDiscover, Datagram(kOther, DHCP_DISCOVER),
                                     kSender, 0, 0, "192.168.0.20", 1, 0, 0, false},
                        ExchangeCase{"TargetsRequestBeforeTheOfferIsListed",
                                     Phase::AwaitingDiscover, Request(kTarget, kPc, 1),
                                     kSender, 0, 0, "192.168.0.20", 1, 0, 0, false},
                        ExchangeCase{"TargetsNakWhileAwaitingDiscoverIsNotListed",
                                     Phase::AwaitingDiscover, Datagram(kTarget, DHCP_NAK),
                                     kSender, 0, 0, nullptr, 1, 0, 0, false},
                        ExchangeCase{"FlagWithoutTargetNeverOffers",
                                     Phase::AwaitingDiscoverEmptyTarget, NoMac(DHCP_DISCOVER),
                                     kSender, 0, 0, "192.168.0.20", 1, 0, 0, false},
                        ExchangeCase{"EmptyMacNeverMatchesTheTarget",
                                     Phase::AwaitingDiscover, NoMac(DHCP_DISCOVER), kSender, 0, 0,
                                     "192.168.0.20", 1, 0, 0, false},
                        ExchangeCase{"AcceptedRequestIsAcknowledged", Phase::AwaitingRequest,
                                     Request(kTarget, kPc, 1), kSender, 0, DHCP_ACK,
                                     "192.168.0.50", 0, 0, 0, true},
                        ExchangeCase{"AcceptedRequestWithoutOption50ListsNoAddress",
                                     Phase::AwaitingRequest, Request(kTarget, kPc, 1, std::nullopt),
                                     kSender, 0, DHCP_ACK, "", 0, 0, 0, true},
                        ExchangeCase{"RefusedRequestEndsWithTheMessage", Phase::AwaitingRequest,
                                     Request(kTarget, kPc, 0),
                                     kSender, -1, 0, nullptr, 0, 0, IDS_WRONG_CREDENTIALS, false},
                        ExchangeCase{"TargetsSecondDiscoverIsListedWithoutOffer",
                                     Phase::AwaitingRequest, Datagram(kTarget, DHCP_DISCOVER),
                                     kSender, 0, 0, "192.168.0.20", 0, 1, 0, false},
                        ExchangeCase{"RequestNamingAnotherServerIsListed", Phase::AwaitingRequest,
                                     Request(kTarget, kElsewhere, 1), kSender, 0, 0,
                                     "192.168.0.20", 0, 1, 0, false},
                        ExchangeCase{"RequestWithoutServerIdIsListed", Phase::AwaitingRequest,
                                     Request(kTarget, std::nullopt, 1), kSender, 0, 0,
                                     "192.168.0.20", 0, 1, 0, false},
                        ExchangeCase{"OtherDevicesRequestIsListed", Phase::AwaitingRequest,
                                     Request(kOther, kPc, 1), kSender, 0, 0,
                                     "192.168.0.20", 0, 1, 0, false},
                        ExchangeCase{"TargetsNakWhileAwaitingRequestIsNotListed",
                                     Phase::AwaitingRequest, Datagram(kTarget, DHCP_NAK),
                                     kSender, 0, 0, nullptr, 0, 1, 0, false},
                        ExchangeCase{"UntaggedTargetRequestIsOnlyLogged", Phase::AwaitingRequest,
                                     [] {
                                         // Has all that an acceptable request needs except the
                                         // tag, so the tag alone keeps it from the exchange.
                                         // Untagged() would leave the server and the verdict unset
                                         // as well.
                                         DeviceRequest r = Request(kTarget, kPc, 1);
                                         r.tagged = false;
                                         return r;
                                     }(),
                                     kSender, 0, 0, nullptr, 0, 1, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the offer and the ack

TEST_F(ExchangeTest, RepliesLeaveThroughTheRequestsArrivalInterface) {
    // Interface 3 differs from Deliver's default of 2, so a reply that did not follow its request
    // would be noticed.
    Enter(Phase::AwaitingDiscover);
    Deliver(Datagram(kTarget, DHCP_DISCOVER), kSender, 3);
    // Held through the pauses, and answered by its own link when they end.
    Deliver(Request(kTarget, kPc, 1), kSender, 3);
    Elapse(kPauseAfterOfferMs + kPauseWhileVerifyingMs);
    ASSERT_EQ(Fake().sent.size(), 2u);
    EXPECT_EQ(Fake().sent[0].interfaceIndex, 3);
    EXPECT_EQ(Fake().sent[1].interfaceIndex, 3);
    EXPECT_EQ(Fake().sent[0].bytes[236 + 6], DHCP_OFFER);
    EXPECT_EQ(Fake().sent[1].bytes[236 + 6], DHCP_ACK);
}

TEST_F(ExchangeTest, AcceptedRequestEndsTheProvisioningInOrder) {
    // The PC has its address on the camera's link (interface 1, where the request came in).
    Fake().interfaces = {InterfaceAddress{1, {192, 168, 0, 10}, {255, 255, 255, 0}, false, false}};
    Fake().routeResult = 0;
    Enter(Phase::AwaitingRequest);
    // The camera is in the list beforehand, without an address. One row at the end shows that the
    // acknowledgement filled this row in and added none.
    Fake().rows.push_back({kTargetMac, "", true});
    Deliver(Request(kTarget, kPc, 1));
    // The window stays while the camera is asked at its new address, by ARP on its link...
    ASSERT_NE(ProgressWindow(), nullptr);
    EXPECT_EQ(FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL],
              "Asking whether the camera answers at 192.168.0.50...");
    // The question is out as soon as the acknowledgement is, and the row already has the plain
    // address. The mark "(ARP ok)" follows once the camera has answered.
    ASSERT_EQ(Fake().neighbourAsked.size(), 1u);
    EXPECT_EQ(Fake().neighbourAsked[0], (std::array<std::uint8_t, 4>{192, 168, 0, 50}));
    EXPECT_EQ(Fake().rows[0].address, "192.168.0.50");
    // ...and shows the answer in its last line for a moment once the camera has given it.
    Elapse(kAnswerPollMs);
    ASSERT_NE(ProgressWindow(), nullptr);
    EXPECT_EQ(FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL],
              "Answers at 192.168.0.50: Yes (ARP)");
    EXPECT_FALSE(FakeWindowOf(Main()).enabled);
    Elapse(kAnswerLineShownMs);

    // The acknowledgement goes out first; then the window shows the ending.
    const int send = EventIndex("send 68");
    const int destroy = EventIndex("destroy preparing");
    const int enable = EventIndex("enable main 1");
    const int raise = EventIndex("raise main");
    // EventIndex gives a negative number for a missing event. Checking the first one is enough, as
    // each later index must be greater than the one before.
    ASSERT_GE(send, 0);
    EXPECT_LT(send, destroy);
    EXPECT_LT(destroy, enable);
    EXPECT_LT(enable, raise);
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_TRUE(FakeWindowOf(Main()).enabled);
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_FALSE(SingleExchangeRunning());
    ExpectProvisioningEmptied();
    ASSERT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(Fake().rows[0].address, "192.168.0.50 (ARP ok)");
    EXPECT_EQ(IsChangedDevice(kTargetMac), 1);
    EXPECT_TRUE(Fake().messages.empty());
}

struct NewAddressCase {
    const char* name;
    std::optional<Address> option50;
    const char* shown;
};

class AcceptedAddressTest : public ExchangeTest,
                            public ::testing::WithParamInterface<NewAddressCase> {};

TEST_P(AcceptedAddressTest, RowShowsTheAddressTheDeviceTakes) {
    Enter(Phase::AwaitingRequest);
    // The offer is already out, so this datagram starts nothing and just adds the row that the
    // request below has to change.
    Deliver(Datagram(kTarget, DHCP_DISCOVER), kNoAddress);  // listed before, without address
    Deliver(Request(kTarget, kPc, 1, GetParam().option50));
    ASSERT_FALSE(SingleExchangeRunning());
    ASSERT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(Fake().rows[0].address, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedAddressTest,
    ::testing::Values(NewAddressCase{"Typical", Address{192, 168, 0, 50}, "192.168.0.50"},
                      NewAddressCase{"HighBytesAreUnsigned", Address{250, 251, 252, 253},
                                     "250.251.252.253"},
                      NewAddressCase{"Absent", std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    std::optional<std::string> vendorText;  // option 43 data; nullopt: the tag
    // Also chooses how a case is tested: when false, the road would only log the request, so it is
    // handed to an exchange directly.
    bool withVendor;
    std::optional<std::uint8_t> verdict;
    int messageId;
    MessageKind kind;
    Language language = Language::English;
    const char* text = nullptr;  // the box's text as it reads; nullptr: the string table's
};

class RefusalTest : public ExchangeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, MessageFollowsTheSettledStateAndTheProvisioningIsCleared) {
    const RefusalCase& c = GetParam();
    Fake().language = c.language;
    Enter(Phase::AwaitingRequest);
    DeviceRequest request = Request(kTarget, kPc, c.verdict);
    request.vendorText = c.vendorText;
    request.tagged = c.withVendor;
    const BootpMessage message = BuildDeviceRequest(request);
    if (!c.withVendor) {
        // Only a tagged datagram reaches an exchange; the exchange judges any request it is given.
        const ExchangeStep step = JudgedAfterTheOffer(message);
        EXPECT_EQ(step.ending, ExchangeEnding::refused);
        EXPECT_EQ(step.verdict.refusalMessage, c.messageId);
        EXPECT_EQ(step.verdict.refusalIsWarning, c.kind == MessageKind::Warning);
        return;
    }

    // Starts as true, so the check below also fails if no box came up and the handler did not run.
    bool exchangeAtBox = true;
    Fake().onMessage = [&](const FakeMessageBox&) {
        exchangeAtBox = WindowRoad().HasExchange(kTargetMac) || SingleExchangeRunning();
    };
    Deliver(request);
    EXPECT_FALSE(SingleExchangeRunning());

    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, c.text ? c.text : English(c.messageId));
    EXPECT_EQ(Fake().messages[0].kind, c.kind);
    EXPECT_EQ(Fake().messages[0].owner, Main());
    // The road had forgotten the exchange before the box: nothing answers the camera meanwhile.
    EXPECT_FALSE(exchangeAtBox);
    // On a refusal the box opens while the progress window still stands, and the window closes
    // after it. The time-out does it the other way round.
    const int box = EventIndex("message ");
    const int destroy = EventIndex("destroy preparing");
    EXPECT_LT(box, destroy);
    EXPECT_EQ(ProgressWindow(), nullptr);
    ExpectProvisioningEmptied();
    EXPECT_TRUE(Fake().sent.empty());
    EXPECT_TRUE(Fake().rows.empty());
    EXPECT_EQ(IsChangedDevice(kTargetMac), 0);
    EXPECT_STREQ(g_state.selectedMac, "");
    EXPECT_LT(destroy, EventIndex("enable main 1"));
    EXPECT_LT(EventIndex("enable main 1"), EventIndex("raise main"));
    EXPECT_FALSE(Fake().timerArmed);
}

// Verdict 0 with a good tag means wrong credentials and is the one warning; 2 and 255 count as an
// invalid reply, and a missing verdict has its own message. A verdict of 1 is refused as well when
// option 43 is missing, does not decode or is not exactly the tag.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, RefusalTest,
    ::testing::Values(RefusalCase{"WrongCredentials", std::nullopt, true, 0, IDS_WRONG_CREDENTIALS,
                                  MessageKind::Warning},
                      RefusalCase{"WrongCredentialsInJapanese", std::nullopt, true, 0,
                                  IDS_WRONG_CREDENTIALS, MessageKind::Warning, Language::Japanese,
                                  "ユーザ名またはパスワードが間違っています。\nユーザ名とパスワード"
                                  "を確認して設定をやりなおしてください。"},
                      RefusalCase{"VerdictTwo", std::nullopt, true, 2, IDS_INVALID_REPLY,
                                  MessageKind::Error},
                      RefusalCase{"VerdictHighByte", std::nullopt, true, 255, IDS_INVALID_REPLY,
                                  MessageKind::Error},
                      RefusalCase{"NoVerdictOption", std::nullopt, true, std::nullopt,
                                  IDS_AUTH_RESULT_ERROR, MessageKind::Error},
                      RefusalCase{"NoVendorOption", std::nullopt, false, 1, IDS_DEVICE_ID_ERROR,
                                  MessageKind::Error},
                      RefusalCase{"VendorDataThatDoNotDecode", std::string("S0F*RVJB"), false, 1,
                                  IDS_DEVICE_ID_ERROR, MessageKind::Error},
                      RefusalCase{"TagInLowerCase", Encoded(Lowered(kDeviceTag)), false, 1,
                                  IDS_DEVICE_ID_ERROR, MessageKind::Error},
                      RefusalCase{"TagFollowedByMore", Encoded(std::string(kDeviceTag) + "X"),
                                  false, 1, IDS_DEVICE_ID_ERROR, MessageKind::Error},
                      RefusalCase{"TagCutShort", Encoded(std::string(kDeviceTag, 5)), false, 1,
                                  IDS_DEVICE_ID_ERROR, MessageKind::Error},
                      // The verdict reads option 43 of at most 39 bytes; the tag test of any.
                      RefusalCase{"TagInAnOptionLongerThanTheVerdictReads",
                                  Encoded(kDeviceTag) + std::string(32, '\0'), false, 1,
                                  IDS_DEVICE_ID_ERROR, MessageKind::Error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, VerdictOneWithAnotherTagIsRefusedAsDeviceIdError) {
    Enter(Phase::AwaitingRequest);
    DeviceRequest request = Request(kTarget, kPc, 1);
    request.vendorText = "T1RIRVJT";  // "OTHERS"
    // Judged by a separate exchange, so the one that Enter started is still waiting when the same
    // request is delivered to the road below.
    const ExchangeStep step = JudgedAfterTheOffer(BuildDeviceRequest(request));
    EXPECT_EQ(step.ending, ExchangeEnding::refused);
    EXPECT_EQ(step.verdict.refusalMessage, IDS_DEVICE_ID_ERROR);
    // Through the road it is only logged: it is no compatible device's.
    Deliver(request);
    EXPECT_TRUE(SingleExchangeRunning());
    EXPECT_TRUE(Fake().messages.empty());
}

// ---------------------------------------------------------------- the reply timer

class ReplyTimeoutTest : public ExchangeTest, public ::testing::WithParamInterface<Phase> {};

TEST_P(ReplyTimeoutTest, ExpiryEndsTheProvisioningWithTheTimeoutMessage) {
    Enter(GetParam());
    bool exchangeAtBox = true;
    Fake().onMessage = [&](const FakeMessageBox&) {
        exchangeAtBox = WindowRoad().HasExchange(kTargetMac) || SingleExchangeRunning();
    };
    // A whole reply time is more than is left once the pauses have used up part of it, so one call
    // ends the exchange in either phase.
    TimeOut();

    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, English(IDS_REPLY_TIMEOUT));
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Error);
    EXPECT_EQ(Fake().messages[0].owner, Main());
    EXPECT_FALSE(exchangeAtBox);
    // The wake timer goes once the window has shown the ending: nothing is left to wake.
    EXPECT_EQ(Fake().events, (std::vector<std::string>{
                                 "destroy preparing", "message " + English(IDS_REPLY_TIMEOUT),
                                 "enable main 1", "raise main", "kill-timer"}));
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_EQ(ProgressWindow(), nullptr);
    // The order left the state when the exchange took it.
    ExpectProvisioningEmptied();
    EXPECT_TRUE(Fake().sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Phases, ReplyTimeoutTest,
                         ::testing::Values(Phase::AwaitingDiscover, Phase::AwaitingRequest),
                         [](const auto& info) {
                             return info.param == Phase::AwaitingDiscover ? "AwaitingDiscover"
                                                                          : "AwaitingRequest";
                         });

TEST_F(ExchangeTest, AfterExpiryTheTargetIsOnlyListed) {
    Enter(Phase::AwaitingDiscover);
    TimeOut();
    // A running exchange would offer the address here. Now this datagram and the request after it
    // end in the same row, which shows the sender's address because nothing was granted.
    Deliver(Datagram(kTarget, DHCP_DISCOVER));
    Deliver(Request(kTarget, kPc, 1));
    EXPECT_TRUE(Fake().sent.empty());
    EXPECT_EQ(Fake().messages.size(), 1u);
    ASSERT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(Fake().rows[0].address, "192.168.0.20");
}

// ---------------------------------------------------------------- another DHCP server

// What the target's requests during the pending provisioning lead to when the reply timer then
// expires: the time-out box, and behind it the advice naming the other server, or nothing.
struct OtherServerCase {
    const char* name;
    Phase phase;
    std::vector<DeviceRequest> datagrams;
    const char* adviceNames;  // the address in the second box, nullptr when there is none
    Language language = Language::English;
    const char* adviceText = nullptr;  // the second box as it reads; nullptr: the string table's
};

class OtherServerTest : public ExchangeTest,
                        public ::testing::WithParamInterface<OtherServerCase> {};

// Fills the address into the table's text, which must take exactly one string. A result of more
// than 255 bytes would be cut and no longer match the box.
std::string Advice(const char* address, Language language = Language::English) {
    char text[256] = {};
    std::snprintf(text, sizeof text, StringTableText(IDS_OTHER_SERVER, language), address);
    return text;
}

TEST_P(OtherServerTest, TimeoutNamesTheServerTheTargetAnswered) {
    const OtherServerCase& c = GetParam();
    Fake().language = c.language;
    InterfaceAddress second{3, {10, 0, 0, 5}, {255, 0, 0, 0}, false, false};
    Fake().interfaces.push_back(second);
    Enter(c.phase);
    for (const DeviceRequest& d : c.datagrams) Deliver(d);
    // The other server is noted silently and the exchange goes on waiting; the advice comes with
    // the time-out.
    EXPECT_TRUE(Fake().messages.empty());
    TimeOut();

    ASSERT_EQ(Fake().messages.size(), c.adviceNames ? 2u : 1u);
    EXPECT_EQ(Fake().messages[0].text, StringTableText(IDS_REPLY_TIMEOUT, c.language));
    if (c.adviceNames) {
        EXPECT_EQ(Fake().messages[1].text,
                  c.adviceText ? c.adviceText : Advice(c.adviceNames, c.language));
        EXPECT_EQ(Fake().messages[1].kind, MessageKind::Warning);
        EXPECT_EQ(Fake().messages[1].owner, Main());
    }
    // The main window comes back only after both boxes.
    int lastBox = -1;
    // rfind at position 0 asks whether the event starts with the word. The last hit is kept, so
    // with two boxes the main window must come back after the second.
    for (std::size_t i = 0; i < Fake().events.size(); ++i)
        if (Fake().events[i].rfind("message ", 0) == 0) lastBox = static_cast<int>(i);
    EXPECT_GT(EventIndex("enable main 1"), lastBox);
    EXPECT_GT(EventIndex("raise main"), EventIndex("enable main 1"));
    EXPECT_TRUE(FakeWindowOf(Main()).enabled);
}

// In TheLastOneNamedCounts the second server replaces the first. NamedBeforeTheOffer carries
// verdict 0 and still brings no refusal: the verdict of a request to another server is not judged.
INSTANTIATE_TEST_SUITE_P(
    Requests, OtherServerTest,
    ::testing::Values(
        OtherServerCase{"NamedAfterTheOffer",
                        Phase::AwaitingRequest,
                        {Request(kTarget, kElsewhere, 1)},
                        "192.168.0.1"},
        OtherServerCase{"NamedAfterTheOfferInJapanese",
                        Phase::AwaitingRequest,
                        {Request(kTarget, kElsewhere, 1)},
                        "192.168.0.1",
                        Language::Japanese,
                        "LX-70/LX-70Sは別のDHCPサーバ(192.168.0.1)に応答しました。\nLX-70/"
                        "LX-70SとPCをケーブルで直接つなぐか、そのサーバのないネットワークで設定"
                        "をやりなおしてください。"},
        OtherServerCase{"NamedBeforeTheOffer",
                        Phase::AwaitingDiscover,
                        {Request(kTarget, kElsewhere, 0)},
                        "192.168.0.1"},
        OtherServerCase{
            "TheLastOneNamedCounts",
            Phase::AwaitingRequest,
            {Request(kTarget, kElsewhere, 1), Request(kTarget, Address{192, 168, 0, 254}, 1)},
            "192.168.0.254"},
        OtherServerCase{"WithoutOption54",
                        Phase::AwaitingRequest,
                        {Request(kTarget, std::nullopt, 1)},
                        nullptr},
        OtherServerCase{
            "NamingNoAddress", Phase::AwaitingRequest, {Request(kTarget, kNoAddress, 1)}, nullptr},
        // This PC on another of its links: not another server.
        OtherServerCase{"NamingAnotherAddressOfThisPc",
                        Phase::AwaitingRequest,
                        {Request(kTarget, Address{10, 0, 0, 5}, 1)},
                        nullptr},
        OtherServerCase{
            "FromAnotherDevice", Phase::AwaitingRequest, {Request(kOther, kElsewhere, 1)}, nullptr},
        OtherServerCase{
            "DiscoverOnly", Phase::AwaitingRequest, {Datagram(kTarget, DHCP_DISCOVER)}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The note belongs to one provisioning: neither an idle tool nor the next provisioning shows it.
TEST_F(ExchangeTest, AdviceIsForgottenWhenTheProvisioningEnds) {
    // Leaves no exchange and no box. The next request names another server while nothing is
    // running, so it must not be kept for the exchange that follows.
    Enter(Phase::IdleAfterExpiry);
    Deliver(Request(kTarget, kElsewhere, 1));
    Enter(Phase::AwaitingRequest);
    TimeOut();
    EXPECT_EQ(Fake().messages.size(), 1u);

    // Shown once, then gone.
    Enter(Phase::AwaitingRequest);
    Deliver(Request(kTarget, kElsewhere, 1));
    TimeOut();
    Enter(Phase::AwaitingRequest);
    TimeOut();
    // The boxes add up: 1 from the first time-out, 2 from the one with the advice and 1 from the
    // one after it, 4 in all.
    EXPECT_EQ(Fake().messages.size(), 1u + 2u + 1u);

    // A provisioning that ends with the acknowledgement forgets it as well.
    Enter(Phase::AwaitingRequest);
    Deliver(Request(kTarget, kElsewhere, 1));
    Deliver(Request(kTarget, kPc, 1));
    ASSERT_EQ(Fake().sent.size(), 1u);
    Enter(Phase::AwaitingDiscover);
    TimeOut();
    // The 4 boxes from before and the plain time-out make 5; the acknowledged exchange brought
    // none.
    EXPECT_EQ(Fake().messages.size(), 4u + 1u);
    EXPECT_EQ(Fake().messages.back().text, English(IDS_REPLY_TIMEOUT));
}

// ---------------------------------------------------------------- nested message loops

struct NestedCase {
    const char* name;
    bool timeout;  // the box of the reply timer, else the refusal box
};

class NestedBoxTest : public ExchangeTest, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedBoxTest, DatagramsDuringTheBoxOnlyUpdateTheList) {
    Enter(Phase::AwaitingRequest);
    // The handler would run again for a box opened by its own datagrams, so the flag lets it
    // deliver them once.
    bool delivered = false;
    Fake().onMessage = [&](const FakeMessageBox&) {
        if (delivered) return;
        delivered = true;
        // The three senders differ, so a row tells which datagram set it last. The first two would
        // bring an acknowledgement or an offer if the exchange were still there.
        Deliver(Request(kTarget, kPc, 1), Address{192, 168, 0, 21});
        Deliver(Datagram(kTarget, DHCP_DISCOVER), Address{192, 168, 0, 22});
        Deliver(Datagram(kOther, DHCP_DISCOVER), Address{192, 168, 0, 23});
    };
    if (GetParam().timeout)
        TimeOut();
    else
        Deliver(Request(kTarget, kPc, 0));

    EXPECT_TRUE(delivered);
    EXPECT_EQ(Fake().messages.size(), 1u);
    EXPECT_TRUE(Fake().sent.empty());
    // The ending must run once although datagrams come in while its box is open: the timer is
    // stopped once and one window is destroyed.
    EXPECT_EQ(CountEvents("kill-timer"), 1);
    EXPECT_EQ(CountEvents("destroy"), 1);
    ASSERT_EQ(Fake().rows.size(), 2u);
    EXPECT_EQ(Fake().rows[0].address, "192.168.0.22");
    EXPECT_EQ(Fake().rows[1].address, "192.168.0.23");
    EXPECT_EQ(IsChangedDevice(kTargetMac), 0);
    EXPECT_FALSE(SingleExchangeRunning());
}

INSTANTIATE_TEST_SUITE_P(Boxes, NestedBoxTest,
                         ::testing::Values(NestedCase{"Refusal", false},
                                           NestedCase{"Timeout", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- every ending wipes

// However a provisioning of the windows' road ends, the password and the credential token that
// its order took are gone from the state afterwards.
class EndingTest;
// EndingTest is declared ahead of this struct because `end` takes the fixture, while the fixture
// in turn needs EndingCase as its parameter type.
struct EndingCase {
    const char* name;
    // Drives the road from the state of `Enter(phase)` (an order of "admin"/"secret") to the
    // ending; the setup form's rows start without an order and let the form take one.
    Phase phase;
    std::function<void(EndingTest&)> end;
    std::string seen;  // an event of the journal that shows the ending was the one meant
    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

// The using lines make the protected helpers public, since the lambdas of the table call them from
// outside the class.
class EndingTest : public ExchangeTest, public ::testing::WithParamInterface<EndingCase> {
  public:
    using ExchangeTest::Deliver;
    using ExchangeTest::Main;
    // The setup form filled and confirmed once; it closes with Cancel unless OK ended it.
    static void ConfirmForm(const char* address) {
        std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "%s", kTargetMac);
        // Stores the steps and runs nothing yet; StartSetup brings up the form that plays them, so
        // it has to be called after this. The lambda keeps the pointer and not a copy of the text,
        // so the address must outlive the dialog; the table passes literals.
        Fake().setupScript = [address](WindowRef dialog) {
            FakeWindow& form = FakeWindowOf(dialog);
            form.texts[IDC_NEW_ADDRESS] = address;
            form.texts[IDC_USER_NAME] = "admin";
            form.texts[IDC_PASSWORD] = "secret";
            UpdateOkButton(dialog);
            SetupDialogOk(dialog);
            return 0;
        };
    }
};

TEST_P(EndingTest, PasswordAndTokenAreWiped) {
    const EndingCase& c = GetParam();
    Enter(c.phase);
    c.end(*this);
    // Enter emptied the journal, so the event must stem from this ending. Without the check, a row
    // that ended in another way could pass unnoticed, as the order has already left the state
    // while an exchange is running.
    EXPECT_GE(EventIndex(c.seen), 0) << "the ending was not the one meant";
    EXPECT_STREQ(g_state.password, "");
    EXPECT_STREQ(g_state.credentialToken, "");
    // The road holds nothing of it: the exchange and its secrets are gone.
    EXPECT_FALSE(WindowRoad().HasExchange(kTargetMac));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTest,
    ::testing::Values(EndingCase{"Acknowledged", Phase::AwaitingRequest,
                                 [](EndingTest& t) { t.Deliver(Request(kTarget, kPc, 1)); },
                                 "send 68"},
                      EndingCase{"Refused", Phase::AwaitingRequest,
                                 [](EndingTest& t) { t.Deliver(Request(kTarget, kPc, 0)); },
                                 "message " + English(IDS_WRONG_CREDENTIALS)},
                      EndingCase{"ReplyTimeout", Phase::AwaitingDiscover,
                                 [](EndingTest&) { Elapse(REPLY_TIMER_MS); },
                                 "message " + English(IDS_REPLY_TIMEOUT)},
                      EndingCase{"TimeoutAfterTheOffer", Phase::AwaitingRequest,
                                 [](EndingTest&) { Elapse(REPLY_TIMER_MS); },
                                 "message " + English(IDS_REPLY_TIMEOUT)},
                      EndingCase{"OfferThatCannotGoOut", Phase::AwaitingDiscover,
                                 [](EndingTest& t) {
                                     // Stays set until the next test resets the fake. The exchange
                                     // is still waiting for its first datagram, so the offer
                                     // itself is what fails.
                                     Fake().failSend = true;
                                     t.Deliver(Datagram(kTarget, DHCP_DISCOVER));
                                 },
                                 "message Calling &sendto() failed for reply.(Err=10051)"},
                      EndingCase{"AcknowledgementThatCannotGoOut", Phase::AwaitingRequest,
                                 [](EndingTest& t) {
                                     // Set only now, because reaching this phase needed an offer
                                     // that went out.
                                     Fake().failSend = true;
                                     t.Deliver(Request(kTarget, kPc, 1));
                                 },
                                 "message Calling sendto() failed for reply.(Err=10051)"},
                      EndingCase{"ExitWhilePending", Phase::AwaitingRequest,
                                 [](EndingTest& t) { OnMainCommand(t.Main(), IDC_CANCEL_BUTTON); },
                                 "quit 0"},
                      EndingCase{"ReplyTimerNotArmed", Phase::Idle,
                                 [](EndingTest& t) {
                                     // The form accepts the order but the timer cannot be set, so
                                     // the provisioning ends before the camera is heard.
                                     Fake().failTimer = true;
                                     EndingTest::ConfirmForm("192.168.0.50");
                                     StartSetup(t.Main());
                                 },
                                 std::string("message ") + kSetTimerFailedText},
                      EndingCase{"CancelAfterAddressInUse", Phase::Idle,
                                 [](EndingTest& t) {
                                     // Queued before the form asks: the address then counts as
                                     // taken, OK does not close the form and it is left with
                                     // Cancel, whose result is 2.
                                     Fake().icmpReplies.push_back(HolderOf77Answers());
                                     EndingTest::ConfirmForm("192.168.0.77");
                                     StartSetup(t.Main());
                                 },
                                 "end-setup 2"},
                      EndingCase{"CancelAfterUncheckedAddress", Phase::Idle,
                                 [](EndingTest& t) {
                                     // With the raw socket failing and the echo service closed the
                                     // address cannot be checked. The prepared answer to the box
                                     // is No, so the form stays open and is then cancelled.
                                     Fake().failRawSocket = true;
                                     Fake().echoServiceOpen = false;
                                     Fake().boxAnswers = {MessageAnswer::No};
                                     EndingTest::ConfirmForm("10.9.8.7");
                                     StartSetup(t.Main());
                                 },
                                 "end-setup 2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
