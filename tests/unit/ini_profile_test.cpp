#include "platform/posix/ini_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/fake/fake_platform.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A directory of its own for each test, removed afterwards.
class IniFiles {
  public:
    IniFiles() {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("torva-ini-") + info->name() + "-" +
                           std::to_string(std::random_device{}()) + "-" + std::to_string(++counter);
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / name;
        fs::create_directories(dir_);
    }
    ~IniFiles() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Write(const std::string& content, const char* name = "TORVA.INI") {
        const fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return path.string();
    }
    std::string PathOf(const char* name) const { return (dir_ / name).string(); }

  private:
    fs::path dir_;
};

struct ReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {
  protected:
    void SetUp() override { ResetFake(); }
    IniFiles files;
};

TEST_P(IniReadTest, GivesTheValueOrTheDefault) {
    const ReadCase& c = GetParam();
    const std::string path = files.Write(c.content);
    char buffer[80];
    std::memset(buffer, 'X', sizeof buffer);
    const int length =
        ReadIniProfileString(c.section, c.key, "DEF", buffer, sizeof buffer, path.c_str());
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, IniReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[TORVA]\nrouter=1.2.3.4\n", "TORVA", "router", "1.2.3.4"},
        ReadCase{"SectionCase", "[torva]\nrouter=1.2.3.4\n", "TORVA", "router", "1.2.3.4"},
        ReadCase{"KeyCase", "[TORVA]\nRouter=1.2.3.4\n", "TORVA", "ROUTER", "1.2.3.4"},
        ReadCase{"BlanksAroundKeyAndValue", "[TORVA]\n  router \t=  1.2.3.4 \t \n", "TORVA",
                 "router", "1.2.3.4"},
        ReadCase{"BlanksAroundSection", "  [ TORVA ]  \nrouter=1.2.3.4\n", "TORVA", "router",
                 "1.2.3.4"},
        ReadCase{"InnerBlanksKept", "[TORVA]\nname = a  b \n", "TORVA", "name", "a  b"},
        ReadCase{"CommentSkipped", "[TORVA]\n;router=9.9.9.9\nrouter=1.2.3.4\n", "TORVA", "router",
                 "1.2.3.4"},
        ReadCase{"IndentedComment", "[TORVA]\n  ; router=9.9.9.9\n", "TORVA", "router", "DEF"},
        ReadCase{"DoubleQuotes", "[TORVA]\nrouter=\"1.2.3.4\"\n", "TORVA", "router", "1.2.3.4"},
        ReadCase{"SingleQuotes", "[TORVA]\nrouter='1.2.3.4'\n", "TORVA", "router", "1.2.3.4"},
        ReadCase{"QuotesKeepBlanks", "[TORVA]\nname=\" a b \"\n", "TORVA", "name", " a b "},
        ReadCase{"MismatchedQuotesKept", "[TORVA]\nname=\"abc'\n", "TORVA", "name", "\"abc'"},
        ReadCase{"LoneQuoteKept", "[TORVA]\nname=\"\n", "TORVA", "name", "\""},
        ReadCase{"EmptyQuotes", "[TORVA]\nname=\"\"\n", "TORVA", "name", ""},
        ReadCase{"FirstKeyWins", "[TORVA]\nrouter=1.1.1.1\nrouter=2.2.2.2\n", "TORVA", "router",
                 "1.1.1.1"},
        ReadCase{"EmptyValueIsNotDefault", "[TORVA]\nrouter=\n", "TORVA", "router", ""},
        ReadCase{"EqualsInValue", "[TORVA]\nname=a=b\n", "TORVA", "name", "a=b"},
        ReadCase{"CrLf", "[TORVA]\r\nmask=255.0.0.0\r\nrouter=1.2.3.4\r\n", "TORVA", "router",
                 "1.2.3.4"},
        ReadCase{"NoFinalLineEnd", "[TORVA]\nrouter=1.2.3.4", "TORVA", "router", "1.2.3.4"},
        ReadCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF[TORVA]\nrouter=1.2.3.4\n", "TORVA", "router",
                 "1.2.3.4"},
        ReadCase{"LineWithoutEqualsIgnored", "[TORVA]\nrouter\nrouter=1.2.3.4\n", "TORVA", "router",
                 "1.2.3.4"},
        ReadCase{"KeyIsWholeName", "[TORVA]\nrouter2=9.9.9.9\nxrouter=8.8.8.8\n", "TORVA", "router",
                 "DEF"},
        ReadCase{"SectionIsWholeName", "[TORVA2]\nrouter=9.9.9.9\n", "TORVA", "router", "DEF"},
        ReadCase{"KeyInOtherSection",
                 "[OTHER]\nrouter=9.9.9.9\n[TORVA]\nmask=1\n[NEXT]\nrouter=8.8.8.8\n", "TORVA",
                 "router", "DEF"},
        ReadCase{"KeyBeforeAnySection", "router=9.9.9.9\n[TORVA]\n", "TORVA", "router", "DEF"},
        ReadCase{"MissingSection", "[OTHER]\nrouter=9.9.9.9\n", "TORVA", "router", "DEF"},
        ReadCase{"MissingKey", "[TORVA]\nsubnetmask=255.0.0.0\n", "TORVA", "router", "DEF"},
        ReadCase{"EmptyFile", "", "TORVA", "router", "DEF"},
        ReadCase{"NulInValueEndsIt", "[TORVA]\nrouter=1.2\0.3.4\n"s, "TORVA", "router", "1.2"},
        ReadCase{"NulInKeyNoMatch", "[TORVA]\nrou\0ter=1.2.3.4\n"s, "TORVA", "router", "DEF"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

class IniProfileTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
    IniFiles files;
};

TEST_F(IniProfileTest, ValueIsCutToSizeMinusOneAndNothingBeyondIsWritten) {
    const std::string value(100, 'v');
    const std::string path = files.Write("[TORVA]\nname=" + value + "\n");
    struct SizeCase {
        std::size_t size;
        int length;
    };
    for (const SizeCase& c : {SizeCase{80, 79}, SizeCase{101, 100}, SizeCase{1, 0}}) {
        char buffer[120];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(ReadIniProfileString("TORVA", "name", "DEF", buffer, c.size, path.c_str()),
                  c.length);
        EXPECT_EQ(std::string(buffer), value.substr(0, static_cast<std::size_t>(c.length)));
        for (std::size_t i = c.size; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 'X') << "byte " << i << " written for size " << c.size;
    }
}

TEST_F(IniProfileTest, DefaultIsCutLikeAValue) {
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(ReadIniProfileString("TORVA", "router", "255.255.255.0", buffer, 5,
                                   files.PathOf("none.ini").c_str()),
              4);
    EXPECT_STREQ(buffer, "255.");
    EXPECT_EQ(buffer[5], 'X');
}

TEST_F(IniProfileTest, MissingFileOrDirectoryGivesDefault) {
    const std::string directory = files.PathOf("adir");
    std::filesystem::create_directories(directory);
    for (const std::string& path : {files.PathOf("missing.ini"), directory, std::string()}) {
        char buffer[80] = "junk";
        EXPECT_EQ(
            ReadIniProfileString("TORVA", "router", "0.0.0.0", buffer, sizeof buffer, path.c_str()),
            7)
            << path;
        EXPECT_STREQ(buffer, "0.0.0.0") << path;
    }
}

TEST_F(IniProfileTest, NullDefaultGivesEmptyText) {
    char buffer[80] = "junk";
    EXPECT_EQ(ReadIniProfileString("TORVA", "router", nullptr, buffer, sizeof buffer,
                                   files.PathOf("missing.ini").c_str()),
              0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(IniProfileTest, BinaryFileGivesDefault) {
    std::mt19937 random(12345);
    std::string bytes(64 * 1024, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    // No '[' anywhere, so no section can begin by chance.
    for (char& b : bytes)
        if (b == '[') b = '\0';
    const std::string path = files.Write(bytes);
    char buffer[80];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(
        ReadIniProfileString("TORVA", "router", "0.0.0.0", buffer, sizeof buffer, path.c_str()), 7);
    EXPECT_STREQ(buffer, "0.0.0.0");
}

TEST_F(IniProfileTest, BinaryNoiseAroundTheSectionDoesNotHideTheKey) {
    std::mt19937 random(777);
    std::string noise(4096, '\0');
    for (char& b : noise) b = static_cast<char>(random() & 0xFF);
    for (char& b : noise)
        if (b == '[' || b == '\n') b = 'z';
    const std::string path = files.Write(noise + "\n[TORVA]\n" + noise + "\nrouter=1.2.3.4\n");
    char buffer[80] = {};
    ReadIniProfileString("TORVA", "router", "0.0.0.0", buffer, sizeof buffer, path.c_str());
    EXPECT_STREQ(buffer, "1.2.3.4");
}

struct LongLineCase {
    const char* name;
    std::string content;
    std::string expected;
};

class IniLongLineTest : public ::testing::TestWithParam<LongLineCase> {
  protected:
    void SetUp() override { ResetFake(); }
    IniFiles files;
};

TEST_P(IniLongLineTest, MegabyteLinesAreCutOrSkipped) {
    const LongLineCase& c = GetParam();
    const std::string path = files.Write(c.content);
    char buffer[80];
    std::memset(buffer, 'X', sizeof buffer);
    const int length =
        ReadIniProfileString("TORVA", "router", "DEF", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(length, static_cast<int>(c.expected.size()));
}

const std::string kMegabyte(1 << 20, 'a');

INSTANTIATE_TEST_SUITE_P(
    Lines, IniLongLineTest,
    ::testing::Values(
        LongLineCase{"LongLineBeforeKey", "[TORVA]\n" + kMegabyte + "\nrouter=1.2.3.4\n",
                     "1.2.3.4"},
        LongLineCase{"LongValueCut", "[TORVA]\nrouter=" + kMegabyte + "\n", std::string(79, 'a')},
        LongLineCase{"LongQuotedValueLosesQuote", "[TORVA]\nrouter=\"" + kMegabyte + "\"  \n",
                     std::string(79, 'a')},
        LongLineCase{"LongLineWithoutLineEnd", "[TORVA]\n" + kMegabyte, "DEF"},
        LongLineCase{"LongSectionName", "[" + kMegabyte + "]\nrouter=9.9.9.9\n", "DEF"}),
    [](const ::testing::TestParamInfo<LongLineCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
