#include "setup/batch_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "protocol/bootp_message.h"

namespace {

using Texts = std::vector<std::string>;

std::string Text(const std::uint8_t* address) {
    char text[kTextSize] = {};
    AddressText(address, text);
    return text;
}

// The PC's addresses and the address check's answers, and the questions each was asked.
struct Network {
    std::set<std::string> own;
    std::set<std::string> inUse;
    std::set<std::string> unchecked;
    Texts asked;     // the check's questions, in order
    Texts ownAsked;  // the PC-address questions, in order

    PcAddressTest OwnTest() {
        return [this](const std::uint8_t* address) {
            ownAsked.push_back(Text(address));
            return own.count(ownAsked.back()) != 0;
        };
    }
    AddressCheck Check() {
        return [this](const char* address) {
            asked.push_back(address);
            if (inUse.count(address)) return AddressUse::InUse;
            return unchecked.count(address) ? AddressUse::Unchecked : AddressUse::Free;
        };
    }
};

Texts AddressesOf(const AddressPlan& plan) {
    Texts texts;
    for (std::size_t i = 0; i < plan.addresses.size(); ++i) {
        EXPECT_EQ(plan.addresses[i].camera, static_cast<int>(i));
        texts.push_back(plan.addresses[i].address.text);
    }
    return texts;
}

Texts TextsOf(const std::vector<BatchAddress>& list) {
    Texts texts;
    for (const BatchAddress& address : list) texts.push_back(address.text);
    return texts;
}

struct PlanCase {
    const char* name;
    const char* first;
    const char* mask;
    int cameras;
    std::set<std::string> own;
    std::set<std::string> inUse;
    PlanRefusal refusal;
    Texts addresses;  // the cameras' addresses, in order; as many as fit
    Texts skippedInUse;
    Texts asked;  // the check's questions, in order
};

const std::vector<PlanCase>& PlanCases() {
    static const std::vector<PlanCase> cases = {
        {"LastPart255EndsTheSlash24",
         "192.168.77.252",
         "",
         4,
         {},
         {},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.252", "192.168.77.253", "192.168.77.254"},
         {},
         {"192.168.77.252", "192.168.77.253", "192.168.77.254"}},
        {"ExactlyFillsToTheSubnetEnd",
         "192.168.77.252",
         "0.0.0.0",
         3,
         {},
         {},
         PlanRefusal::None,
         {"192.168.77.252", "192.168.77.253", "192.168.77.254"},
         {},
         {"192.168.77.252", "192.168.77.253", "192.168.77.254"}},
        {"FirstAddressEndingIn0IsSkipped",
         "192.168.77.0",
         "",
         2,
         {},
         {},
         PlanRefusal::None,
         {"192.168.77.1", "192.168.77.2"},
         {},
         {"192.168.77.1", "192.168.77.2"}},
        {"Slash16CrossesThirdPartSkipping255And0",
         "10.1.5.253",
         "255.255.0.0",
         4,
         {},
         {},
         PlanRefusal::None,
         {"10.1.5.253", "10.1.5.254", "10.1.6.1", "10.1.6.2"},
         {},
         {"10.1.5.253", "10.1.5.254", "10.1.6.1", "10.1.6.2"}},
        {"Slash16EndsAtItsBroadcast",
         "10.1.255.253",
         "255.255.0.0",
         3,
         {},
         {},
         PlanRefusal::NotEnoughAddresses,
         {"10.1.255.253", "10.1.255.254"},
         {},
         {"10.1.255.253", "10.1.255.254"}},
        {"Slash23SkipsTheMiddle255And0",
         "192.168.76.254",
         "255.255.254.0",
         2,
         {},
         {},
         PlanRefusal::None,
         {"192.168.76.254", "192.168.77.1"},
         {},
         {"192.168.76.254", "192.168.77.1"}},
        {"Slash25SkipsNetworkAndBroadcast",
         "192.168.77.124",
         "255.255.255.128",
         5,
         {},
         {},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.124", "192.168.77.125", "192.168.77.126"},
         {},
         {"192.168.77.124", "192.168.77.125", "192.168.77.126"}},
        {"Slash25FirstIsTheNetworkAddress",
         "192.168.77.128",
         "255.255.255.128",
         2,
         {},
         {},
         PlanRefusal::None,
         {"192.168.77.129", "192.168.77.130"},
         {},
         {"192.168.77.129", "192.168.77.130"}},
        {"Slash30LeavesTwo",
         "192.168.77.4",
         "255.255.255.252",
         3,
         {},
         {},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.5", "192.168.77.6"},
         {},
         {"192.168.77.5", "192.168.77.6"}},
        // Without a mask the range is the /24: .127 is an address like any other.
        {"NoMaskSlash24IgnoresSlash25Bounds",
         "192.168.77.126",
         "",
         3,
         {},
         {},
         PlanRefusal::None,
         {"192.168.77.126", "192.168.77.127", "192.168.77.128"},
         {},
         {"192.168.77.126", "192.168.77.127", "192.168.77.128"}},
        // No usable mask is no mask: the /24, not a range of one address or the whole space.
        {"AllOnesMaskMeansSlash24",
         "192.168.77.253",
         "255.255.255.255",
         3,
         {},
         {},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.253", "192.168.77.254"},
         {},
         {"192.168.77.253", "192.168.77.254"}},
        {"ZeroMaskMeansSlash24",
         "192.168.77.253",
         "0.0.0.0",
         3,
         {},
         {},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.253", "192.168.77.254"},
         {},
         {"192.168.77.253", "192.168.77.254"}},
        {"NonContiguousMaskMeansSlash24",
         "192.168.77.253",
         "255.0.255.0",
         3,
         {},
         {},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.253", "192.168.77.254"},
         {},
         {"192.168.77.253", "192.168.77.254"}},
        // The top of the address space is reserved, no camera's (the camera address rule):
        // nothing there is asked or handed out, and the walk ends there instead of wrapping
        // round to the addresses from 1.0.0.1 up.
        {"TopOfTheAddressSpaceDoesNotWrap",
         "255.255.255.253",
         "255.255.0.0",
         3,
         {},
         {},
         PlanRefusal::NotEnoughAddresses,
         {},
         {},
         {}},
        {"PcAddressSkippedUnasked",
         "192.168.77.10",
         "",
         3,
         {"192.168.77.11"},
         {},
         PlanRefusal::None,
         {"192.168.77.10", "192.168.77.12", "192.168.77.13"},
         {},
         {"192.168.77.10", "192.168.77.12", "192.168.77.13"}},
        {"InUseSkippedAndListed",
         "192.168.77.10",
         "",
         3,
         {},
         {"192.168.77.11", "192.168.77.13"},
         PlanRefusal::None,
         {"192.168.77.10", "192.168.77.12", "192.168.77.14"},
         {"192.168.77.11", "192.168.77.13"},
         {"192.168.77.10", "192.168.77.11", "192.168.77.12", "192.168.77.13", "192.168.77.14"}},
        {"InUsePushesPastTheSubnetEnd",
         "192.168.77.252",
         "",
         3,
         {},
         {"192.168.77.253"},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.252", "192.168.77.254"},
         {"192.168.77.253"},
         {"192.168.77.252", "192.168.77.253", "192.168.77.254"}},
        {"AllInUseNoneFit",
         "192.168.77.5",
         "255.255.255.252",
         1,
         {},
         {"192.168.77.5", "192.168.77.6"},
         PlanRefusal::NotEnoughAddresses,
         {},
         {"192.168.77.5", "192.168.77.6"},
         {"192.168.77.5", "192.168.77.6"}},
        {"NoCamerasAsksNothing", "192.168.77.10", "", 0, {}, {}, PlanRefusal::None, {}, {}, {}},
        {"FirstAddressMissingAPart",
         "192.168.77",
         "",
         2,
         {},
         {},
         PlanRefusal::InvalidFirstAddress,
         {},
         {},
         {}},
        {"FirstAddressPartOver255",
         "192.168.77.256",
         "",
         2,
         {},
         {},
         PlanRefusal::InvalidFirstAddress,
         {},
         {},
         {}},
        {"FirstAddressEmpty", "", "", 2, {}, {}, PlanRefusal::InvalidFirstAddress, {}, {}, {}},
        {"FirstAddressWithSpace",
         " 192.168.77.1",
         "",
         2,
         {},
         {},
         PlanRefusal::InvalidFirstAddress,
         {},
         {},
         {}},
    };
    return cases;
}

TEST(BatchPlanTest, PlanWithTheCheck) {
    for (const PlanCase& c : PlanCases()) {
        SCOPED_TRACE(c.name);
        Network network;
        network.own = c.own;
        network.inUse = c.inUse;
        const AddressPlan plan =
            PlanAddresses({c.first, c.mask, network.OwnTest()}, c.cameras, network.Check());
        EXPECT_EQ(plan.refusal, c.refusal);
        EXPECT_EQ(AddressesOf(plan), c.addresses);
        EXPECT_EQ(plan.fit, static_cast<int>(c.addresses.size()));
        EXPECT_EQ(TextsOf(plan.inUse), c.skippedInUse);
        EXPECT_EQ(network.asked, c.asked);
        for (const PlannedAddress& planned : plan.addresses)
            EXPECT_EQ(planned.address.use, AddressUse::Free) << planned.address.text;
        for (const BatchAddress& skipped : plan.inUse) EXPECT_EQ(skipped.use, AddressUse::InUse);
        // The PC's addresses are asked about only for addresses that pass the other rules.
        for (const std::string& address : network.ownAsked) {
            const std::string last = address.substr(address.rfind('.') + 1);
            EXPECT_NE(last, "0");
            EXPECT_NE(last, "255");
        }
    }
}

// Without the check, an address in use is not known: the plan is what the rules alone give,
// and nothing is asked.
TEST(BatchPlanTest, PlanWithoutTheCheck) {
    struct Case {
        const char* name;
        const char* first;
        const char* mask;
        int cameras;
        std::set<std::string> own;
        PlanRefusal refusal;
        Texts addresses;
    };
    const Case cases[] = {
        {"Fits",
         "192.168.77.10",
         "",
         3,
         {},
         PlanRefusal::None,
         {"192.168.77.10", "192.168.77.11", "192.168.77.12"}},
        {"PcAddressStillSkipped",
         "192.168.77.10",
         "",
         2,
         {"192.168.77.10"},
         PlanRefusal::None,
         {"192.168.77.11", "192.168.77.12"}},
        // 250 to 254 under the /24, the PC's own among them: four fit.
        {"HowManyFit",
         "192.168.77.250",
         "",
         10,
         {"192.168.77.251"},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.250", "192.168.77.252", "192.168.77.253", "192.168.77.254"}},
        {"Slash30",
         "192.168.77.6",
         "255.255.255.252",
         2,
         {},
         PlanRefusal::NotEnoughAddresses,
         {"192.168.77.6"}},
        {"InvalidFirst", "192.168.77.x", "", 2, {}, PlanRefusal::InvalidFirstAddress, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Network network;
        network.own = c.own;
        const AddressPlan plan =
            PlanAddressesUnchecked({c.first, c.mask, network.OwnTest()}, c.cameras);
        EXPECT_EQ(plan.refusal, c.refusal);
        EXPECT_EQ(AddressesOf(plan), c.addresses);
        EXPECT_EQ(plan.fit, static_cast<int>(c.addresses.size()));
        EXPECT_TRUE(plan.inUse.empty());
        for (const PlannedAddress& planned : plan.addresses)
            EXPECT_EQ(planned.address.use, AddressUse::Unchecked);
    }
}

// "No check possible" does not skip an address: the run asks the user once, later.
TEST(BatchPlanTest, UncheckedAddressIsHandedOutAsUnchecked) {
    Network network;
    network.unchecked = {"192.168.77.11"};
    network.inUse = {"192.168.77.12"};
    const AddressPlan plan = PlanAddresses({"192.168.77.10", "", {}}, 3, network.Check());
    ASSERT_EQ(plan.refusal, PlanRefusal::None);
    EXPECT_EQ(AddressesOf(plan), (Texts{"192.168.77.10", "192.168.77.11", "192.168.77.13"}));
    EXPECT_EQ(plan.addresses[0].address.use, AddressUse::Free);
    EXPECT_EQ(plan.addresses[1].address.use, AddressUse::Unchecked);
    EXPECT_EQ(plan.addresses[2].address.use, AddressUse::Free);
    EXPECT_EQ(TextsOf(plan.inUse), Texts{"192.168.77.12"});
}

// The run's walk: the next camera's address is checked ahead once, and an address whose camera
// failed goes to the next camera before any new one, without a second check.
TEST(BatchPlanTest, WalkChecksAheadOnceAndTakesBackAFailedCamerasAddress) {
    Network network;
    network.inUse = {"192.168.77.12"};
    const AddressCheck check = network.Check();
    AddressWalk walk;
    ASSERT_EQ(OpenAddressWalk({"192.168.77.10", "", {}}, walk), PlanRefusal::None);
    EXPECT_TRUE(network.asked.empty());

    BatchAddress first{};
    ASSERT_TRUE(TakeNextAddress(walk, check, first));
    EXPECT_STREQ(first.text, "192.168.77.10");
    EXPECT_EQ(network.asked, Texts{"192.168.77.10"});

    // During the first camera's pauses: the second camera's address, asked once however often.
    ASSERT_TRUE(PrepareNextAddress(walk, check));
    ASSERT_TRUE(PrepareNextAddress(walk, check));
    EXPECT_EQ(network.asked, (Texts{"192.168.77.10", "192.168.77.11"}));

    // The first camera fails: its address is the second camera's, the one checked ahead the
    // third's; neither is asked again.
    ASSERT_TRUE(HandBackAddress(walk, first));
    BatchAddress second{};
    BatchAddress third{};
    ASSERT_TRUE(TakeNextAddress(walk, check, second));
    ASSERT_TRUE(TakeNextAddress(walk, check, third));
    EXPECT_STREQ(second.text, "192.168.77.10");
    EXPECT_STREQ(third.text, "192.168.77.11");
    EXPECT_EQ(network.asked, (Texts{"192.168.77.10", "192.168.77.11"}));

    BatchAddress fourth{};
    ASSERT_TRUE(TakeNextAddress(walk, check, fourth));
    EXPECT_STREQ(fourth.text, "192.168.77.13");
    EXPECT_EQ(network.asked,
              (Texts{"192.168.77.10", "192.168.77.11", "192.168.77.12", "192.168.77.13"}));
    EXPECT_EQ(TextsOf(walk.inUse), Texts{"192.168.77.12"});
}

TEST(BatchPlanTest, HandBackRefusesWhatTheWalkDidNotHandOut) {
    Network network;
    network.inUse = {"192.168.77.4"};
    const AddressCheck check = network.Check();
    AddressWalk walk;
    ASSERT_EQ(OpenAddressWalk({"192.168.77.3", "255.255.255.248", {}}, walk), PlanRefusal::None);
    BatchAddress taken{};
    ASSERT_TRUE(TakeNextAddress(walk, check, taken));
    ASSERT_STREQ(taken.text, "192.168.77.3");
    ASSERT_TRUE(PrepareNextAddress(walk, check));  // .4 in use, .5 ready

    struct Case {
        const char* name;
        BatchAddress address;
    };
    const Case cases[] = {
        {"NotYetReached", {"192.168.77.6", AddressUse::Free}},
        {"StillReady", {"192.168.77.5", AddressUse::Free}},
        {"FoundInUse", {"192.168.77.4", AddressUse::Free}},
        {"BelowTheFirst", {"192.168.77.2", AddressUse::Free}},
        {"NetworkAddress", {"192.168.77.0", AddressUse::Free}},
        {"BroadcastAddress", {"192.168.77.7", AddressUse::Free}},
        {"OtherSubnet", {"192.168.78.3", AddressUse::Free}},
        {"MarkedInUse", {"192.168.77.3", AddressUse::InUse}},
        {"NoAddress", {"192.168.77", AddressUse::Free}},
    };
    for (const Case& c : cases) EXPECT_FALSE(HandBackAddress(walk, c.address)) << c.name;

    taken.use = AddressUse::Unchecked;  // what the check said is what the next camera gets
    ASSERT_TRUE(HandBackAddress(walk, taken));
    EXPECT_FALSE(HandBackAddress(walk, taken)) << "twice";
    // In order from the lowest, then on to the /29's last host, and no further.
    Texts handedOut;
    std::vector<AddressUse> uses;
    BatchAddress next{};
    while (TakeNextAddress(walk, check, next)) {
        handedOut.push_back(next.text);
        uses.push_back(next.use);
    }
    EXPECT_EQ(handedOut, (Texts{"192.168.77.3", "192.168.77.5", "192.168.77.6"}));
    EXPECT_EQ(uses,
              (std::vector<AddressUse>{AddressUse::Unchecked, AddressUse::Free, AddressUse::Free}));
    EXPECT_STREQ(next.text, "");
    EXPECT_FALSE(PrepareNextAddress(walk, check));
    EXPECT_EQ(network.asked,
              (Texts{"192.168.77.3", "192.168.77.4", "192.168.77.5", "192.168.77.6"}));
}

TEST(BatchPlanTest, InvalidFirstAddressWalkHandsOutNothing) {
    Network network;
    AddressWalk walk;
    EXPECT_EQ(OpenAddressWalk({nullptr, "", network.OwnTest()}, walk),
              PlanRefusal::InvalidFirstAddress);
    BatchAddress address{};
    EXPECT_FALSE(TakeNextAddress(walk, network.Check(), address));
    EXPECT_FALSE(HandBackAddress(walk, {"0.0.0.1", AddressUse::Free}));
    EXPECT_TRUE(network.asked.empty());
    EXPECT_TRUE(network.ownAsked.empty());
}

}  // namespace
