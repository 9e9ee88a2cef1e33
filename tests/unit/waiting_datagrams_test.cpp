// A read event of a front end that stands for every datagram waiting: the datagrams are handled
// in order, one by one, and the batch gives way as soon as another event must have its turn.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"

namespace {

int allowedTurns = 0;  // how many times the batch may go on

bool MayGoOn() {
    return allowedTurns-- > 0;
}

std::vector<std::uint8_t> RequestFrom(std::uint8_t last) {
    DeviceRequest request;
    request.mac[5] = last;
    return MessageBytes(BuildDeviceRequest(request));
}

struct BatchCase {
    const char* name;
    int queued;
    int limit;
    int turns;          // what MayGoOn allows
    bool failOnSecond;  // the second receive fails
    int handled;
    std::vector<std::string> rows;
    int left;  // datagrams still waiting
};

void PrintTo(const BatchCase& c, std::ostream* out) {
    *out << c.name;
}

class WaitingDatagramsTest : public ::testing::TestWithParam<BatchCase> {
  protected:
    void SetUp() override {
        ResetFake();
        Fake().mainWindowScript = [] {};
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
    }
};

TEST_P(WaitingDatagramsTest, HandlesWhatWaitsInOrderUntilAnotherEventIsDue) {
    const BatchCase& c = GetParam();
    // Devices heard in descending order: the list sorts them, the log keeps their order.
    for (int i = 0; i < c.queued; ++i)
        Fake().incoming.push_back(
            {RequestFrom(static_cast<std::uint8_t>(0x50 - i)), SourceAt({192, 168, 0, 20})});
    allowedTurns = c.turns;
    if (c.failOnSecond) {
        // The first receive takes a datagram; the fake's error then hits the next one.
        const int first = HandleWaitingDatagrams(Fake().mainWindow, 1, MayGoOn);
        ASSERT_EQ(first, 1);
        Fake().receiveError = 10054;
    }
    const int handled = HandleWaitingDatagrams(Fake().mainWindow, c.limit, MayGoOn);
    EXPECT_EQ(handled + (c.failOnSecond ? 1 : 0), c.handled);
    std::vector<std::string> rows;
    for (const FakeRow& row : Fake().rows) rows.push_back(row.mac);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(static_cast<int>(Fake().incoming.size()), c.left);
    if (c.failOnSecond) {
        ASSERT_EQ(Fake().messages.size(), 1u);
        EXPECT_EQ(Fake().messages[0].text, "Error on recvfrom()");
        EXPECT_EQ(Fake().postedCommands, std::vector<int>{IDC_CANCEL_BUTTON});
    } else {
        EXPECT_TRUE(Fake().messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitingDatagramsTest,
    ::testing::Values(
        BatchCase{"AllThatWait",
                  3,
                  64,
                  100,
                  false,
                  3,
                  {"00-0A-1B-2D-3E-4E", "00-0A-1B-2D-3E-4F", "00-0A-1B-2D-3E-50"},
                  0},
        BatchCase{"NothingWaits", 0, 64, 100, false, 0, {}, 0},
        BatchCase{
            "UpToTheLimit", 3, 2, 100, false, 2, {"00-0A-1B-2D-3E-4F", "00-0A-1B-2D-3E-50"}, 1},
        // The first datagram is always handled: the event was for it.
        BatchCase{"GivesWayAtOnce", 3, 64, 0, false, 1, {"00-0A-1B-2D-3E-50"}, 2},
        BatchCase{
            "GivesWayLater", 3, 64, 1, false, 2, {"00-0A-1B-2D-3E-4F", "00-0A-1B-2D-3E-50"}, 1},
        // A failed receive ends the batch; the datagrams behind it wait for the exit.
        BatchCase{"StopsAtAFailedReceive", 3, 64, 100, true, 1, {"00-0A-1B-2D-3E-50"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
