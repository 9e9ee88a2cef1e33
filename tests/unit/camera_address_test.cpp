// The one rule for a camera's address, and what each road that hands one out makes of it: the
// setup form (its own first steps, no more), the batch's walk, the command line's --first and
// its plan. The test page's suggestion for a card is in test_page_test.

#include "setup/camera_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/site_plan.h"
#include "res/resource.h"
#include "setup/batch_plan.h"
#include "setup/setup_form.h"
#include "tests/fake/fake_platform.h"

namespace {

WindowRef const kForm = reinterpret_cast<WindowRef>(0x7100);

struct RuleCase {
    const char* name;
    const char* address;
    AddressFault formFault;  // the setup form's steps alone
    AddressFault fault;      // the whole rule, without a subnet or the PC's addresses
    int formMessage;         // what the setup form's OK says (0: it goes on)
    bool firstAccepted;      // --first takes it
    bool planAccepted;       // a plan line may give it to a camera
    bool walkHandsItOut;     // a batch's walk from it gives it to the first camera
};

class CameraAddressRuleTest : public ::testing::TestWithParam<RuleCase> {
  protected:
    void SetUp() override { ResetFake(); }
};

TEST_P(CameraAddressRuleTest, EveryRoadKeepsTheOneRule) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(FormAddressFault(c.address), c.formFault);
    EXPECT_EQ(CameraAddressFault(c.address, {}), c.fault);

    FakeWindowOf(kForm).texts[IDC_NEW_ADDRESS] = c.address;
    EXPECT_EQ(CheckLastOctetOf(kForm, IDC_NEW_ADDRESS), c.formMessage == 0 ? 0 : -1);
    ASSERT_EQ(Fake().messages.size(), c.formMessage == 0 ? 0u : 1u);
    if (c.formMessage != 0) {
        std::string text = StringTableText(c.formMessage, Language::English);
        text.replace(text.find("%s"), 2, c.address);
        EXPECT_EQ(Fake().messages[0].text, text);
    }

    std::vector<const char*> argv = {"torva", "provision", "--plan", "p", "--first", c.address};
    CliOptions options;
    std::string error;
    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error),
              c.firstAccepted)
        << error;

    SitePlan plan;
    PlanFault fault;
    EXPECT_EQ(
        ParseSitePlan("02-F1-AA-00-00-01," + std::string(c.address) + "\n", false, plan, fault),
        c.planAccepted)
        << fault.message;

    const AddressPlan walk = PlanAddressesUnchecked({c.address, "", {}}, 1);
    EXPECT_EQ(!walk.addresses.empty() && walk.addresses[0].address.text == std::string(c.address),
              c.walkHandsItOut);
}

using F = AddressFault;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Addresses, CameraAddressRuleTest,
    ::testing::Values(
        RuleCase{"Usable", "10.0.0.5", F::None, F::None, 0, true, true, true},
        RuleCase{"LastPartZero", "10.0.0.0", F::NetworkAddress, F::NetworkAddress,
                 IDS_NETWORK_ADDRESS, false, false, false},
        RuleCase{"LastPart255", "10.0.0.255", F::BroadcastAddress, F::BroadcastAddress,
                 IDS_BROADCAST_ADDRESS, false, false, false},
        RuleCase{"AllOnesIsABroadcastAddressFirst", "255.255.255.255", F::BroadcastAddress,
                 F::BroadcastAddress, IDS_BROADCAST_ADDRESS, false, false, false},
        RuleCase{"NoAddressAtAll", "camera", F::NotAnAddress, F::NotAnAddress,
                 IDS_NETWORK_ADDRESS, false, false, false},
        // What the form's steps do not refuse it lets through, as it always did.
        RuleCase{"PartAbove255", "10.0.0.300", F::None, F::PartTooLarge, 0, false, false, false},
        RuleCase{"FirstPartZero", "0.1.2.3", F::None, F::FirstPartZero, 0, false, false, false},
        RuleCase{"Loopback", "127.0.0.5", F::None, F::Loopback, 0, false, false, false},
        RuleCase{"Multicast", "224.0.0.5", F::None, F::Multicast, 0, false, false, false},
        RuleCase{"Reserved", "240.1.2.3", F::None, F::Multicast, 0, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The later steps that need more than the address: the subnet the settings file's mask gives,
// and this PC's addresses. The batch's walk asks both; the form neither.
struct ContextCase {
    const char* name;
    const char* address;
    std::uint32_t mask;
    bool own;
    AddressFault fault;
};

class CameraAddressContextTest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(CameraAddressContextTest, SubnetAndThisPc) {
    const ContextCase& c = GetParam();
    const std::string address = c.address;
    CameraAddressContext context{c.mask, [&c, address](const std::uint8_t* bytes) {
                                     char text[kTextSize];
                                     AddressText(bytes, text);
                                     return c.own && address == text;
                                 }};
    EXPECT_EQ(CameraAddressFault(c.address, context), c.fault);
    std::uint8_t bytes[4] = {};
    ASSERT_TRUE(ParseAddress(c.address, bytes));
    const std::uint32_t value = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                std::uint32_t{bytes[2]} << 8 | bytes[3];
    EXPECT_EQ(CameraAddressFault(value, context), c.fault) << "the same rule for a number";
    EXPECT_EQ(FormAddressFault(c.address), F::None) << "the form refuses none of these";
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, CameraAddressContextTest,
    ::testing::Values(
        ContextCase{"HostOfTheSubnet", "10.0.0.70", 0xFFFFFFC0u, false, F::None},
        ContextCase{"SubnetNetwork", "10.0.0.64", 0xFFFFFFC0u, false, F::SubnetNetwork},
        ContextCase{"SubnetBroadcast", "10.0.0.127", 0xFFFFFFC0u, false, F::SubnetBroadcast},
        ContextCase{"NoMaskNoSubnetStep", "10.0.0.64", 0, false, F::None},
        ContextCase{"ThisPc", "10.0.0.70", 0, true, F::ThisPc},
        ContextCase{"ReservedBeforeThisPc", "127.0.0.1", 0, true, F::Loopback}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
