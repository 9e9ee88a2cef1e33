/*
 * Tests the list of devices behind the main window on a fake platform whose rows, buttons and
 * default button can be read back. Devices enter by UpsertDevice, which keeps one row per MAC;
 * UpdateSelection then copies the focused row into g_state and sets the buttons from it. The two
 * are separate steps, so a changed row reaches the selection and the buttons only when
 * UpdateSelection is called again. A registry beside the list remembers the MACs of changed
 * devices and compares them more strictly than the list does. The fake and g_state are shared by
 * the tests, so each starts with a reset.
 */
#include "app/device_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "tests/fake/fake_platform.h"

namespace {

// The three are in ascending order as text, A before B before C, and the expected rows rely on
// that. A and B differ only in their last two digits.
constexpr char kMacA[] = "00-0A-1B-2D-3E-4F";
constexpr char kMacB[] = "00-0A-1B-2D-3E-50";
constexpr char kMacC[] = "08-00-27-00-00-01";

class DeviceListTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
    WindowRef Main() const { return Fake().mainWindow; }
    // Returns a reference to the fake's own record, so a test can set a button's state beforehand
    // as well as read it afterwards.
    FakeWindow& MainRecord() const { return FakeWindowOf(Fake().mainWindow); }
};

// ---------------------------------------------------------------- UpsertDevice

struct UpsertCase {
    // Names the case in the test's name, so it may hold letters, digits and underscores only.
    const char* name;
    std::vector<std::pair<std::string, std::string>> upserts;  // mac, address, in order
    std::vector<std::pair<std::string, std::string>> rows;     // what the list shows
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one from DeviceListTest.
class UpsertDeviceTest : public DeviceListTest, public ::testing::WithParamInterface<UpsertCase> {};

// Each call must return 0, whether it adds a row or changes one. The whole list is compared at the
// end, so order, spelling and the number of rows are all checked.
TEST_P(UpsertDeviceTest, ListShowsOneRowPerDeviceInAscendingOrder) {
    for (const auto& [mac, address] : GetParam().upserts)
        EXPECT_EQ(UpsertDevice(Main(), mac.c_str(), address.c_str()), 0);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const FakeRow& row : Fake().rows) shown.emplace_back(row.mac, row.address);
    EXPECT_EQ(shown, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpsertDeviceTest,
    ::testing::Values(
        UpsertCase{"AllZeroShownEmptyWhenFirstListed", {{kMacA, "0.0.0.0"}}, {{kMacA, ""}}},
        UpsertCase{"AllZeroShownEmptyOnLaterRequests",
                   {{kMacA, "0.0.0.0"}, {kMacA, "0.0.0.0"}},
                   {{kMacA, ""}}},
        UpsertCase{"AllZeroAfterAnAddressEmptiesTheCell",
                   {{kMacA, "10.0.0.5"}, {kMacA, "0.0.0.0"}},
                   {{kMacA, ""}}},
        UpsertCase{"OnlyTheExactAllZeroTextIsHidden",
                   {{kMacA, "0.0.0.00"}, {kMacB, "10.0.0.0"}},
                   {{kMacA, "0.0.0.00"}, {kMacB, "10.0.0.0"}}},
        UpsertCase{"RepeatedRequestsKeepOneRowAndChangeItsAddress",
                   {{kMacA, "192.168.0.20"}, {kMacA, "192.168.0.21"}},
                   {{kMacA, "192.168.0.21"}}},
        UpsertCase{"LetterCaseOfTheMacIsIgnored",
                   {{"00-0A-1B-2D-3E-4F", "10.0.0.1"}, {"00-0a-1b-2d-3e-4f", "10.0.0.2"}},
                   {{"00-0A-1B-2D-3E-4F", "10.0.0.2"}}},
        UpsertCase{"DevicesHeardInAnyOrderStandAscending",
                   {{kMacC, "10.0.0.3"}, {kMacA, "10.0.0.1"}, {kMacB, "10.0.0.2"}},
                   {{kMacA, "10.0.0.1"}, {kMacB, "10.0.0.2"}, {kMacC, "10.0.0.3"}}},
        UpsertCase{
            "UpdateOfAnInnerRowKeepsItsPlace",
            {{kMacC, "10.0.0.3"}, {kMacA, "10.0.0.1"}, {kMacB, "10.0.0.2"}, {kMacB, "10.0.0.9"}},
            {{kMacA, "10.0.0.1"}, {kMacB, "10.0.0.9"}, {kMacC, "10.0.0.3"}}},
        UpsertCase{"EmptyMacTextIsARowOfItsOwn",
                   {{"", "10.0.0.7"}, {kMacA, "10.0.0.1"}, {"", "10.0.0.8"}},
                   {{"", "10.0.0.8"}, {kMacA, "10.0.0.1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- UpdateSelection

struct SelectionCase {
    // The rows are given directly, with or without focus, and the fields after `found` are what
    // the selection and the test page's button must be afterwards.
    const char* name;
    std::vector<FakeRow> rows;
    bool found;  // a focused row exists
    const char* selectedMac;
    const char* selectedIp;
    bool testPageEnabled;
};

class UpdateSelectionTest : public DeviceListTest,
                            public ::testing::WithParamInterface<SelectionCase> {
  protected:
    // Starts from the opposite of what a case may expect: an earlier selection, both buttons on
    // and Cancel as the default. A value that stays and a value that is set can then be told
    // apart.
    void SetUp() override {
        DeviceListTest::SetUp();
        // The state of a window that has just been initialised, with an earlier selection.
        std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "%s", "11-22-33-44-55-66");
        std::snprintf(g_state.selectedIp, sizeof g_state.selectedIp, "%s", "172.16.0.9");
        MainRecord().controlEnabled[IDC_SETUP_ADDRESS] = true;
        MainRecord().controlEnabled[IDC_OPEN_TEST_PAGE] = true;
        MainRecord().defaultStyle[IDC_CANCEL_BUTTON] = true;
        MainRecord().defaultStyle[IDC_SETUP_ADDRESS] = false;
        MainRecord().defaultId = IDC_CANCEL_BUTTON;
    }
};

TEST_P(UpdateSelectionTest, FocusedRowBecomesTheSelectionAndSetsTheButtons) {
    const SelectionCase& c = GetParam();
    // Filled without UpsertDevice, which leaves the test free to place the focus and to use a cell
    // of 100 characters.
    Fake().rows = c.rows;
    // The result is 1 with or without a focused row, so it does not tell whether one was found.
    EXPECT_EQ(UpdateSelection(Main()), 1);

    // With no focused row these are still the MAC and address put in by SetUp: the earlier
    // selection is kept, not emptied.
    EXPECT_STREQ(g_state.selectedMac, c.selectedMac);
    EXPECT_STREQ(g_state.selectedIp, c.selectedIp);
    // Setting up needs a row only; the test page also needs an address in it. A focused row with
    // an empty cell therefore turns on the first button and not the second.
    EXPECT_EQ(MainRecord().controlEnabled[IDC_SETUP_ADDRESS], c.found);
    EXPECT_EQ(MainRecord().controlEnabled[IDC_OPEN_TEST_PAGE], c.testPageEnabled);
    // The default button moves to "Setup IP Address..." only when a row has the focus.
    EXPECT_EQ(MainRecord().defaultStyle[IDC_SETUP_ADDRESS], c.found);
    EXPECT_EQ(MainRecord().defaultStyle[IDC_CANCEL_BUTTON], !c.found);
    // The window's default id and the two buttons' styles are separate records and have to change
    // together.
    EXPECT_EQ(MainRecord().defaultId, c.found ? IDC_SETUP_ADDRESS : IDC_CANCEL_BUTTON);
}

// Of two focused rows the upper one is taken. A cell of 100 characters is cut to 79 in the
// selection, and the test page stays on for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateSelectionTest,
    ::testing::Values(
        SelectionCase{"EmptyListDisablesBothAndKeepsTheSelection",
                      {},
                      false,
                      "11-22-33-44-55-66",
                      "172.16.0.9",
                      false},
        SelectionCase{"NoFocusedRowDisablesBothAndKeepsTheSelection",
                      {{kMacA, "10.0.0.1", false}, {kMacB, "10.0.0.2", false}},
                      false,
                      "11-22-33-44-55-66",
                      "172.16.0.9",
                      false},
        SelectionCase{
            "FocusedRowWithAddress", {{kMacA, "10.0.0.5", true}}, true, kMacA, "10.0.0.5", true},
        SelectionCase{"FocusedRowWithoutAddressKeepsTestPageOff",
                      {{kMacA, "", true}},
                      true,
                      kMacA,
                      "",
                      false},
        SelectionCase{"LaterFocusedRowIsFound",
                      {{kMacA, "10.0.0.1", false}, {kMacB, "", false}, {kMacC, "10.0.0.3", true}},
                      true,
                      kMacC,
                      "10.0.0.3",
                      true},
        SelectionCase{"FirstFocusedRowWins",
                      {{kMacA, "10.0.0.1", false}, {kMacB, "10.0.0.2", true}, {kMacC, "", true}},
                      true,
                      kMacB,
                      "10.0.0.2",
                      true},
        SelectionCase{"OverlongCellIsCutTo79Characters",
                      {{kMacA, std::string(100, '7'), true}},
                      true,
                      kMacA,
                      "7777777777777777777777777777777777777777777777777777777777777777777777777"
                      "777777",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// The buttons go off with the focus, but the default button does not go back to Cancel. The
// selection stays as well, which is why the MAC and address are still there at the end.
TEST_F(DeviceListTest, LosingTheFocusKeepsSetupAsTheDefaultButton) {
    UpsertDevice(Main(), kMacA, "10.0.0.5");
    Fake().rows[0].focused = true;
    UpdateSelection(Main());
    // Only the focus changes; the row stays in the list.
    Fake().rows[0].focused = false;
    UpdateSelection(Main());

    EXPECT_FALSE(MainRecord().controlEnabled[IDC_SETUP_ADDRESS]);
    EXPECT_FALSE(MainRecord().controlEnabled[IDC_OPEN_TEST_PAGE]);
    EXPECT_TRUE(MainRecord().defaultStyle[IDC_SETUP_ADDRESS]);
    EXPECT_FALSE(MainRecord().defaultStyle[IDC_CANCEL_BUTTON]);
    EXPECT_EQ(MainRecord().defaultId, IDC_SETUP_ADDRESS);
    EXPECT_STREQ(g_state.selectedMac, kMacA);
    EXPECT_STREQ(g_state.selectedIp, "10.0.0.5");
}

// Follows one device from having no address to having one, with the focus on its row throughout.
TEST_F(DeviceListTest, TestPageFollowsTheFocusedRowsAddress) {
    // The cell is empty for this address, and it is the cell that decides about the test page.
    UpsertDevice(Main(), kMacA, "0.0.0.0");
    Fake().rows[0].focused = true;
    UpdateSelection(Main());
    EXPECT_FALSE(MainRecord().controlEnabled[IDC_OPEN_TEST_PAGE]);
    EXPECT_TRUE(MainRecord().controlEnabled[IDC_SETUP_ADDRESS]);

    // The device has been given an address: the front end asks again after the update.
    UpsertDevice(Main(), kMacA, "192.168.0.50");
    // The update has changed the cell alone. This second call is what carries the address into
    // g_state and turns the button on. The row kept its focus, as the same MAC changes it in
    // place.
    UpdateSelection(Main());
    EXPECT_TRUE(MainRecord().controlEnabled[IDC_OPEN_TEST_PAGE]);
    EXPECT_STREQ(g_state.selectedIp, "192.168.0.50");
}

// The selection lives in the same g_state that is passed to be cleared, so it has to be spared on
// purpose: it belongs to the list, not to one provisioning.
TEST_F(DeviceListTest, ClearingTheProvisioningKeepsTheSelection) {
    UpsertDevice(Main(), kMacA, "10.0.0.5");
    Fake().rows[0].focused = true;
    UpdateSelection(Main());
    ClearProvisioningState(g_state);
    EXPECT_STREQ(g_state.selectedMac, kMacA);
    EXPECT_STREQ(g_state.selectedIp, "10.0.0.5");
}

// ---------------------------------------------------------------- the registry

struct RegistryCase {
    // The MACs to remember, in order, then one question and its answer, 1 for a member and 0 for
    // none.
    const char* name;
    std::vector<std::string> remembered;
    std::string query;
    int expected;
};

class ChangedDeviceRegistryTest : public DeviceListTest,
                                  public ::testing::WithParamInterface<RegistryCase> {};

// Here the whole text has to match, letter case included, unlike the list, where "3e-4f" finds the
// row of "3E-4F".
TEST_P(ChangedDeviceRegistryTest, MembershipIsExact) {
    for (const std::string& mac : GetParam().remembered)
        ASSERT_EQ(RememberChangedDevice(mac.c_str()), 0);
    EXPECT_EQ(IsChangedDevice(GetParam().query.c_str()), GetParam().expected);
}

// A shorter and a longer text around a remembered MAC both fail, so neither side is compared as a
// prefix. Remembering a device twice is no error. The longest text that fits has 39 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedDeviceRegistryTest,
    ::testing::Values(
        RegistryCase{"EmptyRegistry", {}, kMacA, 0},
        RegistryCase{"EmptyRegistryEmptyText", {}, "", 0},
        RegistryCase{"Remembered", {kMacA}, kMacA, 1},
        RegistryCase{"OtherDevice", {kMacA}, kMacB, 0},
        RegistryCase{"LetterCaseCounts", {"00-0A-1B-2D-3E-4F"}, "00-0a-1b-2d-3e-4f", 0},
        RegistryCase{"PrefixIsNoMatch", {kMacA}, "00-0A-1B-2D-3E", 0},
        RegistryCase{"LongerTextIsNoMatch", {kMacA}, "00-0A-1B-2D-3E-4F-00", 0},
        RegistryCase{"EmptyTextIsNoMatch", {kMacA}, "", 0},
        RegistryCase{"LaterEntryOfTheChain", {kMacA, kMacB, kMacC}, kMacC, 1},
        RegistryCase{"SameDeviceTwice", {kMacA, kMacA}, kMacA, 1},
        RegistryCase{"LongestFittingText", {std::string(39, 'A')}, std::string(39, 'A'), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceListTest, MacTextTooLongForTheEntryIsRefusedNotCut) {
    // One character more than the longest that fits.
    const std::string tooLong(40, 'A');
    EXPECT_EQ(RememberChangedDevice(tooLong.c_str()), -1);
    EXPECT_EQ(IsChangedDevice(tooLong.c_str()), 0);
    // A cut entry would make the 39-character prefix count as changed.
    EXPECT_EQ(IsChangedDevice(std::string(39, 'A').c_str()), 0);
    // The registry goes on working for the next device.
    EXPECT_EQ(RememberChangedDevice(kMacA), 0);
    // The refusal changed nothing in the registry, so the next device is remembered as usual.
    EXPECT_EQ(IsChangedDevice(kMacA), 1);
}

// Two entries are put in, so that a release that dropped just one of them would show.
TEST_F(DeviceListTest, ReleaseEmptiesTheRegistry) {
    ASSERT_EQ(RememberChangedDevice(kMacA), 0);
    ASSERT_EQ(RememberChangedDevice(kMacB), 0);
    EXPECT_EQ(ReleaseChangedDevices(), 0);
    EXPECT_EQ(IsChangedDevice(kMacA), 0);
    EXPECT_EQ(IsChangedDevice(kMacB), 0);
}

}  // namespace
