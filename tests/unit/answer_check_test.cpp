// Whether a camera answers at its new address after its ACK: how it is asked (ARP on the PC's
// link, else echo, else TCP port 80), how often, for how long, and when it is not asked at all.

#include "app/answer_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/address_check_run.h"
#include "tests/fake/fake_platform.h"

namespace {

const InterfaceAddress kOnCameraLink{2, {192, 168, 0, 5}, {255, 255, 255, 0}, false, false};
const InterfaceAddress kOtherNetwork{3, {10, 0, 0, 5}, {255, 255, 255, 0}, false, false};

struct Asked {
    AnswerState state;
    ExchangeClock settledAt = -1;  // when it settled; -1: never within the run
    std::size_t links = 0;         // ARP questions asked
    std::size_t echoes = 0;        // echo requests sent
    std::vector<std::string> tcp;  // connections tried
};

// Runs one check from its ACK at 0 as the road would: each Tick at the moment it asked for,
// until it settles or 61 s have passed.
Asked AskFromTheAck(const char* address, int cameraInterface, bool behindRelay = false) {
    AnswerCheck check(address, cameraInterface, behindRelay);
    check.Begin(0);
    Asked asked;
    for (ExchangeClock now = 0; now <= 61000; now += 10) {
        if (AnswerSettled(check.State().answer)) {
            asked.settledAt = now;
            break;
        }
        if (check.NextTick() <= now) check.Tick(now);
    }
    if (AnswerSettled(check.State().answer) && asked.settledAt < 0) asked.settledAt = 61000;
    asked.state = check.State();
    asked.links = Fake().neighbourAsked.size();
    asked.echoes = Fake().icmpSent.size() + Fake().echoSent.size();
    asked.tcp = Fake().tcpAsked;
    EXPECT_EQ(check.NextTick(), kNeverWake) << address << ": nothing more once settled";
    return asked;
}

class AnswerCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        RunAddressChecksInline(true);
    }
    void TearDown() override {
        RunAddressChecksInline(false);
        EXPECT_EQ(Fake().openNeighbourQueries, 0) << "every question ended";
        EXPECT_EQ(Fake().openTcpAttempts, 0) << "every connection closed";
    }
};

TEST_F(AnswerCheckTest, EachWayOfAskingAndEachOutcome) {
    enum class Pc { onLink, routed, routedNoEcho, noRoute, defaultByAnotherCard };
    struct {
        const char* name;
        Pc pc;
        bool behindRelay;
        std::vector<LinkHeard> link;
        bool echoAnswered;
        std::vector<TcpHeard> tcp;
        CameraAnswer answer;
        AnswerWay way;
        ExchangeClock settledBefore;
    } cases[] = {
        {"on the PC's link, answered by ARP at the second question",
         Pc::onLink,
         false,
         {LinkHeard::Asking, LinkHeard::Asking, LinkHeard::Answered},
         false,
         {},
         CameraAnswer::answers,
         AnswerWay::arp,
         1000},
        {"on the PC's link, nobody answers",
         Pc::onLink,
         false,
         {},
         false,
         {},
         CameraAnswer::silent,
         AnswerWay::none,
         61000},
        {"the link cannot tell: echo instead",
         Pc::onLink,
         false,
         {LinkHeard::Unknown},
         true,
         {},
         CameraAnswer::answers,
         AnswerWay::echo,
         1000},
        {"through a route, echo answered",
         Pc::routed,
         false,
         {},
         true,
         {},
         CameraAnswer::answers,
         AnswerWay::echo,
         1000},
        {"behind a relay, on no link of the PC: echo, never ARP",
         Pc::onLink,
         true,
         {},
         true,
         {},
         CameraAnswer::answers,
         AnswerWay::echo,
         1000},
        {"no echo to be had: TCP port 80, a reset is an answer",
         Pc::routedNoEcho,
         false,
         {},
         false,
         {TcpHeard::Pending, TcpHeard::Refused},
         CameraAnswer::answers,
         AnswerWay::tcp80,
         1000},
        {"no echo to be had: TCP port 80 connected",
         Pc::routedNoEcho,
         false,
         {},
         false,
         {TcpHeard::Connected},
         CameraAnswer::answers,
         AnswerWay::tcp80,
         1000},
        {"TCP port 80 never answered",
         Pc::routedNoEcho,
         false,
         {},
         false,
         {},
         CameraAnswer::silent,
         AnswerWay::none,
         61000},
        {"no address in its network and no route",
         Pc::noRoute,
         false,
         {},
         false,
         {},
         CameraAnswer::notAsked,
         AnswerWay::none,
         10},
        {"only a default route by another card",
         Pc::defaultByAnotherCard,
         false,
         {},
         false,
         {},
         CameraAnswer::notAsked,
         AnswerWay::none,
         10},
    };
    for (const auto& c : cases) {
        ResetFake();
        Fake().interfaces = {c.pc == Pc::onLink ? kOnCameraLink : kOtherNetwork};
        Fake().routeResult = c.pc == Pc::noRoute ? 1 : 0;
        Fake().route = {3, false, c.pc == Pc::defaultByAnotherCard};
        Fake().linkAnswers.assign(c.link.begin(), c.link.end());
        Fake().failRawSocket = c.pc == Pc::routedNoEcho;
        if (c.echoAnswered) Fake().icmpReplies.push_back(EchoReplyFromAnotherHost(192, 168, 0, 20));
        Fake().tcpAnswers.assign(c.tcp.begin(), c.tcp.end());
        const Asked asked = AskFromTheAck("192.168.0.20", 2, c.behindRelay);
        EXPECT_EQ(asked.state.answer, c.answer) << c.name;
        EXPECT_EQ(asked.state.way, c.way) << c.name;
        EXPECT_GE(asked.settledAt, 0) << c.name;
        EXPECT_LE(asked.settledAt, c.settledBefore) << c.name;
        if (c.answer == CameraAnswer::notAsked) {
            // Nothing is sent towards a camera the PC cannot reach.
            EXPECT_EQ(asked.links, 0u) << c.name;
            EXPECT_EQ(asked.echoes, 0u) << c.name;
            EXPECT_TRUE(asked.tcp.empty()) << c.name;
        }
        if (c.behindRelay || c.pc != Pc::onLink) {
            EXPECT_EQ(asked.links, 0u) << c.name;
        }
        if (c.way == AnswerWay::tcp80) {
            EXPECT_EQ(asked.tcp.at(0), "192.168.0.20:80") << c.name;
        }
    }
}

// Asked again every 2 s for 60 s: a new question each time, since only an answer given after a
// question began counts.
TEST_F(AnswerCheckTest, SilentCameraIsAskedEveryTwoSecondsForSixtySeconds) {
    Fake().interfaces = {kOnCameraLink};
    Fake().routeResult = 0;
    Asked asked = AskFromTheAck("192.168.0.20", 2);
    EXPECT_EQ(asked.state.answer, CameraAnswer::silent);
    EXPECT_EQ(asked.settledAt, 60010);
    EXPECT_EQ(asked.links, 30u);  // at 0, 2, ..., 58 s

    ResetFake();
    Fake().interfaces = {kOtherNetwork};
    Fake().routeResult = 0;
    Fake().failRawSocket = true;
    asked = AskFromTheAck("192.168.0.20", 2);
    EXPECT_EQ(asked.state.answer, CameraAnswer::silent);
    EXPECT_EQ(asked.tcp.size(), 30u);
}

TEST_F(AnswerCheckTest, StopEndsTheQuestionAndWordsNameEachState) {
    Fake().interfaces = {kOnCameraLink};
    Fake().routeResult = 0;
    AnswerCheck check("192.168.0.20", 2, false);
    check.Begin(0);
    EXPECT_EQ(check.State().answer, CameraAnswer::asking);
    EXPECT_EQ(Fake().openNeighbourQueries, 1);
    check.Stop();
    EXPECT_EQ(check.State().answer, CameraAnswer::stopped);
    EXPECT_EQ(Fake().openNeighbourQueries, 0);

    struct {
        AnswerState state;
        const char* word;
    } words[] = {
        {{CameraAnswer::answers, AnswerWay::arp}, "arp"},
        {{CameraAnswer::answers, AnswerWay::echo}, "echo"},
        {{CameraAnswer::answers, AnswerWay::tcp80}, "tcp80"},
        {{CameraAnswer::silent, AnswerWay::none}, "silent"},
        {{CameraAnswer::notAsked, AnswerWay::none}, "not-asked"},
        {{CameraAnswer::stopped, AnswerWay::none}, "stopped"},
        {{CameraAnswer::asking, AnswerWay::arp}, ""},
        {{CameraAnswer::none, AnswerWay::none}, ""},
    };
    for (const auto& w : words) EXPECT_STREQ(AnswerWord(w.state), w.word) << w.word;
}

}  // namespace
