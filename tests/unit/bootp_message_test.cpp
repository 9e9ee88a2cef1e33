#include "protocol/bootp_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/options.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"

namespace {

class BootpMessageTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
};

TEST_F(BootpMessageTest, FieldsSitAtTheirWireOffsetsInNetworkOrder) {
    std::uint8_t raw[492] = {};
    raw[0] = 1;
    raw[2] = 6;
    raw[4] = 0x12, raw[5] = 0x34, raw[6] = 0x56, raw[7] = 0x78;
    raw[8] = 0x01, raw[9] = 0x02;
    raw[10] = 0x80;
    raw[16] = 10, raw[19] = 5;
    raw[28] = 0xAB;
    raw[236] = 99;
    BootpMessage message;
    std::memcpy(&message, raw, sizeof raw);
    EXPECT_EQ(message.op, 1);
    EXPECT_EQ(message.hlen, 6);
    EXPECT_EQ(ReadUint32(message.xid), 0x12345678u);
    EXPECT_EQ(ReadUint16(message.secs), 0x0102);
    EXPECT_EQ(ReadUint16(message.flags), 0x8000);
    EXPECT_EQ(message.yiaddr[0], 10);
    EXPECT_EQ(message.yiaddr[3], 5);
    EXPECT_EQ(message.chaddr[0], 0xAB);
    EXPECT_EQ(message.options[0], 99);
}

struct MacCase {
    int hlen;
    const char* expected;
};

class MacTextTest : public ::testing::TestWithParam<MacCase> {};

TEST_P(MacTextTest, JoinsUpperCaseHexPairsWithHyphens) {
    BootpMessage message{};
    for (std::size_t i = 0; i < message.chaddr.size(); ++i)
        message.chaddr[i] = static_cast<std::uint8_t>(0xA0 + i);
    message.chaddr[0] = 0x00;
    message.chaddr[1] = 0x0A;
    message.hlen = static_cast<std::uint8_t>(GetParam().hlen);
    // Bytes beyond chaddr must never reach the text, whatever hlen says.
    message.sname.fill(0xEE);
    char text[kTextSize];
    MacText(message, text);
    EXPECT_STREQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, MacTextTest,
    ::testing::Values(MacCase{0, ""}, MacCase{1, "00"}, MacCase{6, "00-0A-A2-A3-A4-A5"},
                      MacCase{16, "00-0A-A2-A3-A4-A5-A6-A7-A8-A9-AA-AB-AC-AD-AE-AF"},
                      MacCase{17, "00-0A-A2-A3-A4-A5-A6-A7-A8-A9-AA-AB-AC-AD-AE-AF"},
                      MacCase{255, "00-0A-A2-A3-A4-A5-A6-A7-A8-A9-AA-AB-AC-AD-AE-AF"}));

struct FindCase {
    const char* name;
    std::vector<std::uint8_t> options;
    std::uint8_t code;
    std::size_t capacity;
    int found;
    int length;
    std::vector<std::uint8_t> data;
};

class FindOptionTest : public ::testing::TestWithParam<FindCase> {
  protected:
    void SetUp() override { ResetFake(); }
};

TEST_P(FindOptionTest, WalksTheOptionArea) {
    const FindCase& c = GetParam();
    OptionArea area = AreaWith(c.options);
    std::vector<std::uint8_t> destination(c.capacity + 8, 0xCC);
    int length = -7;
    EXPECT_EQ(FindOption(c.code, area, length, destination.data(), c.capacity), c.found);
    if (c.found) {
        EXPECT_EQ(length, c.length);
        for (std::size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(destination[i], c.data[i]) << i;
        EXPECT_EQ(destination[c.data.size()], 0xCC) << "wrote past the option's data";
    } else {
        EXPECT_EQ(length, -7) << "length written for an absent option";
        EXPECT_EQ(destination[0], 0xCC) << "destination written for an absent option";
    }
    EXPECT_EQ(destination[c.capacity], 0xCC) << "wrote past the destination";
    EXPECT_TRUE(Fake().messages.empty());
}

std::vector<std::uint8_t> LongOption(std::uint8_t code, std::uint8_t length) {
    std::vector<std::uint8_t> bytes = {code, length};
    bytes.resize(2 + length, 0x11);
    return bytes;
}

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> first,
                                 const std::vector<std::uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindOptionTest,
    ::testing::Values(
        FindCase{"OnlyZeros", {}, 53, 8, 0, 0, {}},
        FindCase{"PadBeforeOption", {0, 53, 1, 1}, 53, 8, 0, 0, {}},
        FindCase{"Found", {53, 1, 3, 255}, 53, 8, 1, 1, {3}},
        FindCase{"CodeInsideDataIsSkipped", {12, 2, 53, 1, 53, 1, 5, 255}, 53, 8, 1, 1, {5}},
        FindCase{"CodeOnlyInsideData", {12, 3, 53, 1, 7, 255}, 53, 8, 0, 0, {}},
        FindCase{"LengthZero", {43, 0, 255}, 43, 8, 1, 0, {}},
        FindCase{"FirstOccurrenceWins", {53, 1, 1, 53, 1, 3, 255}, 53, 8, 1, 1, {1}},
        FindCase{"EndStopsTheWalk", {255, 53, 1, 1}, 53, 8, 0, 0, {}},
        FindCase{"DataLongerThanDestination", {50, 6, 1, 2, 3, 4, 5, 6, 255}, 50, 4, 0, 0, {}},
        FindCase{"DataFillDestinationExactly", {54, 4, 9, 8, 7, 6, 255}, 54, 4, 1, 4, {9, 8, 7, 6}},
        // A pad ends the walk wherever it stands, also after other options or other pads.
        FindCase{"PadAfterAnOption", {12, 2, 7, 7, 0, 53, 1, 1}, 53, 8, 0, 0, {}},
        FindCase{"ThreePadsBeforeOption", {0, 0, 0, 53, 1, 1}, 53, 8, 0, 0, {}},
        // The last byte of the area: an option may end on it, never run past it.
        FindCase{"OptionEndsOnTheLastByte",
                 Joined(LongOption(12, 244), {53, 4, 1, 2, 3, 4}),
                 53,
                 8,
                 1,
                 4,
                 {1, 2, 3, 4}},
        FindCase{"OptionRunsOnePastTheLastByte",
                 Joined(LongOption(12, 245), {53, 4, 1, 2, 3}),
                 53,
                 8,
                 0,
                 0,
                 {}},
        FindCase{"CodeInTheLastByte", Joined(LongOption(12, 249), {53}), 53, 8, 0, 0, {}}),
    [](const auto& info) { return info.param.name; });

// The one finder's bounds: an option is found only with `minimum` to `maximum` data bytes,
// and the first of its code decides, also when it is out of bounds and a later one is not.
struct BoundsCase {
    const char* name;
    std::vector<std::uint8_t> options;
    OptionLength accepted;
    bool found;
    std::size_t length;
};

class OptionBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(OptionBoundsTest, FindsOnlyWithinTheBounds) {
    const BoundsCase& c = GetParam();
    const OptionArea area = AreaWith(c.options);
    OptionView view{};
    ASSERT_EQ(FindOptionView(area, 53, c.accepted, view), c.found);
    std::vector<std::uint8_t> destination(c.accepted.maximum + 1, 0xCC);
    int length = -7;
    EXPECT_EQ(FindOption(53, area, length, destination.data(), c.accepted), c.found ? 1 : 0);
    if (!c.found) {
        EXPECT_EQ(length, -7);
        EXPECT_EQ(destination[0], 0xCC);
        return;
    }
    EXPECT_EQ(view.length, c.length);
    EXPECT_EQ(length, static_cast<int>(c.length));
    for (std::size_t i = 0; i < c.length; ++i) EXPECT_EQ(destination[i], area[view.dataAt + i]);
    EXPECT_EQ(destination[c.length], 0xCC) << "wrote past the option's data";
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, OptionBoundsTest,
    ::testing::Values(
        BoundsCase{"BelowTheMinimum", {53, 0, 255}, {1, 8}, false, 0},
        BoundsCase{"AtTheMinimum", {53, 1, 3, 255}, {1, 8}, true, 1},
        BoundsCase{"AtTheMaximum", {53, 4, 3, 0, 0, 0, 255}, {1, 4}, true, 4},
        BoundsCase{"AboveTheMaximum", {53, 5, 3, 0, 0, 0, 0, 255}, {1, 4}, false, 0},
        BoundsCase{"NoMinimumTakesAnEmptyOne", {53, 0, 255}, {0, 8}, true, 0},
        BoundsCase{"ShortFirstHidesAGoodSecond", {53, 0, 53, 1, 3, 255}, {1, 8}, false, 0},
        BoundsCase{"LongFirstHidesAGoodSecond",
                   {53, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 53, 1, 3, 255},
                   {1, 8},
                   false,
                   0},
        BoundsCase{"MinimumEqualsMaximum", {53, 4, 1, 2, 3, 4, 255}, {4, 4}, true, 4},
        BoundsCase{"OneShortOfAnExactLength", {53, 3, 1, 2, 3, 255}, {4, 4}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The header every reader of options takes: the finder's walk and the log's dump.
TEST(ReadOptionHeaderTest, EndOptionPadsAndTheLastByte) {
    OptionArea area{};
    area[10] = DHCP_END_OPT;
    area[11] = 9;
    const OptionView end = ReadOptionHeader(area, 10);
    EXPECT_EQ(end.length, 0u) << "whatever byte follows the end option";
    EXPECT_EQ(end.End(), 11u);
    area[20] = 12;
    area[21] = 200;
    const OptionView longOne = ReadOptionHeader(area, 20);
    EXPECT_EQ(longOne.length, 200u);
    EXPECT_TRUE(longOne.complete);
    EXPECT_EQ(longOne.End(), 222u);
    area[250] = 12;
    area[251] = 9;
    const OptionView cut = ReadOptionHeader(area, 250);
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.End(), kOptionAreaSize);
    area[255] = 53;
    const OptionView last = ReadOptionHeader(area, 255);
    EXPECT_EQ(last.length, 0u);
    EXPECT_FALSE(last.complete) << "its length byte lies outside the area";
    EXPECT_EQ(last.End(), kOptionAreaSize);
}

TEST_F(BootpMessageTest, UnsignedLengthMovesTheWalkPastLongOptions) {
    // Length 200 at position 4 moves the walk to 206, where the option sought stands.
    std::vector<std::uint8_t> options = LongOption(12, 200);
    options.insert(options.end(), {53, 1, 2, 255});
    OptionArea area = AreaWith(options);
    std::uint8_t data[8] = {};
    int length = 0;
    EXPECT_EQ(FindOption(53, area, length, data, sizeof data), 1);
    EXPECT_EQ(data[0], 2);
}

TEST_F(BootpMessageTest, OptionRunningPastTheAreaIsNotFound) {
    // Position 4 + 2 + 240 = 246: option 43 there claims 20 bytes, but only 8 remain.
    std::vector<std::uint8_t> options = LongOption(12, 240);
    options.insert(options.end(), {43, 20, 1, 2, 3});
    OptionArea area = AreaWith(options);
    std::uint8_t data[64] = {};
    int length = -1;
    EXPECT_EQ(FindOption(43, area, length, data, sizeof data), 0);
    EXPECT_EQ(length, -1);
}

TEST_F(BootpMessageTest, WalkEndsAtPosition256) {
    OptionArea area = AreaWith(LongOption(12, 250));  // next option would start at 256
    std::uint8_t data[8] = {};
    int length = 0;
    EXPECT_EQ(FindOption(53, area, length, data, sizeof data), 0);
    // A code in the last byte has no length byte inside the area.
    area = AreaWith(LongOption(12, 249));
    area[255] = 53;
    EXPECT_EQ(FindOption(53, area, length, data, sizeof data), 0);
}

TEST_F(BootpMessageTest, AreaWithoutTheMagicCookieHoldsNoOptions) {
    OptionArea area = AreaWith({53, 1, 1, 255}, false);
    area[0] = 98;
    std::uint8_t data[8] = {};
    int length = -1;
    EXPECT_EQ(FindOption(53, area, length, data, sizeof data), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(data[0], 0);
}

struct AddressCase {
    const char* text;
    bool ok;
    std::uint8_t bytes[4];
};

class ParseAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseAddressTest, ReadsFourDecimalParts) {
    std::uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(ParseAddress(GetParam().text, bytes), GetParam().ok);
    EXPECT_EQ(std::memcmp(bytes, GetParam().bytes, 4), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAddressTest,
    ::testing::Values(AddressCase{"0.0.0.0", true, {0, 0, 0, 0}},
                      AddressCase{"255.255.255.255", true, {255, 255, 255, 255}},
                      AddressCase{"192.168.0.10", true, {192, 168, 0, 10}},
                      // Leading zeros are decimal, as the settings check reads them.
                      AddressCase{"010.001.000.001", true, {10, 1, 0, 1}},
                      AddressCase{"1.2.3", false, {0, 0, 0, 0}},
                      AddressCase{"1.2.3.256", false, {0, 0, 0, 0}},
                      AddressCase{"1.2.3.4.5", false, {0, 0, 0, 0}},
                      AddressCase{"", false, {0, 0, 0, 0}},
                      AddressCase{"1..2.3", false, {0, 0, 0, 0}}));

}  // namespace
