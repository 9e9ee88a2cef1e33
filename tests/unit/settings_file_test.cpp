#include "setup/settings_file.h"
#include "setup/settings_file_test_seam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>

#include "app/program_paths.h"
#include "protocol/bootp_message.h"
#include "tests/fake/fake_platform.h"

namespace {

namespace fs = std::filesystem;

// A settings file beside a pretend executable: the directory is the test's own.
class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("torva-settings-" + std::to_string(std::random_device{}()) + "-" +
                std::to_string(++counter));
        fs::create_directories(dir_);
        UseFile("TORVA.INI", "TORVA");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void UseFile(const char* name, const char* section) {
        const std::string path = (dir_ / name).string();
        ASSERT_LT(path.size(), kPathSize);
        UseSettingsFile(path.c_str(), section);
        ASSERT_EQ(SettingsFilePath(), path);
    }
    void Write(const std::string& content) {
        std::ofstream out(SettingsFilePath(), std::ios::binary | std::ios::trunc);
        out << content;
    }
    // Both values as the setup form would collect them: destinations filled with junk first,
    // so a missing terminator or a partial copy shows.
    void ReadBoth(std::string& mask, std::string& router) {
        char maskText[kTextSize];
        char routerText[kTextSize];
        std::memset(maskText, 'X', sizeof maskText);
        std::memset(routerText, 'X', sizeof routerText);
        EXPECT_EQ(ReadSubnetMask(maskText), 0);
        EXPECT_EQ(ReadRouter(routerText), 0);
        ASSERT_NE(std::memchr(maskText, '\0', sizeof maskText), nullptr);
        ASSERT_NE(std::memchr(routerText, '\0', sizeof routerText), nullptr);
        mask = maskText;
        router = routerText;
    }
    fs::path dir_;
};

struct ValueCase {
    const char* name;
    const char* value;   // written for both keys
    const char* mask;    // what ReadSubnetMask gives
    const char* router;  // what ReadRouter gives
};

class SettingsValueTest : public SettingsFileTest,
                          public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValueTest, EachKeyKeepsOnlyAcceptedValuesAsWritten) {
    const ValueCase& c = GetParam();
    Write(std::string("[TORVA]\r\nsubnetmask=") + c.value + "\r\nrouter=" + c.value + "\r\n");
    std::string mask, router;
    ReadBoth(mask, router);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(router, c.router);
}

constexpr const char* kNone = "0.0.0.0";

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsValueTest,
    ::testing::Values(
        ValueCase{"Mask24", "255.255.255.0", "255.255.255.0", "255.255.255.0"},
        ValueCase{"Mask16", "255.255.0.0", "255.255.0.0", "255.255.0.0"},
        ValueCase{"Mask8", "255.0.0.0", "255.0.0.0", "255.0.0.0"},
        ValueCase{"Mask1", "128.0.0.0", "128.0.0.0", "128.0.0.0"},
        ValueCase{"Mask31", "255.255.255.254", "255.255.255.254", "255.255.255.254"},
        ValueCase{"Mask20", "255.255.240.0", "255.255.240.0", "255.255.240.0"},
        ValueCase{"MaskWithZerosKept", "255.255.255.000", "255.255.255.000", "255.255.255.000"},
        ValueCase{"AllOnesRefusedByBoth", "255.255.255.255", kNone, kNone},
        ValueCase{"ZeroMeansUnset", "0.0.0.0", kNone, kNone},
        ValueCase{"NotContiguous", "255.0.255.0", kNone, "255.0.255.0"},
        ValueCase{"NoMaskPartOne", "255.255.255.1", kNone, "255.255.255.1"},
        ValueCase{"NoMaskPart253", "255.255.253.0", kNone, "255.255.253.0"},
        ValueCase{"ZeroBeforeOnes", "0.255.255.255", kNone, "0.255.255.255"},
        ValueCase{"Router", "192.168.0.1", kNone, "192.168.0.1"},
        ValueCase{"RouterSubnetBroadcast", "192.168.0.255", kNone, "192.168.0.255"},
        ValueCase{"RouterNetworkAddress", "192.168.0.0", kNone, "192.168.0.0"},
        ValueCase{"RouterMulticast", "224.0.0.1", kNone, "224.0.0.1"},
        ValueCase{"LeadingZerosKept", "010.001.000.001", kNone, "010.001.000.001"},
        ValueCase{"TwoDots", "1.2.3", kNone, kNone},
        ValueCase{"FourDots", "1.2.3.4.5", kNone, kNone},
        ValueCase{"EmptyPart", "1..2.3", kNone, kNone},
        ValueCase{"EmptyFirstPart", ".1.2.3", kNone, kNone},
        ValueCase{"EmptyLastPart", "1.2.3.", kNone, kNone},
        ValueCase{"FourDigits", "1.2.3.1000", kNone, kNone},
        ValueCase{"FourDigitsOfZeros", "255.255.255.0000", kNone, kNone},
        ValueCase{"Over255", "1.2.3.256", kNone, kNone},
        ValueCase{"LetterLast", "1.2.3.4a", kNone, kNone},
        ValueCase{"LetterInner", "1.2a.3.4", kNone, kNone},
        ValueCase{"Sign", "1.2.3.+4", kNone, kNone}, ValueCase{"Minus", "-1.2.3.4", kNone, kNone},
        ValueCase{"InnerBlank", "1.2. 3.4", kNone, kNone},
        ValueCase{"Hex", "0x1.2.3.4", kNone, kNone}, ValueCase{"Empty", "", kNone, kNone},
        ValueCase{"Words", "none", kNone, kNone}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, NoFileGivesNoValues) {
    std::string mask, router;
    ReadBoth(mask, router);
    EXPECT_EQ(mask, "0.0.0.0");
    EXPECT_EQ(router, "0.0.0.0");
    EXPECT_TRUE(Fake().messages.empty()) << "no message is ever shown";
}

TEST_F(SettingsFileTest, KeysAreIndependent) {
    struct Case {
        const char* content;
        const char* mask;
        const char* router;
    };
    const Case cases[] = {
        {"[TORVA]\nsubnetmask=255.0.255.0\nrouter=10.0.0.1\n", "0.0.0.0", "10.0.0.1"},
        {"[TORVA]\nsubnetmask=255.255.0.0\nrouter=10.0.0.256\n", "255.255.0.0", "0.0.0.0"},
        {"[TORVA]\nrouter=10.0.0.1\n", "0.0.0.0", "10.0.0.1"},
        {"[TORVA]\nsubnetmask=255.255.255.0\n", "255.255.255.0", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        Write(c.content);
        std::string mask, router;
        ReadBoth(mask, router);
        EXPECT_EQ(mask, c.mask) << c.content;
        EXPECT_EQ(router, c.router) << c.content;
    }
    EXPECT_TRUE(Fake().messages.empty());
}

TEST_F(SettingsFileTest, ReadsTheSectionOfItsOwnName) {
    Write("[TORVA]\nrouter=10.0.0.1\n[MYTOOL]\nrouter=10.0.0.2\nsubnetmask=255.255.0.0\n");
    std::string mask, router;
    ReadBoth(mask, router);
    EXPECT_EQ(router, "10.0.0.1");
    EXPECT_EQ(mask, "0.0.0.0");

    UseSettingsFile(SettingsFilePath(), "mytool");
    ReadBoth(mask, router);
    EXPECT_EQ(router, "10.0.0.2");
    EXPECT_EQ(mask, "255.255.0.0");
}

// A path or a section name too long for its buffer is not cut short (which could name another
// file or section): neither is kept, and every value takes its default.
TEST_F(SettingsFileTest, TextTooLongForItsBufferLeavesNoSettingsFile) {
    Write("[TORVA]\nrouter=10.0.0.1\nsubnetmask=255.255.0.0\n");
    const std::string file = SettingsFilePath();
    const std::string longPath = (dir_ / std::string(kPathSize, 'p')).string();
    const std::string longSection(kSectionSize, 'S');
    const std::pair<std::string, std::string> cases[] = {{longPath, "TORVA"}, {file, longSection}};
    for (const auto& [path, section] : cases) {
        UseSettingsFile(file.c_str(), "TORVA");
        UseSettingsFile(path.c_str(), section.c_str());
        EXPECT_STREQ(SettingsFilePath(), "");
        EXPECT_STREQ(SettingsSection(), "");
        std::string mask, router;
        ReadBoth(mask, router);
        EXPECT_EQ(mask, "0.0.0.0") << path.size() << " / " << section.size();
        EXPECT_EQ(router, "0.0.0.0");
    }
}

TEST_F(SettingsFileTest, ChangedValueIsUsedByTheNextRead) {
    Write("[TORVA]\nsubnetmask=255.255.255.0\nrouter=10.0.0.1\n");
    std::string mask, router;
    ReadBoth(mask, router);
    EXPECT_EQ(mask, "255.255.255.0");
    EXPECT_EQ(router, "10.0.0.1");

    Write("[TORVA]\nsubnetmask=255.255.0.0\nrouter=10.0.0.254\n");
    ReadBoth(mask, router);
    EXPECT_EQ(mask, "255.255.0.0");
    EXPECT_EQ(router, "10.0.0.254");

    fs::remove(SettingsFilePath());
    ReadBoth(mask, router);
    EXPECT_EQ(mask, "0.0.0.0");
    EXPECT_EQ(router, "0.0.0.0");
}

TEST_F(SettingsFileTest, FileBesideTheProgramIsFoundThroughItsPath) {
    const std::string program = (dir_ / "lx-setup").string();
    char path[kPathSize] = {};
    char section[kSectionSize] = {};
    ASSERT_TRUE(DeriveSettingsLocation(program.c_str(), path, section));
    UseSettingsFile(path, section);
    {
        std::ofstream out(dir_ / "lx-setup.INI", std::ios::binary);
        out << "[LX-SETUP]\nsubnetmask = 255.255.252.0\nrouter = \"172.16.0.1\"\n";
    }
    std::string mask, router;
    ReadBoth(mask, router);
    EXPECT_EQ(mask, "255.255.252.0");
    EXPECT_EQ(router, "172.16.0.1");
}

TEST_F(SettingsFileTest, LeadingZerosAreReadAsDecimalWhenTheReplyIsBuilt) {
    Write("[TORVA]\nrouter=010.001.000.001\n");
    char router[kTextSize] = {};
    ReadRouter(router);
    ASSERT_STREQ(router, "010.001.000.001");
    std::uint8_t address[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(ParseAddress(router, address));
    EXPECT_EQ(address[0], 10);
    EXPECT_EQ(address[1], 1);
    EXPECT_EQ(address[2], 0);
    EXPECT_EQ(address[3], 1);
}

TEST(MaskOctetBitsTest, OnlyLeadingOnesPartsHaveACount) {
    const int counts[] = {0, 128, 192, 224, 240, 248, 252, 254, 255};
    for (int value = -1; value <= 256; ++value) {
        int expected = -1;
        for (int bits = 0; bits <= 8; ++bits)
            if (counts[bits] == value) expected = bits;
        EXPECT_EQ(MaskOctetBits(value), expected) << value;
    }
}

TEST(IsContiguousMaskTest, OnesThenZerosOnly) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"255.255.255.255", 1}, {"0.0.0.0", 1},       {"255.255.255.128", 1},
        {"255.254.0.0", 1},     {"255.255.0.255", 0}, {"254.255.0.0", 0},
        {"128.128.0.0", 0},     {"255.255.255.3", 0}, {"255.0.0.1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsContiguousMask(c.text), c.expected) << c.text;
}

TEST(IsDottedQuadTest, ValuesAtTheLimits) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"0.0.0.0", 1},      {"255.255.255.255", 1}, {"000.000.000.000", 1},
        {"9.99.199.249", 1}, {"1.2.3.4 ", 0},        {"1.2.3.4\n", 0},
        {"1,2.3.4", 0},      {"999.1.1.1", 0},       {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDottedQuad(c.text), c.expected) << (c.text ? c.text : "(null)");
}

}  // namespace
