// The rules of the Windows side that are plain C++: what an ICMP service status means for an
// echo attempt, and the walk over WSARecvMsg's control messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/control_messages.h"
#include "platform/win32/echo_status.h"

namespace {

struct StatusCase {
    std::string name;
    std::uint32_t status;
    bool onLink;
    EchoOutcome outcome;
};

class EchoStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(EchoStatusTest, OnlyARealTimeOutMeansNobody) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(EchoOutcomeOfStatus(c.status, c.onLink), c.outcome);
}

using O = EchoOutcome;
INSTANTIATE_TEST_SUITE_P(
    Statuses, EchoStatusTest,
    ::testing::Values(StatusCase{"Success", 0, true, O::Reply},
                      StatusCase{"TimedOut", 11010, false, O::Timeout},
                      // ARP went unanswered on one of the PC's links: nobody there either.
                      StatusCase{"HostUnreachableOnLink", 11003, true, O::Timeout},
                      // From a router, or a route of its own kind: no answer about the host.
                      StatusCase{"HostUnreachableOffLink", 11003, false, O::Failed},
                      StatusCase{"NetUnreachable", 11002, true, O::Failed},
                      StatusCase{"NoResources", 11006, true, O::Failed},
                      StatusCase{"BadDestination", 11018, true, O::Failed},
                      StatusCase{"HardwareError", 11008, true, O::Failed},
                      StatusCase{"TtlExpiredInTransit", 11013, false, O::Failed},
                      // What a no-route or off-link address gives without administrator.
                      StatusCase{"GeneralFailure", 11050, true, O::Failed},
                      StatusCase{"NotAnIpStatus", 1231, true, O::Failed}),
    [](const auto& info) { return info.param.name; });

// An attempt that brought a reply back: a success is this check's answer only from the address
// it asked, since checks run side by side; what the status says otherwise stands as it is.
struct ReplyStatusCase {
    std::string name;
    std::uint32_t status;
    bool fromDestination;
    EchoOutcome outcome;
};

class EchoReplyStatusTest : public ::testing::TestWithParam<ReplyStatusCase> {};

TEST_P(EchoReplyStatusTest, SuccessCountsOnlyFromTheAddressAsked) {
    const ReplyStatusCase& c = GetParam();
    EXPECT_EQ(EchoOutcomeOfReply(c.status, c.fromDestination, false), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, EchoReplyStatusTest,
    ::testing::Values(ReplyStatusCase{"SuccessFromTheAddress", 0, true, O::Reply},
                      ReplyStatusCase{"SuccessFromAnotherAddress", 0, false, O::Other},
                      // An error comes from a router, never from the address asked.
                      ReplyStatusCase{"TtlExpiredFromARouter", 11013, false, O::Failed},
                      ReplyStatusCase{"TimedOut", 11010, false, O::Timeout}),
    [](const auto& info) { return info.param.name; });

// A control buffer built as WinSock lays it out.
class ControlBuffer {
  public:
    // Appends a message; `length` replaces the header's true length where given.
    void Add(int level, int type, std::vector<unsigned char> data, long length = -1) {
        const std::size_t at = bytes_.size();
        const std::size_t whole = kControlDataOffset + data.size();
        bytes_.resize(at + AlignControl(whole), 0);
        const ControlHeader header{length < 0 ? whole : static_cast<std::size_t>(length), level,
                                   type};
        std::memcpy(bytes_.data() + at, &header, sizeof header);
        std::memcpy(bytes_.data() + at + kControlDataOffset, data.data(), data.size());
    }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }

  private:
    std::vector<unsigned char> bytes_;
};

struct Seen {
    int level;
    int type;
    std::vector<unsigned char> data;
};

std::vector<Seen> Walk(const std::vector<unsigned char>& bytes, std::size_t size) {
    std::vector<Seen> seen;
    WalkControlMessages(
        bytes.data(), size, [&](int level, int type, const unsigned char* data, std::size_t n) {
            seen.push_back({level, type, std::vector<unsigned char>(data, data + n)});
        });
    return seen;
}

TEST(ControlMessagesTest, EveryMessageInOrder) {
    ControlBuffer buffer;
    buffer.Add(0, 19, {3, 0, 0, 0, 192, 168, 77, 10, 255, 255, 255, 255});
    buffer.Add(0, 7, {1, 2, 3});
    const std::vector<Seen> seen = Walk(buffer.Bytes(), buffer.Bytes().size());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, 19);
    EXPECT_EQ(seen[0].data.size(), 12u);
    EXPECT_EQ(seen[0].data[4], 192);
    EXPECT_EQ(seen[1].type, 7);
    EXPECT_EQ(seen[1].data, (std::vector<unsigned char>{1, 2, 3}));
}

TEST(ControlMessagesTest, ZeroOrShortLengthEndsTheWalk) {
    for (long length : {0L, 1L, static_cast<long>(kControlDataOffset) - 1}) {
        ControlBuffer buffer;
        buffer.Add(0, 19, {1, 2, 3, 4}, length);
        buffer.Add(0, 7, {5});
        EXPECT_TRUE(Walk(buffer.Bytes(), buffer.Bytes().size()).empty()) << length;
    }
    ControlBuffer buffer;
    buffer.Add(0, 19, {1, 2, 3, 4});
    buffer.Add(0, 7, {5}, 0);
    EXPECT_EQ(Walk(buffer.Bytes(), buffer.Bytes().size()).size(), 1u);
}

TEST(ControlMessagesTest, LengthPastTheBufferIsNotRead) {
    ControlBuffer buffer;
    buffer.Add(0, 19, {1, 2, 3, 4}, 4096);
    EXPECT_TRUE(Walk(buffer.Bytes(), buffer.Bytes().size()).empty());
    // A buffer that the receive filled only in part: the message behind its end is not seen.
    ControlBuffer two;
    two.Add(0, 19, {1, 2, 3, 4});
    two.Add(0, 7, {5, 6, 7, 8});
    const std::size_t second = AlignControl(kControlDataOffset + 4);
    EXPECT_EQ(Walk(two.Bytes(), second + kControlDataOffset + 3).size(), 1u);
    EXPECT_EQ(Walk(two.Bytes(), second + kControlDataOffset + 4).size(), 2u);
    EXPECT_TRUE(Walk(two.Bytes(), sizeof(ControlHeader) - 1).empty());
}

}  // namespace
