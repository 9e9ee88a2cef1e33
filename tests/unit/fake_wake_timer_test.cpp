// The fake's side of the loop that never sleeps, which the road's unit tests read: the wake
// timer's delays and its expiry on the fake clock during ServeEventsUntil, and the live table's
// cells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/fake/fake_platform.h"

namespace {

class FakeLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
    static WindowRef Main() { return Fake().mainWindow; }
};

TEST_F(FakeLoopTest, TheWaitExpiresTheWakeTimerAtItsLatestMoment) {
    const std::uint32_t start = Fake().tick;
    ASSERT_TRUE(ArmWakeTimer(Main(), 250));
    ASSERT_TRUE(ArmWakeTimer(Main(), 40));
    EXPECT_EQ(Fake().wakeDelays, (std::vector<unsigned>{250, 40}));
    ServeEventsUntil([] { return !Fake().timerArmed; });
    EXPECT_EQ(Fake().tick - start, 40u);
    EXPECT_FALSE(FireWakeTimer());
}

TEST_F(FakeLoopTest, TheWaitEndsAtItsConditionOrItsBound) {
    const std::uint32_t start = Fake().tick;
    ServeEventsUntil([] { return true; });
    EXPECT_EQ(Fake().tick, start);
    EXPECT_EQ(CountEvents("serve-events"), 1);
    ServeEventsUntil([] { return false; });
    EXPECT_EQ(Fake().tick - start, Fake().serveMostMs);
    // A step's hook delivers what the test wants meanwhile.
    int steps = 0;
    Fake().onServeStep = [&steps] { ++steps; };
    ServeEventsUntil([&steps] { return steps == 3; });
    EXPECT_EQ(steps, 3);
}

TEST_F(FakeLoopTest, AFiredTimerIsDisarmedAndAFailedOneArmsNothing) {
    EXPECT_FALSE(FireWakeTimer());
    ASSERT_TRUE(ArmWakeTimer(Main(), 60000));
    EXPECT_TRUE(FireWakeTimer());
    EXPECT_FALSE(Fake().timerArmed);
    Fake().failTimer = true;
    EXPECT_FALSE(ArmWakeTimer(Main(), 10));
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_EQ(Fake().wakeDelays, (std::vector<unsigned>{60000}));
}

TEST_F(FakeLoopTest, TheLiveTableKeepsEachRowsCells) {
    WindowRef window = OpenBatchProgressWindow(Main(), {"MAC", "New", "State"}, 3);
    const FakeWindow& record = FakeWindowOf(window);
    EXPECT_EQ(record.liveHeadings, (std::vector<std::string>{"MAC", "New", "State"}));
    EXPECT_EQ(record.liveRows, (std::vector<std::vector<std::string>>(3)));
    SetLiveTableRow(window, 1, {"00-0A-1B-00-00-02", "10.0.0.2", "Offered"});
    SetLiveTableRow(window, 3, {"x"});
    SetLiveTableRow(window, -1, {"x"});
    EXPECT_EQ(record.liveRows[1],
              (std::vector<std::string>{"00-0A-1B-00-00-02", "10.0.0.2", "Offered"}));
    EXPECT_TRUE(record.liveRows[0].empty() && record.liveRows[2].empty());
    EXPECT_EQ(record.barMax, 3);
    SetProgressBar(window, 2);
    EXPECT_EQ(record.barDone, 2);
    SetProgressBar(window, 9);
    EXPECT_EQ(record.barDone, 3);
}

}  // namespace
