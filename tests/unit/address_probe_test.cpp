#include "check/address_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/neighbour_rule.h"
#include "tests/fake/fake_platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPid = 0xABCD1234;  // identifier 0x1234, on the wire 34 12

using Address = std::array<std::uint8_t, 4>;
// The address the probes of these tests ask about.
constexpr Address kProbed = {192, 168, 77, 30};

// An IPv4 header of `headerWords` 32-bit words followed by an 8-byte ICMP header, from `source`.
Bytes IcmpDatagram(std::uint8_t type, std::uint8_t idLow, std::uint8_t idHigh, int headerWords = 5,
                   std::uint8_t sequence = 0, Address source = kProbed) {
    Bytes d(4u * headerWords, 0);
    d[0] = static_cast<std::uint8_t>(0x40 | headerWords);
    d[9] = 1;  // protocol ICMP
    if (d.size() >= 16) std::copy(source.begin(), source.end(), d.begin() + 12);
    const Bytes icmp = {type, 0, 0x00, 0x00, idLow, idHigh, sequence, 0};
    d.insert(d.end(), icmp.begin(), icmp.end());
    d.insert(d.end(), 32, 0x45);
    return d;
}

Bytes ValidReply() {
    return IcmpDatagram(0, 0x34, 0x12);
}
Bytes Timeout() {
    return {};
}

class AddressProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        Fake().processId = kPid;
        Fake().probeTarget[0] = 192;
        Fake().probeTarget[1] = 168;
        Fake().probeTarget[2] = 77;
        Fake().probeTarget[3] = 30;
    }
};

struct ProbeCase {
    std::string name;
    void (*script)();
    int result;
    std::size_t requestsSent;
    std::vector<unsigned> pauses;
    bool socketOpened;
    std::string address = "192.168.77.30";  // the text given to the probe
};

class AddressProbeResultTest : public AddressProbeTest,
                               public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(AddressProbeResultTest, GivesResultAndReleasesSocket) {
    const ProbeCase& c = GetParam();
    c.script();
    EXPECT_EQ(AddressProbe(c.address.c_str()), c.result);
    EXPECT_EQ(Fake().icmpSent.size(), c.requestsSent);
    EXPECT_EQ(Fake().sleeps, c.pauses);
    EXPECT_EQ(CountEvents("icmp-socket"), c.socketOpened ? 1 : 0);
    // Every socket the probe opened is closed again, whatever the path.
    EXPECT_TRUE(Fake().openSockets.empty());
    EXPECT_EQ(Fake().closedSockets.size(), c.socketOpened ? 1u : 0u);
}

const std::vector<unsigned> kFourPauses = {1000, 1000, 1000, 1000};

INSTANTIATE_TEST_SUITE_P(
    Results, AddressProbeResultTest,
    ::testing::Values(
        ProbeCase{"EveryAttemptAnswered",
                  [] {
                      Fake().icmpReplies = {ValidReply(), ValidReply(), ValidReply(), ValidReply()};
                  },
                  0, 4, kFourPauses, true},
        ProbeCase{"OnlyLastAttemptAnswered",
                  [] {
                      Fake().icmpReplies = {Timeout(), Timeout(), Timeout(), ValidReply()};
                  },
                  0,
                  4,
                  {1000},
                  true},
        ProbeCase{"NoRawSocketRight", [] { Fake().failRawSocket = true; }, 1, 0, {}, false},
        ProbeCase{
            "ReceiveTimeoutRefused", [] { Fake().failReceiveTimeout = true; }, 2, 0, {}, true},
        ProbeCase{"SendTimeoutRefused", [] { Fake().failSendTimeout = true; }, 3, 0, {}, true},
        ProbeCase{"AddressNotResolvable",
                  [] { Fake().probeResolveResult = 1; },
                  4,
                  0,
                  {},
                  true,
                  "no-such-camera.example"},
        ProbeCase{"SendFails", [] { Fake().icmpSendError = 10065; }, 7, 0, {}, true},
        // A send that times out only ends its attempt.
        ProbeCase{
            "EverySendTimesOut", [] { Fake().icmpSendError = kFakeTimeoutError; }, 9, 0, {}, true},
        ProbeCase{"ReceiveFails",
                  [] {
                      Fake().icmpReceiveError = 10040;  // a datagram longer than the buffer
                  },
                  8,
                  1,
                  {},
                  true},
        ProbeCase{"NobodyAnswers", [] {}, 9, 4, {}, true},
        // What is not this probe's reply is passed over: it neither counts nor uses up the
        // attempt or a pause (here all of it comes in the first attempt's second).
        ProbeCase{"OnlyOtherProcessReplies",
                  [] {
                      Fake().icmpReplies = {IcmpDatagram(0, 0x12, 0x34),
                                            IcmpDatagram(0, 0x35, 0x12),
                                            IcmpDatagram(0, 0x34, 0x13), IcmpDatagram(0, 0, 0)};
                  },
                  9,
                  4,
                  {},
                  true},
        ProbeCase{"OnlyEchoRequestsHeard",
                  [] {
                      const Bytes request = IcmpDatagram(8, 0x34, 0x12);
                      Fake().icmpReplies = {request, request, request, request};
                  },
                  9,
                  4,
                  {},
                  true},
        ProbeCase{"OnlyShortDatagrams",
                  [] {
                      Bytes cut = ValidReply();
                      cut.resize(27);
                      Fake().icmpReplies = {cut, cut, cut, cut};
                  },
                  9,
                  4,
                  {},
                  true},
        // Checks side by side in this process: every raw socket hears every reply, all with
        // this process's identifier. Another check's replies never make this address in use.
        ProbeCase{"OnlyAnotherChecksReplies",
                  [] {
                      const Bytes other = IcmpDatagram(0, 0x34, 0x12, 5, 0, {192, 168, 77, 31});
                      Fake().icmpReplies = {other, Timeout(), other, Timeout(),
                                            other, Timeout(), other, Timeout()};
                  },
                  9,
                  4,
                  {},
                  true},
        // ...nor hide this probe's own reply behind them: it is read in the same attempt.
        ProbeCase{"OwnReplyBehindAnotherChecks",
                  [] {
                      const Bytes other = IcmpDatagram(0, 0x34, 0x12, 5, 0, {192, 168, 77, 31});
                      Fake().icmpReplies = {other, other, other, ValidReply()};
                  },
                  0,
                  4,
                  {1000},
                  true},
        // A mid-attempt time-out that cannot be shortened ends the probe as at its start.
        ProbeCase{"TimeOutNotShortenedAfterAForeignDatagram",
                  [] {
                      Fake().icmpReplies = {IcmpDatagram(0, 0x34, 0x12, 5, 0, {10, 0, 0, 9}),
                                            ValidReply()};
                      Fake().failReceiveTimeoutAfter = 2;  // the probe's own, the first receive's
                  },
                  2,
                  1,
                  {},
                  true}),
    [](const auto& info) { return info.param.name; });

TEST_F(AddressProbeTest, FourRequestsDifferOnlyInSequenceTimeStampAndChecksum) {
    Fake().tick = 0x01020304;
    Fake().icmpReplies = {ValidReply(), Timeout(), ValidReply(), Timeout()};
    ASSERT_EQ(AddressProbe("192.168.77.30"), 0);
    ASSERT_EQ(Fake().icmpSent.size(), 4u);

    for (std::size_t attempt = 0; attempt < 4; ++attempt) {
        const Bytes& r = Fake().icmpSent[attempt];
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ASSERT_EQ(r.size(), kEchoRequestSize);
        EXPECT_EQ(r[0], 8);
        EXPECT_EQ(r[1], 0);
        EXPECT_EQ(r[4], 0x34);  // identifier, low byte first
        EXPECT_EQ(r[5], 0x12);
        EXPECT_EQ(r[6], attempt);  // sequence number, low byte first
        EXPECT_EQ(r[7], 0);
        EXPECT_EQ(InternetChecksum(r.data(), r.size()), 0) << "checksum does not verify";
        for (std::size_t i = 12; i < 44; ++i) EXPECT_EQ(r[i], 0x45) << "data byte " << i;
    }
    // The time stamp is the tick count at the attempt's start, low byte first.
    const Bytes& first = Fake().icmpSent[0];
    EXPECT_EQ((Bytes{first[8], first[9], first[10], first[11]}), (Bytes{0x04, 0x03, 0x02, 0x01}));
    std::uint32_t previous = 0;
    for (const Bytes& r : Fake().icmpSent) {
        const std::uint32_t stamp =
            r[8] | (r[9] << 8) | (r[10] << 16) | (std::uint32_t{r[11]} << 24);
        EXPECT_GT(stamp, previous) << "time stamps follow the clock";
        previous = stamp;
    }
    // Apart from the checksum, sequence number and time stamp, all four are the same bytes.
    for (std::size_t attempt = 1; attempt < 4; ++attempt) {
        for (std::size_t i = 0; i < 44; ++i) {
            if (i == 2 || i == 3 || i == 6 || (i >= 8 && i < 12)) continue;
            EXPECT_EQ(Fake().icmpSent[attempt][i], first[i]) << "byte " << i;
        }
    }
}

TEST_F(AddressProbeTest, PausesOneSecondAfterEachOwnReplyOnly) {
    // Answered, silent, foreign then silent, silent: one reply of this probe, so one pause,
    // right after its receive and before the next request; the foreign datagram is passed over
    // within its attempt.
    Fake().icmpReplies = {ValidReply(), Timeout(), IcmpDatagram(0, 0, 0), Timeout()};
    const std::uint32_t start = Fake().tick;
    EXPECT_EQ(AddressProbe("192.168.77.30"), 0);
    EXPECT_EQ(Fake().sleeps, (std::vector<unsigned>{1000}));
    // Three time-outs of 1000 ms (the fake's clock) and one pause: four seconds in all.
    EXPECT_EQ(Fake().tick - start, 4000u);
    const Bytes& third = Fake().icmpSent[2];
    const Bytes& second = Fake().icmpSent[1];
    const std::uint32_t gap = (third[8] | (third[9] << 8)) - (second[8] | (second[9] << 8));
    EXPECT_EQ(gap, 1000u) << "no pause after a silent attempt";
}

TEST(FillEchoRequestTest, WritesHeaderAndDataAndLeavesTimeStamp) {
    ResetFake();
    Fake().processId = 0x0000BEEF;
    Bytes buffer(44, 0xEE);
    FillEchoRequest(buffer.data(), buffer.size());
    Bytes expected = {8, 0, 0, 0, 0xEF, 0xBE, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    expected.insert(expected.end(), 32, 0x45);
    EXPECT_EQ(buffer, expected);
}

struct ChecksumCase {
    std::string name;
    Bytes bytes;
    std::uint16_t sum;  // as the first byte high, second low
};

class InternetChecksumTest : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(InternetChecksumTest, MatchesOnesComplementSum) {
    const ChecksumCase& c = GetParam();
    EXPECT_EQ(InternetChecksum(c.bytes.data(), c.bytes.size()), c.sum);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, InternetChecksumTest,
    ::testing::Values(
        // The worked example of RFC 1071: sum 0xDDF2, checksum its complement.
        ChecksumCase{"Rfc1071Example", {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x220D},
        ChecksumCase{"OddLastBytePaddedWithZero", {0x01}, 0xFEFF},
        ChecksumCase{
            "OddLengthAfterWords", {0x12, 0x34, 0x56}, static_cast<std::uint16_t>(~0x6834)},
        ChecksumCase{"CarryFoldedBackIn", {0xFF, 0xFF, 0x00, 0x01}, 0xFFFE},
        ChecksumCase{"BareEchoRequestHeader", {8, 0, 0, 0, 0, 0, 0, 0}, 0xF7FF},
        ChecksumCase{"Empty", {}, 0xFFFF}),
    [](const auto& info) { return info.param.name; });

struct ReplyCase {
    std::string name;
    Bytes datagram;
    int result;
};

class CheckEchoReplyTest : public ::testing::TestWithParam<ReplyCase> {
  protected:
    void SetUp() override {
        ResetFake();
        Fake().processId = kPid;
    }
};

TEST_P(CheckEchoReplyTest, Classifies) {
    const ReplyCase& c = GetParam();
    EXPECT_EQ(CheckEchoReply(c.datagram.data(), c.datagram.size()), c.result);
}

Bytes Cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CheckEchoReplyTest,
    ::testing::Values(
        ReplyCase{"Valid", ValidReply(), 0},
        ReplyCase{"ExactlyHeaderPlusEight", Cut(ValidReply(), 28), 0},
        ReplyCase{"OneByteTooShort", Cut(ValidReply(), 27), 1}, ReplyCase{"Empty", {}, 1},
        // The header length comes from the first byte: with options the ICMP part moves.
        ReplyCase{"HeaderWithOptions", IcmpDatagram(0, 0x34, 0x12, 6), 0},
        ReplyCase{"HeaderWithOptionsTooShort", Cut(IcmpDatagram(0, 0x34, 0x12, 6), 31), 1},
        ReplyCase{"EchoRequest", IcmpDatagram(8, 0x34, 0x12), 2},
        ReplyCase{"Unreachable", IcmpDatagram(3, 0x34, 0x12), 2},
        ReplyCase{"IdentifierInNetworkOrder", IcmpDatagram(0, 0x12, 0x34), 3},
        ReplyCase{"HighIdentifierBitsOfPidIgnored", IcmpDatagram(0, 0xCD, 0xAB), 3},
        // Sequence number is not looked at: a late reply to an earlier attempt counts.
        ReplyCase{"LateReplyToEarlierAttempt", IcmpDatagram(0, 0x34, 0x12, 5, 0), 0},
        ReplyCase{"ReplyWithOtherSequence", IcmpDatagram(0, 0x34, 0x12, 5, 3), 0}),
    [](const auto& info) { return info.param.name; });

// The raw socket's filter for one probe of 192.168.77.30 that has sent sequence numbers 0 to 2.
struct FromCase {
    std::string name;
    Bytes datagram;
    int result;
};

class CheckEchoReplyFromTest : public ::testing::TestWithParam<FromCase> {
  protected:
    void SetUp() override {
        ResetFake();
        Fake().processId = kPid;
    }
};

TEST_P(CheckEchoReplyFromTest, TakesOnlyThisProbesReply) {
    const FromCase& c = GetParam();
    EXPECT_EQ(CheckEchoReplyFrom(c.datagram.data(), c.datagram.size(), kProbed.data(), 2),
              c.result);
}

Bytes WithHeaderWords(Bytes b, int words) {
    b[0] = static_cast<std::uint8_t>(0x40 | words);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CheckEchoReplyFromTest,
    ::testing::Values(
        FromCase{"TheProbesReply", ValidReply(), 0},
        FromCase{"LateReplyToAnEarlierAttempt", IcmpDatagram(0, 0x34, 0x12, 5, 1), 0},
        FromCase{"ReplyToThisAttempt", IcmpDatagram(0, 0x34, 0x12, 5, 2), 0},
        FromCase{"HeaderWithOptions", IcmpDatagram(0, 0x34, 0x12, 6), 0},
        // Another check of this process, same identifier and sequence: only the source differs.
        FromCase{"AnotherAddressesReply", IcmpDatagram(0, 0x34, 0x12, 5, 0, {192, 168, 77, 31}), 4},
        FromCase{"ReplyFromTheProbedAddressReversed",
                 IcmpDatagram(0, 0x34, 0x12, 5, 0, {30, 77, 168, 192}), 4},
        // Not sent yet by this probe: another run's, not an answer to this one.
        FromCase{"SequenceNotSentYet", IcmpDatagram(0, 0x34, 0x12, 5, 3), 5},
        FromCase{"SequenceHighByteSet",
                 [] {
                     Bytes b = ValidReply();
                     b[27] = 1;  // sequence 256
                     return b;
                 }(),
                 5},
        FromCase{"AnotherIdentifier", IcmpDatagram(0, 0x35, 0x12), 3},
        FromCase{"EchoRequestToTheProbedAddress", IcmpDatagram(8, 0x34, 0x12), 2},
        FromCase{"UnreachableFromTheProbedAddress", IcmpDatagram(3, 0x34, 0x12), 2},
        FromCase{"TooShort", Cut(ValidReply(), 27), 1}, FromCase{"Empty", {}, 1},
        // A header length below IPv4's 20 bytes has no source to read.
        FromCase{"HeaderLengthBelowTwentyBytes", WithHeaderWords(ValidReply(), 4), 1},
        FromCase{"HeaderLengthZero", WithHeaderWords(ValidReply(), 0), 1}),
    [](const auto& info) { return info.param.name; });

// A dotted quad is pinged as the offer will read it, each part decimal: "010" is 10, not the
// 8 that the system's resolver would make of it. Only other texts go to the resolver.
TEST_F(AddressProbeTest, DottedQuadIsPingedAsTheOfferReadsIt) {
    struct Case {
        const char* text;
        std::array<std::uint8_t, 4> pinged;
    };
    Fake().probeResolveResult = 1;  // any use of the resolver fails the probe with 4
    for (const Case& c :
         {Case{"192.168.1.010", {192, 168, 1, 10}}, Case{"192.168.001.009", {192, 168, 1, 9}},
          Case{"10.0.0.5", {10, 0, 0, 5}}}) {
        Fake().icmpDestinations.clear();
        EXPECT_EQ(AddressProbe(c.text), 9) << c.text;
        ASSERT_EQ(Fake().icmpDestinations.size(), 4u) << c.text;
        for (const auto& destination : Fake().icmpDestinations)
            EXPECT_EQ(destination, c.pinged) << c.text;
    }
}

// ---------------------------------------------------------------- without the raw socket

class EchoServiceTest : public AddressProbeTest {
  protected:
    void SetUp() override {
        AddressProbeTest::SetUp();
        Fake().failRawSocket = true;
        Fake().echoServiceOpen = true;
    }
};

struct EchoCase {
    std::string name;
    std::deque<EchoOutcome> outcomes;
    int result;
    std::size_t exchanges;
    std::vector<unsigned> pauses;
};

class EchoServiceResultTest : public EchoServiceTest,
                              public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoServiceResultTest, SameAttemptsThroughTheService) {
    const EchoCase& c = GetParam();
    Fake().echoOutcomes = c.outcomes;
    EXPECT_EQ(AddressProbe("192.168.77.30"), c.result);
    EXPECT_EQ(Fake().echoSent.size(), c.exchanges);
    EXPECT_EQ(Fake().sleeps, c.pauses);
    EXPECT_EQ(CountEvents("icmp-socket"), 0);
    EXPECT_EQ(CountEvents("echo-service"), 1);
    EXPECT_TRUE(Fake().openSockets.empty()) << "the service is closed on every path";
}

using O = EchoOutcome;
INSTANTIATE_TEST_SUITE_P(
    Outcomes, EchoServiceResultTest,
    ::testing::Values(
        EchoCase{
            "EveryAttemptAnswered", {O::Reply, O::Reply, O::Reply, O::Reply}, 0, 4, kFourPauses},
        EchoCase{"OnlyLastAttemptAnswered",
                 {O::Timeout, O::Timeout, O::Timeout, O::Reply},
                 0,
                 4,
                 {1000}},
        EchoCase{"NobodyAnswers", {}, 9, 4, {}},
        // An ICMP error or a foreign message uses up its attempt and its pause.
        EchoCase{"OnlyErrorsCameBack", {O::Other, O::Other, O::Other, O::Other}, 9, 4, kFourPauses},
        // A failed attempt (Windows' "general failure" of a no-route address, no resources) ends
        // only itself; four of them are no check at all, and take no pauses.
        EchoCase{"EveryAttemptFails", {O::Failed, O::Failed, O::Failed, O::Failed}, 7, 4, {}},
        EchoCase{"FailuresBesideTimeOuts", {O::Failed, O::Timeout, O::Failed, O::Failed}, 9, 4, {}},
        EchoCase{
            "FailuresBesideAReply", {O::Failed, O::Failed, O::Reply, O::Failed}, 0, 4, {1000}}),
    [](const auto& info) { return info.param.name; });

TEST_F(EchoServiceTest, RequestsAreTheRawSocketsBytes) {
    Fake().tick = 0x01020304;
    ASSERT_EQ(AddressProbe("192.168.77.30"), 9);
    // The service is asked for the probe's own identifier, as it lies in the request.
    EXPECT_EQ(Fake().echoIdentifier, 0x1234);
    ASSERT_EQ(Fake().echoSent.size(), 4u);
    for (std::size_t attempt = 0; attempt < 4; ++attempt) {
        const Bytes& r = Fake().echoSent[attempt];
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ASSERT_EQ(r.size(), kEchoRequestSize);
        EXPECT_EQ((Bytes{r[0], r[1], r[4], r[5], r[6], r[7]}),
                  (Bytes{8, 0, 0x34, 0x12, static_cast<std::uint8_t>(attempt), 0}));
        EXPECT_EQ(InternetChecksum(r.data(), r.size()), 0);
        EXPECT_EQ(Bytes(r.begin() + 12, r.end()), Bytes(32, 0x45));
    }
    EXPECT_EQ((Bytes(Fake().echoSent[0].begin() + 8, Fake().echoSent[0].begin() + 12)),
              (Bytes{0x04, 0x03, 0x02, 0x01}));
    for (const auto& destination : Fake().icmpDestinations)
        EXPECT_EQ(destination, (std::array<std::uint8_t, 4>{192, 168, 77, 30}));
}

TEST_F(EchoServiceTest, NeitherRawSocketNorServiceGivesOneAtOnce) {
    Fake().echoServiceOpen = false;
    EXPECT_EQ(AddressProbe("192.168.77.30"), 1);
    EXPECT_TRUE(Fake().echoSent.empty());
    EXPECT_TRUE(Fake().icmpSent.empty());
    EXPECT_EQ(Fake().tick, 1000u);
}

TEST_F(EchoServiceTest, UnresolvableTextClosesTheService) {
    Fake().probeResolveResult = 1;
    EXPECT_EQ(AddressProbe("no-such-camera.example"), 4);
    EXPECT_TRUE(Fake().openSockets.empty());
}

// ---------------------------------------------------------------- the verdict of both checks

TEST(EchoFindingTest, OnlyTheProbesReplyAndSilenceAreFindings) {
    EXPECT_EQ(EchoFindingOf(0), EchoFinding::Reply);
    EXPECT_EQ(EchoFindingOf(9), EchoFinding::Silent);
    for (int notMade = 1; notMade <= 8; ++notMade)
        EXPECT_EQ(EchoFindingOf(notMade), EchoFinding::NotMade) << notMade;
}

struct DecisionCase {
    std::string name;
    EchoFinding echo;
    LinkAnswer link;
    AddressUse use;
};

class DecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTest, InUseFreeOrUnchecked) {
    EXPECT_EQ(DecideAddressUse(GetParam().echo, GetParam().link), GetParam().use);
}

using E = EchoFinding;
using L = LinkAnswer;
using U = AddressUse;
INSTANTIATE_TEST_SUITE_P(
    Table, DecisionTest,
    ::testing::Values(
        // An echo reply settles it, whatever the link said.
        DecisionCase{"EchoAnsweredLinkAnswered", E::Reply, L::Answered, U::InUse},
        DecisionCase{"EchoAnsweredLinkSilent", E::Reply, L::Silent, U::InUse},
        DecisionCase{"EchoAnsweredOffLink", E::Reply, L::NotAsked, U::InUse},
        // A host that ignores echo but answers ARP.
        DecisionCase{"EchoSilentLinkAnswered", E::Silent, L::Answered, U::InUse},
        DecisionCase{"NoEchoLinkAnswered", E::NotMade, L::Answered, U::InUse},
        // One check made and nobody heard: free.
        DecisionCase{"BothSilent", E::Silent, L::Silent, U::Free},
        DecisionCase{"EchoSilentOffLink", E::Silent, L::NotAsked, U::Free},
        DecisionCase{"NoEchoLinkSilent", E::NotMade, L::Silent, U::Free},
        // Nothing could be checked: never taken for free.
        DecisionCase{"NoEchoOffLink", E::NotMade, L::NotAsked, U::Unchecked}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the fresh-answer rule

struct RowCase {
    std::string name;
    NeighbourRow atStart;
    NeighbourRow now;
    std::uint32_t elapsedMs;
    LinkHeard heard;
};

class NeighbourRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(NeighbourRowTest, OnlyAnAnswerSinceTheQuestionCounts) {
    const RowCase& c = GetParam();
    EXPECT_EQ(JudgeNeighbourRow(c.atStart, c.now, c.elapsedMs), c.heard);
}

using K = NeighbourRow::Kind;
NeighbourRow Row(K kind) {
    return NeighbourRow{kind, false, 0};
}
// A row as Linux gives it, with the age of its last confirmation.
NeighbourRow Aged(K kind, std::uint32_t confirmedAgeMs) {
    return NeighbourRow{kind, true, confirmedAgeMs};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NeighbourRowTest,
    ::testing::Values(
        // Asked of nobody before: any resolved row now is an answer.
        RowCase{"ResolvedDuringTheQuestion", Row(K::Absent), Row(K::Resolved), 300,
                LinkHeard::Answered},
        RowCase{"BecameResolvedFromUnresolved", Row(K::Unresolved), Aged(K::Resolved, 400), 900,
                LinkHeard::Answered},
        // Linux: the moment of the last confirmation, read before and now, decides.
        RowCase{"ConfirmedAgainDuringTheQuestion", Aged(K::Resolved, 5000), Aged(K::Resolved, 300),
                900, LinkHeard::Answered},
        // A host that answered a minute ago, then left: stale, or still reachable.
        RowCase{"StaleFromBefore", Aged(K::Resolved, 61000), Aged(K::Resolved, 61900), 900,
                LinkHeard::Unasked},
        RowCase{"ReachableFromJustBefore", Aged(K::Resolved, 20), Aged(K::Resolved, 2020), 2000,
                LinkHeard::Unasked},
        // Confirmed a few milliseconds before the question; the ages come in hundredths of a
        // second, so the two readings disagree by a little: still the same confirmation.
        RowCase{"ConfirmedJustBeforeReadCoarsely", Aged(K::Resolved, 0), Aged(K::Resolved, 2000),
                2009, LinkHeard::Unasked},
        // Wine: no age; only a row that became resolved during the question counts.
        RowCase{"ResolvedBeforeAndNow", Row(K::Resolved), Row(K::Resolved), 2900,
                LinkHeard::Unasked},
        RowCase{"Permanent", Row(K::Permanent), Row(K::Permanent), 100, LinkHeard::Answered},
        // Asked, and nobody answered yet or at all (a failed row keeps no hardware address
        // that holds).
        RowCase{"BeingResolved", Row(K::Absent), Row(K::Unresolved), 1200, LinkHeard::Asking},
        RowCase{"GivenUpAfterAStaleRow", Aged(K::Resolved, 61000), Aged(K::Unresolved, 64000), 2900,
                LinkHeard::Asking},
        RowCase{"NoRowAtAll", Row(K::Absent), Row(K::Absent), 500, LinkHeard::Unasked},
        RowCase{"LinkWithoutArp", Row(K::NoArp), Row(K::NoArp), 500, LinkHeard::Unasked}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the local links

InterfaceAddress Interface(int index, std::array<std::uint8_t, 4> address,
                           std::array<std::uint8_t, 4> mask, bool loopback = false) {
    InterfaceAddress entry{};
    entry.interfaceIndex = index;
    std::copy(address.begin(), address.end(), entry.address);
    std::copy(mask.begin(), mask.end(), entry.netmask);
    entry.loopback = loopback;
    return entry;
}

struct LinkCase {
    std::string name;
    std::array<std::uint8_t, 4> address;
    int interfaceIndex;
    bool own;
};

class LinkInterfaceTest : public ::testing::TestWithParam<LinkCase> {
  protected:
    void SetUp() override {
        ResetFake();
        Fake().interfaces = {Interface(1, {127, 0, 0, 1}, {255, 0, 0, 0}, true),
                             Interface(3, {192, 168, 77, 10}, {255, 255, 255, 0}),
                             Interface(4, {10, 1, 0, 5}, {255, 255, 0, 0}),
                             Interface(5, {172, 16, 0, 1}, {0, 0, 0, 0})};
    }
};

TEST_P(LinkInterfaceTest, FindsTheLinkWhoseSubnetHoldsTheAddress) {
    const LinkCase& c = GetParam();
    bool own = !c.own;
    EXPECT_EQ(LinkInterfaceOf(c.address.data(), &own), c.interfaceIndex);
    EXPECT_EQ(own, c.own);
}

INSTANTIATE_TEST_SUITE_P(Addresses, LinkInterfaceTest,
                         ::testing::Values(LinkCase{"SameSubnet", {192, 168, 77, 99}, 3, false},
                                           LinkCase{"WiderMask", {10, 1, 200, 7}, 4, false},
                                           LinkCase{"OtherSubnet", {192, 168, 78, 99}, 0, false},
                                           // No ARP on loopback; a mask of nothing makes no subnet.
                                           LinkCase{"LoopbackNet", {127, 0, 0, 9}, 0, false},
                                           LinkCase{
                                               "InterfaceWithoutMask", {172, 16, 0, 2}, 0, false},
                                           LinkCase{"PcsOwnAddress", {192, 168, 77, 10}, 3, true}),
                         [](const auto& info) { return info.param.name; });

TEST(LinkInterfaceListTest, UnreadableListMeansNoLink) {
    ResetFake();
    Fake().interfaces = {Interface(3, {192, 168, 77, 10}, {255, 255, 255, 0})};
    Fake().listResult = -1;
    bool own = true;
    const std::uint8_t address[4] = {192, 168, 77, 99};
    EXPECT_EQ(LinkInterfaceOf(address, &own), 0);
    EXPECT_FALSE(own);
}

// ---------------------------------------------------------------- what the check asks, and where

InterfaceAddress NoArp(InterfaceAddress entry) {
    entry.noArp = true;
    return entry;
}

struct PlanCase {
    std::string name;
    std::array<std::uint8_t, 4> address;
    int cameraInterface;
    int routeResult;
    RouteToAddress route;
    AddressCheckPlan plan;
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {
  protected:
    void SetUp() override {
        ResetFake();
        // Loopback; the office card (2) with the default route; the camera's card (3); a
        // tunnel without ARP (5).
        Fake().interfaces = {Interface(1, {127, 0, 0, 1}, {255, 0, 0, 0}, true),
                             Interface(2, {10, 0, 0, 5}, {255, 255, 255, 0}),
                             Interface(3, {192, 168, 77, 10}, {255, 255, 255, 0}),
                             NoArp(Interface(5, {10, 88, 0, 1}, {255, 255, 255, 0}))};
    }
};

TEST_P(PlanTest, AsksTheCamerasSegment) {
    const PlanCase& c = GetParam();
    Fake().routeResult = c.routeResult;
    Fake().route = c.route;
    const AddressCheckPlan plan = PlanAddressCheck(c.address.data(), c.cameraInterface);
    EXPECT_EQ(plan.own, c.plan.own);
    EXPECT_EQ(plan.echo, c.plan.echo);
    EXPECT_EQ(plan.linkInterface, c.plan.linkInterface);
    EXPECT_EQ(plan.arpProbe, c.plan.arpProbe);
    EXPECT_EQ(plan.systemResolve, c.plan.systemResolve);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, PlanTest,
    ::testing::Values(
        // The camera's card holds the subnet: echo, probe and the system's resolution there.
        PlanCase{"OnTheCamerasSubnet",
                 {192, 168, 77, 99},
                 3,
                 0,
                 {3, true},
                 {false, true, 3, true, true}},
        // A direct cable: the camera's card has no address in the new network, and the echo
        // would leave by the office card. Only a probe can reach the camera's segment.
        PlanCase{"CameraCardOutsideTheNetwork",
                 {172, 20, 0, 50},
                 3,
                 0,
                 {2, false},
                 {false, false, 3, true, false}},
        PlanCase{
            "SubnetOfAnotherCard", {10, 0, 0, 77}, 3, 0, {2, true}, {false, false, 3, true, false}},
        // Behind a router on the camera's own card: the echo goes there, the system asks only
        // for the router.
        PlanCase{"RouterOnTheCamerasCard",
                 {172, 20, 0, 50},
                 3,
                 0,
                 {3, false},
                 {false, true, 3, true, false}},
        // No route: the echo fails by itself; where the table cannot tell, the subnet decides.
        PlanCase{"NoRoute", {172, 20, 0, 50}, 3, 1, {}, {false, true, 3, true, false}},
        PlanCase{"RouteUnknown", {192, 168, 77, 99}, 3, -1, {}, {false, true, 3, true, true}},
        // A link without ARP is never asked.
        PlanCase{
            "TunnelWithoutArp", {10, 88, 0, 2}, 5, 0, {5, true}, {false, true, 0, false, false}},
        // Where the camera's card is unknown, as before: the subnet's link, the echo anywhere.
        PlanCase{
            "CameraCardUnknown", {192, 168, 77, 99}, 0, 0, {3, true}, {false, true, 3, true, true}},
        PlanCase{"CameraCardUnknownOffEverySubnet",
                 {172, 20, 0, 50},
                 0,
                 0,
                 {2, false},
                 {false, true, 0, false, false}},
        PlanCase{
            "PcsOwnAddress", {192, 168, 77, 10}, 3, 0, {1, true}, {true, false, 0, false, false}}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the whole check

class CheckAddressUseTest : public AddressProbeTest {
  protected:
    void SetUp() override {
        AddressProbeTest::SetUp();
        Fake().interfaces = {Interface(1, {127, 0, 0, 1}, {255, 0, 0, 0}, true),
                             Interface(2, {10, 0, 0, 5}, {255, 255, 255, 0}),
                             Interface(3, {192, 168, 77, 10}, {255, 255, 255, 0})};
        Fake().routeResult = 0;
        Fake().route = {3, true};
    }
    static void NoEchoAtAll() {
        Fake().failRawSocket = true;
        Fake().echoServiceOpen = false;
    }
    static void CameraCardWithoutAddress() {
        Fake().interfaces.pop_back();
        Fake().route = {2, false};
    }
};

TEST_F(CheckAddressUseTest, HostThatIgnoresEchoButAnswersTheLinkIsInUse) {
    Fake().linkAnswer = LinkHeard::Answered;
    EXPECT_EQ(CheckAddressUse("192.168.77.30", 3), AddressUse::InUse);
    // Asked before the first echo request, so that the link answers while the attempts run;
    // all four attempts still go out.
    EXPECT_LT(EventIndex("ask-link 192.168.77.30 on 3"), EventIndex("icmp-socket"));
    EXPECT_EQ(Fake().icmpSent.size(), 4u);
    EXPECT_EQ(Fake().openNeighbourQueries, 0);
}

TEST_F(CheckAddressUseTest, NobodyOnTheLinkIsFreeWithinTheEchoAttempts) {
    const std::uint32_t start = Fake().tick;
    EXPECT_EQ(CheckAddressUse("192.168.77.99", 3), AddressUse::Free);
    // Four silent attempts of a second; the link's time is over by then: one look, no wait.
    EXPECT_EQ(Fake().tick - start, 4000u);
    EXPECT_EQ(Fake().neighbourPolls, 1);
    EXPECT_TRUE(Fake().sleeps.empty());
    EXPECT_EQ(Fake().openNeighbourQueries, 0);
}

TEST_F(CheckAddressUseTest, EchoReplySettlesItWithoutTheLink) {
    Fake().icmpReplies = {ValidReply()};
    EXPECT_EQ(CheckAddressUse("192.168.77.30", 3), AddressUse::InUse);
    EXPECT_EQ(Fake().neighbourPolls, 0);
    EXPECT_EQ(Fake().openNeighbourQueries, 0) << "the question is ended all the same";
}

TEST_F(CheckAddressUseTest, OffLinkAddressOfAnUnknownCardIsCheckedByEchoAlone) {
    Fake().route = {2, false};
    EXPECT_EQ(CheckAddressUse("10.9.8.7", 0), AddressUse::Free);
    EXPECT_EQ(CountEvents("ask-link"), 0);
    EXPECT_EQ(Fake().icmpSent.size(), 4u);
}

TEST_F(CheckAddressUseTest, PcsOwnAddressIsInUseWithoutAskingTheLink) {
    NoEchoAtAll();
    EXPECT_EQ(CheckAddressUse("192.168.77.10", 3), AddressUse::InUse);
    EXPECT_EQ(CountEvents("ask-link"), 0);
}

// A row the system had before the check, not asked again: only the echo can tell.
TEST_F(CheckAddressUseTest, OldNeighbourRowLeavesItToTheEcho) {
    Fake().linkAnswer = LinkHeard::Unasked;
    EXPECT_EQ(CheckAddressUse("192.168.77.60", 3), AddressUse::Free);
    EXPECT_EQ(Fake().icmpSent.size(), 4u);

    ResetFake();
    SetUp();
    NoEchoAtAll();
    Fake().linkAnswer = LinkHeard::Unasked;
    EXPECT_EQ(CheckAddressUse("192.168.77.60", 3), AddressUse::Unchecked);
    EXPECT_EQ(Fake().openNeighbourQueries, 0);
}

// The echo would leave by the office card: it is not sent, and only a probe on the camera's
// card can check the address there.
struct SegmentCase {
    std::string name;
    bool probeAllowed;
    LinkHeard probeAnswer;
    AddressUse use;
};

class CameraSegmentTest : public CheckAddressUseTest,
                          public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(CameraSegmentTest, EchoByAnotherCardSaysNothing) {
    const SegmentCase& c = GetParam();
    CameraCardWithoutAddress();
    Fake().arpProbeAllowed = c.probeAllowed;
    Fake().probeAnswer = c.probeAnswer;
    EXPECT_EQ(CheckAddressUse("192.168.77.30", 3), c.use);
    EXPECT_TRUE(Fake().icmpDestinations.empty());
    EXPECT_EQ(CountEvents("icmp-socket"), 0);
    EXPECT_EQ(CountEvents("ask-link"), 0) << "the system resolves nothing on that card";
    EXPECT_EQ(CountEvents("arp-probe 192.168.77.30 on 3"), c.probeAllowed ? 1 : 0);
    EXPECT_EQ(Fake().openNeighbourQueries, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, CameraSegmentTest,
    ::testing::Values(SegmentCase{"ProbeAnswered", true, LinkHeard::Answered, AddressUse::InUse},
                      SegmentCase{"ProbeUnanswered", true, LinkHeard::Asking, AddressUse::Free},
                      SegmentCase{"NoRightToProbe", false, LinkHeard::Asking,
                                  AddressUse::Unchecked}),
    [](const auto& info) { return info.param.name; });

TEST_F(CheckAddressUseTest, ProbeAndTheSystemsResolutionTogether) {
    // The probe hears nobody, the table holds only an old row: the probe's silence is a check.
    NoEchoAtAll();
    Fake().arpProbeAllowed = true;
    Fake().probeAnswer = LinkHeard::Asking;
    Fake().linkAnswer = LinkHeard::Unasked;
    EXPECT_EQ(CheckAddressUse("192.168.77.60", 3), AddressUse::Free);
    EXPECT_LT(EventIndex("arp-probe 192.168.77.60 on 3"), EventIndex("ask-link"));
    EXPECT_EQ(Fake().openNeighbourQueries, 0);

    // Either one answering is enough.
    ResetFake();
    SetUp();
    NoEchoAtAll();
    Fake().arpProbeAllowed = true;
    Fake().linkAnswers = {LinkHeard::Asking, LinkHeard::Answered};
    EXPECT_EQ(CheckAddressUse("192.168.77.60", 3), AddressUse::InUse);
}

TEST_F(CheckAddressUseTest, LinkWithoutArpIsNeverAsked) {
    NoEchoAtAll();
    Fake().interfaces.push_back(NoArp(Interface(5, {10, 88, 0, 1}, {255, 255, 255, 0})));
    Fake().route = {5, true};
    Fake().arpProbeAllowed = true;
    EXPECT_EQ(CheckAddressUse("10.88.0.2", 5), AddressUse::Unchecked);
    EXPECT_EQ(CountEvents("ask-link"), 0);
    EXPECT_EQ(CountEvents("arp-probe"), 0);
}

// Without any echo mechanism the link alone decides, polled every 100 ms for three seconds.
struct LinkOnlyCase {
    std::string name;
    std::deque<LinkHeard> answers;  // then Asking for every further poll
    bool failStart;
    AddressUse use;
    std::uint32_t milliseconds;  // the check's time on the fake's clock
};

class LinkOnlyTest : public CheckAddressUseTest,
                     public ::testing::WithParamInterface<LinkOnlyCase> {};

TEST_P(LinkOnlyTest, LinkDecidesWithinItsTime) {
    const LinkOnlyCase& c = GetParam();
    NoEchoAtAll();
    Fake().linkAnswers = c.answers;
    Fake().failNeighbourStart = c.failStart;
    const std::uint32_t start = Fake().tick;
    EXPECT_EQ(CheckAddressUse("192.168.77.30", 3), c.use);
    EXPECT_EQ(Fake().tick - start, c.milliseconds);
    for (unsigned pause : Fake().sleeps) EXPECT_EQ(pause, kLinkPollMs);
    EXPECT_EQ(Fake().openNeighbourQueries, 0);
}

using H = LinkHeard;
INSTANTIATE_TEST_SUITE_P(
    Answers, LinkOnlyTest,
    ::testing::Values(
        LinkOnlyCase{"AnsweredAtOnce", {H::Answered}, false, AddressUse::InUse, 0},
        LinkOnlyCase{"AnsweredAtTheThirdLook",
                     {H::Asking, H::Asking, H::Answered},
                     false,
                     AddressUse::InUse,
                     200},
        LinkOnlyCase{"NobodyAnswers", {}, false, AddressUse::Free, kLinkWaitMs},
        // Only an old row all along: asked of nobody.
        LinkOnlyCase{"OldRowAllAlong", std::deque<LinkHeard>(40, H::Unasked), false,
                     AddressUse::Unchecked, kLinkWaitMs},
        // The system could not tell, or not ask: nothing was checked.
        LinkOnlyCase{"TableUnreadable", {H::Asking, H::Unknown}, false, AddressUse::Unchecked, 100},
        LinkOnlyCase{"QuestionCannotBeAsked", {}, true, AddressUse::Unchecked, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(CheckAddressUseTest, NoEchoAndOffLinkIsUnchecked) {
    NoEchoAtAll();
    Fake().route = {2, false};
    EXPECT_EQ(CheckAddressUse("10.9.8.7", 0), AddressUse::Unchecked);
    EXPECT_EQ(CountEvents("ask-link"), 0);
    EXPECT_TRUE(Fake().sleeps.empty());
}

TEST_F(CheckAddressUseTest, EchoServiceAndLinkTogether) {
    // A Windows PC without administrator: the ICMP service runs, the host ignores echo, and
    // the link answers at the end.
    Fake().failRawSocket = true;
    Fake().echoServiceOpen = true;
    Fake().linkAnswer = LinkHeard::Answered;
    EXPECT_EQ(CheckAddressUse("192.168.77.30", 3), AddressUse::InUse);
    EXPECT_EQ(Fake().echoSent.size(), 4u);
    EXPECT_LT(EventIndex("ask-link"), EventIndex("echo-service"));
}

TEST_F(CheckAddressUseTest, EveryEchoAttemptFailedAndNoLinkIsUnchecked) {
    // Windows without administrator, an address behind no route: "general failure" four times
    // in a few milliseconds is no check, and the user is asked.
    Fake().failRawSocket = true;
    Fake().echoServiceOpen = true;
    Fake().echoOutcomes = {EchoOutcome::Failed, EchoOutcome::Failed, EchoOutcome::Failed,
                           EchoOutcome::Failed};
    Fake().route = {2, false};
    EXPECT_EQ(CheckAddressUse("10.9.8.7", 0), AddressUse::Unchecked);
    EXPECT_EQ(Fake().echoSent.size(), 4u);
}

// The one rule for an address nothing could check, as each run holds it: the setup form's OK
// (a consent of its own, asked), the batch (one consent, asked once), the command line (the
// answer given with --unchecked).
struct ConsentCase {
    const char* name;
    std::optional<bool> given;     // the command line's answer beforehand
    bool haveAsk;                  // the run can ask the user
    bool userSays;                 // what the user answers
    std::vector<AddressUse> uses;  // the addresses of the run, in order
    std::vector<bool> allowed;     // whether each may be handed out
    int asked;                     // how often the user was asked
};

class UncheckedConsentTest : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(UncheckedConsentTest, AskedOncePerRunAndKept) {
    const ConsentCase& c = GetParam();
    UncheckedAddressConsent consent =
        c.given ? UncheckedAddressConsent(*c.given) : UncheckedAddressConsent();
    int asked = 0;
    const std::function<bool()> ask = [&asked, &c] {
        ++asked;
        return c.userSays;
    };
    std::vector<bool> allowed;
    for (AddressUse use : c.uses) allowed.push_back(consent.Allows(use, c.haveAsk ? ask : nullptr));
    EXPECT_EQ(allowed, c.allowed);
    EXPECT_EQ(asked, c.asked);
}

using U = AddressUse;
INSTANTIATE_TEST_SUITE_P(
    Runs, UncheckedConsentTest,
    ::testing::Values(
        ConsentCase{
            "FreeNeedsNoQuestion", std::nullopt, true, false, {U::Free, U::Free}, {true, true}, 0},
        ConsentCase{"InUseIsNeverHandedOut", true, true, true, {U::InUse}, {false}, 0},
        ConsentCase{"YesIsAskedOnceAndKept",
                    std::nullopt,
                    true,
                    true,
                    {U::Unchecked, U::Free, U::Unchecked},
                    {true, true, true},
                    1},
        ConsentCase{
            "NoIsKept", std::nullopt, true, false, {U::Unchecked, U::Unchecked}, {false, false}, 1},
        ConsentCase{"GivenYesAsksNothing", true, true, false, {U::Unchecked}, {true}, 0},
        ConsentCase{
            "GivenNoAsksNothing", false, true, true, {U::Unchecked, U::Free}, {false, true}, 0},
        ConsentCase{"NoOneToAskIsNo", std::nullopt, false, true, {U::Unchecked}, {false}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
