// The address check beside the loop, on the recording fake: whichever way it is run (inline,
// on the fake's worker, or inline because no worker could be had), it gives CheckAddressUse's
// verdict for the same network.

#include "check/address_check_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

InterfaceAddress Card(int index, std::array<std::uint8_t, 4> address) {
    InterfaceAddress entry{};
    entry.interfaceIndex = index;
    std::copy(address.begin(), address.end(), entry.address);
    entry.netmask[0] = entry.netmask[1] = entry.netmask[2] = 255;
    return entry;
}

// An echo reply of this process (identifier 0x1234) from 192.168.77.30, sequence 0.
Bytes ReplyFromTheHost() {
    Bytes d(20, 0);
    d[0] = 0x45;
    d[9] = 1;
    const std::uint8_t source[4] = {192, 168, 77, 30};
    std::copy(source, source + 4, d.begin() + 12);
    const Bytes icmp = {0, 0, 0, 0, 0x34, 0x12, 0, 0};
    d.insert(d.end(), icmp.begin(), icmp.end());
    d.insert(d.end(), 32, 0x45);
    return d;
}

// The PC: the camera's card 3 on 192.168.77.0/24.
void OnePcOneCard() {
    ResetFake();
    Fake().processId = 0x1234;
    Fake().interfaces = {Card(3, {192, 168, 77, 10})};
    Fake().routeResult = 0;
    Fake().route = {3, true};
}

enum class Way { Inline, OnWorker, NoWorker };

struct RunCase {
    std::string name;
    void (*network)();
    std::string address;
    AddressUse verdict;
};

class AddressCheckRunTest : public ::testing::TestWithParam<std::tuple<RunCase, Way>> {
  protected:
    void TearDown() override { RunAddressChecksInline(false); }
};

TEST_P(AddressCheckRunTest, GivesTheChecksVerdict) {
    const auto& [c, way] = GetParam();
    OnePcOneCard();
    c.network();
    const AddressUse direct = CheckAddressUse(c.address.c_str(), 3);
    EXPECT_EQ(direct, c.verdict) << "the network of the case";

    OnePcOneCard();
    c.network();
    RunAddressChecksInline(way == Way::Inline);
    Fake().failWorker = way == Way::NoWorker;
    const AddressCheckRun run(c.address.c_str(), 3);
    // The fake's worker runs at once: every way is done when the constructor returns.
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(run.Result(), direct);
    EXPECT_EQ(Fake().workersStarted, way == Way::OnWorker ? 1 : 0);
    // The check itself ran exactly once, whichever way: four echo requests of its own.
    if (c.verdict != AddressUse::Unchecked) {
        EXPECT_EQ(Fake().icmpSent.size(), 4u);
    }
}

std::string NameOf(const ::testing::TestParamInfo<std::tuple<RunCase, Way>>& info) {
    static const char* const kWays[] = {"Inline", "OnWorker", "NoWorker"};
    return std::get<0>(info.param).name + "_" + kWays[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, AddressCheckRunTest,
    ::testing::Combine(
        ::testing::Values(
            RunCase{"EchoReply", [] { Fake().icmpReplies = {ReplyFromTheHost()}; }, "192.168.77.30",
                    AddressUse::InUse},
            RunCase{"LinkAnswers", [] { Fake().linkAnswer = LinkHeard::Answered; }, "192.168.77.30",
                    AddressUse::InUse},
            RunCase{"NobodyThere", [] {}, "192.168.77.99", AddressUse::Free},
            // Another address's reply, heard by this check's raw socket, is not its answer.
            RunCase{"OnlyAnotherAddressAnswers", [] { Fake().icmpReplies = {ReplyFromTheHost()}; },
                    "192.168.77.31", AddressUse::Free},
            RunCase{"NothingCouldAsk",
                    [] {
                        Fake().failRawSocket = true;
                        Fake().echoServiceOpen = false;
                        Fake().route = {3, false};
                        Fake().interfaces = {};
                    },
                    "10.9.8.7", AddressUse::Unchecked}),
        ::testing::Values(Way::Inline, Way::OnWorker, Way::NoWorker)),
    NameOf);

}  // namespace
