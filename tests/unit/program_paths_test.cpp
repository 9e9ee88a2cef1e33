#include "app/program_paths.h"
#include "app/program_paths_test_seam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/fake/fake_platform.h"

namespace {

struct SplitCase {
    const char* name;
    std::string path;
    const char* drive;
    std::string directory;
    std::string baseName;
    std::string extension;
};

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {
  protected:
    void SetUp() override { ResetFake(); }
};

TEST_P(SplitPathTest, GivesDriveDirectoryBaseAndExtension) {
    const SplitCase& c = GetParam();
    PathParts parts;
    std::memset(&parts, 'X', sizeof parts);
    SplitPath(c.path.c_str(), parts);
    EXPECT_STREQ(parts.drive, c.drive);
    EXPECT_EQ(std::string(parts.directory), c.directory);
    EXPECT_EQ(std::string(parts.baseName), c.baseName);
    EXPECT_EQ(std::string(parts.extension), c.extension);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPathTest,
    ::testing::Values(
        SplitCase{"Windows", "C:\\Tools\\TORVA.EXE", "C:", "\\Tools\\", "TORVA", ".EXE"},
        SplitCase{"BareName", "TORVA.EXE", "", "", "TORVA", ".EXE"},
        SplitCase{"BareNameNoExtension", "torva", "", "", "torva", ""},
        SplitCase{"Posix", "/opt/torva/torva", "", "/opt/torva/", "torva", ""},
        SplitCase{"DriveOnly", "C:TORVA.EXE", "C:", "", "TORVA", ".EXE"},
        SplitCase{"Relative", ".\\TORVA.EXE", "", ".\\", "TORVA", ".EXE"},
        SplitCase{"Unc", "\\\\server\\share\\TORVA.EXE", "", "\\\\server\\share\\", "TORVA",
                  ".EXE"},
        SplitCase{"SeveralDots", "D:/a\\b/my.tool.v2.exe", "D:", "/a\\b/", "my.tool.v2", ".exe"},
        SplitCase{"DotsInDirectoryOnly", "C:\\Net.Tools\\v1.2\\torva", "C:", "\\Net.Tools\\v1.2\\",
                  "torva", ""},
        SplitCase{"DotFile", "/home/u/.torva", "", "/home/u/", "", ".torva"},
        SplitCase{"TrailingDot", "TORVA.", "", "", "TORVA", "."},
        SplitCase{"DirectoryOnly", "C:\\Tools\\", "C:", "\\Tools\\", "", ""},
        SplitCase{"Empty", "", "", "", "", ""},
        // 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
        SplitCase{"DoubleByteNameTrailBackslash", "C:\\Tools\\\x95\x5C.EXE", "C:", "\\Tools\\",
                  "\x95\x5C", ".EXE"},
        SplitCase{"DoubleByteDirectoryTrailBackslash", "C:\\\x95\x5C\\TORVA.EXE",
                  "C:", "\\\x95\x5C\\", "TORVA", ".EXE"},
        SplitCase{"DoubleByteThenRealBackslash", "C:\\\x95\x5C\x5C\x8E\x9A.EXE",
                  "C:", "\\\x95\x5C\\", "\x8E\x9A", ".EXE"},
        SplitCase{"SingleBytesBeforeBackslash", "C:\\a\x5C\x41\x5C", "C:", "\\a\\A\\", "", ""},
        // A lead byte with no trail byte after it is a byte of its own.
        SplitCase{"LeadBeforeSlash", "/tmp/\x81/torva", "", "/tmp/\x81/", "torva", ""},
        SplitCase{"LeadAtEnd", "C:\\a\\b\x95", "C:", "\\a\\", "b\x95", ""},
        // UTF-8 "\xE3\x81\x81" ends in a byte of the lead range; the slash still separates.
        SplitCase{"Utf8Directory", "/tmp/\xE3\x81\x81/torva.bin", "", "/tmp/\xE3\x81\x81/", "torva",
                  ".bin"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitPathLimitsTest, PartsLongerThanAFieldAreCutWithoutOverrun) {
    const std::string directory = "/" + std::string(400, 'd') + "/";
    const std::string path = "C:" + directory + std::string(300, 'b') + "." + std::string(280, 'e');
    PathParts parts;
    std::memset(&parts, 'X', sizeof parts);
    SplitPath(path.c_str(), parts);
    EXPECT_STREQ(parts.drive, "C:");
    EXPECT_EQ(std::string(parts.directory), directory.substr(0, kPathSize - 1));
    EXPECT_EQ(std::string(parts.baseName), std::string(kPathSize - 1, 'b'));
    EXPECT_EQ(std::string(parts.extension), "." + std::string(kPathSize - 2, 'e'));
}

// Where the system's code page has no double-byte characters (Linux, UTF-8), every backslash
// separates, also right after a byte that Shift-JIS would read as a lead byte.
TEST(SplitPathCodePageTest, WithoutDoubleByteCodePageEveryBackslashSeparates) {
    ResetFake();
    Fake().shiftJisCodePage = false;
    PathParts parts;
    SplitPath("C:\\Tools\\\x95\\TORVA.EXE", parts);
    EXPECT_EQ(std::string(parts.directory), "\\Tools\\\x95\\");
    EXPECT_EQ(std::string(parts.baseName), "TORVA");

    Fake().shiftJisCodePage = true;
    SplitPath("C:\\Tools\\\x95\\TORVA.EXE", parts);
    EXPECT_EQ(std::string(parts.directory), "\\Tools\\");
    EXPECT_EQ(std::string(parts.baseName), "\x95\\TORVA");
}

// The fake system's Shift-JIS lead bytes, on which the double-byte cases above rest.
TEST(IsDoubleByteLeadTest, ShiftJisLeadRanges) {
    ResetFake();
    struct Case {
        unsigned char byte;
        bool lead;
    };
    const Case cases[] = {{0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true},
                          {0x95, true},  {0x9F, true},  {0xA0, false}, {0xDF, false}, {0xE0, true},
                          {0xFC, true},  {0xFD, false}, {0xFF, false}};
    for (const Case& c : cases) EXPECT_EQ(IsDoubleByteLead(c.byte), c.lead) << int(c.byte);
}

struct ComposeCase {
    const char* name;
    const char* drive;
    std::string directory;
    const char* baseName;
    const char* extension;
    std::string expected;
};

class ComposePathTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposePathTest, JoinsWithOneSeparatorAndADot) {
    const ComposeCase& c = GetParam();
    char out[kPathSize];
    std::memset(out, 'X', sizeof out);
    EXPECT_TRUE(ComposePath(c.drive, c.directory.c_str(), c.baseName, c.extension, out));
    EXPECT_EQ(std::string(out), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ComposePathTest,
    ::testing::Values(
        ComposeCase{"EndsInBackslash", "C:", "\\Tools\\", "TORVA", ".LOG", "C:\\Tools\\TORVA.LOG"},
        ComposeCase{"BackslashAdded", "C:", "\\Tools", "TORVA", ".LOG", "C:\\Tools\\TORVA.LOG"},
        ComposeCase{"EndsInSlash", "", "/opt/torva/", "TORVA", ".LOG", "/opt/torva/TORVA.LOG"},
        ComposeCase{"SlashStyleKept", "", "/opt/torva", "TORVA", ".LOG", "/opt/torva/TORVA.LOG"},
        ComposeCase{"MixedGetsBackslash", "", "a/b\\c", "x", "", "a/b\\c\\x"},
        ComposeCase{"DotPutInFront", "C:", "\\T\\", "TORVA", "INI", "C:\\T\\TORVA.INI"},
        ComposeCase{"NoDirectory", "", "", "TORVA", ".LOG", "TORVA.LOG"},
        ComposeCase{"DriveWithoutDirectory", "C:", "", "TORVA", "", "C:TORVA"},
        ComposeCase{"NullParts", nullptr, "", nullptr, nullptr, ""},
        // The final byte 0x5C belongs to a double-byte character: the directory still needs
        // its separator.
        ComposeCase{"DoubleByteTrailIsNoSeparator", "C:", "\\\x95\x5C", "TORVA", ".LOG",
                    "C:\\\x95\x5C\\TORVA.LOG"},
        ComposeCase{"DoubleByteThenBackslash", "C:", "\\\x95\x5C\\", "TORVA", ".LOG",
                    "C:\\\x95\x5C\\TORVA.LOG"}),
    [](const ::testing::TestParamInfo<ComposeCase>& info) { return std::string(info.param.name); });

TEST(ComposePathLimitsTest, LongestPathFitsAndOneMoreIsRefused) {
    // "/" + directory + "/" + "TORVA.LOG" (9) makes 259 characters with 248 in the directory.
    const std::string fits = "/" + std::string(248, 'd') + "/";
    char out[kPathSize];
    std::memset(out, 'X', sizeof out);
    ASSERT_TRUE(ComposePath("", fits.c_str(), "TORVA", ".LOG", out));
    EXPECT_EQ(std::strlen(out), kPathSize - 1);

    const std::string tooLong = "/" + std::string(249, 'd') + "/";
    std::memset(out, 'X', sizeof out);
    EXPECT_FALSE(ComposePath("", tooLong.c_str(), "TORVA", ".LOG", out));
    for (std::size_t i = 0; i < sizeof out; ++i) ASSERT_EQ(out[i], '\0') << i;

    // The added separator and dot count too.
    const std::string noSeparator = "/" + std::string(248, 'd');
    std::memset(out, 'X', sizeof out);
    ASSERT_TRUE(ComposePath("", noSeparator.c_str(), "TORVA", "LOG", out));
    EXPECT_EQ(std::string(out), noSeparator + "/TORVA.LOG");
    const std::string oneMore = "/" + std::string(249, 'd');
    EXPECT_FALSE(ComposePath("", oneMore.c_str(), "TORVA", "LOG", out));
    EXPECT_STREQ(out, "");
}

struct DeriveCase {
    const char* name;
    std::string programPath;
    std::string logPath;
    std::string settingsPath;
    std::string section;
};

class DerivePathsTest : public ::testing::TestWithParam<DeriveCase> {
  protected:
    void SetUp() override { ResetFake(); }
};

TEST_P(DerivePathsTest, LogKeepsItsNameSettingsFollowTheProgram) {
    const DeriveCase& c = GetParam();
    char logPath[kPathSize];
    char settingsPath[kPathSize];
    char section[kSectionSize];
    std::memset(logPath, 'X', sizeof logPath);
    std::memset(settingsPath, 'X', sizeof settingsPath);
    std::memset(section, 'X', sizeof section);
    EXPECT_TRUE(DeriveLogFilePath(c.programPath.c_str(), logPath));
    EXPECT_TRUE(DeriveSettingsLocation(c.programPath.c_str(), settingsPath, section));
    EXPECT_EQ(std::string(logPath), c.logPath);
    EXPECT_EQ(std::string(settingsPath), c.settingsPath);
    EXPECT_EQ(std::string(section), c.section);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DerivePathsTest,
    ::testing::Values(
        DeriveCase{"Windows", "C:\\Tools\\TORVA.EXE", "C:\\Tools\\TORVA.LOG",
                   "C:\\Tools\\TORVA.INI", "TORVA"},
        DeriveCase{"Posix", "/opt/torva/torva", "/opt/torva/TORVA.LOG", "/opt/torva/torva.INI",
                   "torva"},
        DeriveCase{"BareName", "torva", "TORVA.LOG", "torva.INI", "torva"},
        DeriveCase{"BareNameWithExtension", "lxsetup.exe", "TORVA.LOG", "lxsetup.INI", "lxsetup"},
        DeriveCase{"OtherNameAndDots", "C:\\Program Files\\Net.Tools\\setup.v2.exe",
                   "C:\\Program Files\\Net.Tools\\TORVA.LOG",
                   "C:\\Program Files\\Net.Tools\\setup.v2.INI", "setup.v2"},
        DeriveCase{"RelativePosix", "./build/torva", "./build/TORVA.LOG", "./build/torva.INI",
                   "torva"},
        DeriveCase{"DoubleByteNames", "C:\\\x95\x5C\\\x95\x5C.EXE", "C:\\\x95\x5C\\TORVA.LOG",
                   "C:\\\x95\x5C\\\x95\x5C.INI", "\x95\x5C"}),
    [](const ::testing::TestParamInfo<DeriveCase>& info) { return std::string(info.param.name); });

TEST(DerivePathsLimitsTest, SectionOfSeventyNineFitsEightyIsRefused) {
    char settingsPath[kPathSize];
    char section[kSectionSize];

    const std::string fits = "/opt/" + std::string(kSectionSize - 1, 's') + ".exe";
    ASSERT_TRUE(DeriveSettingsLocation(fits.c_str(), settingsPath, section));
    EXPECT_EQ(std::string(section), std::string(kSectionSize - 1, 's'));
    EXPECT_EQ(std::string(settingsPath), "/opt/" + std::string(kSectionSize - 1, 's') + ".INI");

    const std::string tooLong = "/opt/" + std::string(kSectionSize, 's') + ".exe";
    std::memset(settingsPath, 'X', sizeof settingsPath);
    std::memset(section, 'X', sizeof section);
    EXPECT_FALSE(DeriveSettingsLocation(tooLong.c_str(), settingsPath, section));
    EXPECT_STREQ(settingsPath, "");
    EXPECT_STREQ(section, "");
    for (char c : section) ASSERT_EQ(c, '\0');

    // The log's name is fixed, so a long program name does not stop it.
    char logPath[kPathSize];
    ASSERT_TRUE(DeriveLogFilePath(tooLong.c_str(), logPath));
    EXPECT_STREQ(logPath, "/opt/TORVA.LOG");
}

TEST(DerivePathsLimitsTest, OverlongComposedPathsAreRefused) {
    char logPath[kPathSize];
    char settingsPath[kPathSize];
    char section[kSectionSize];

    // A directory of 250 characters: "TORVA.LOG" fits exactly, a longer base name with ".INI"
    // does not.
    const std::string directory = "C:\\" + std::string(246, 'd') + "\\";
    ASSERT_EQ(directory.size() + std::strlen("TORVA.LOG"), kPathSize - 1);
    const std::string program = directory + "torvatool.exe";
    ASSERT_TRUE(DeriveLogFilePath(program.c_str(), logPath));
    EXPECT_EQ(std::string(logPath), directory + "TORVA.LOG");
    std::memset(section, 'X', sizeof section);
    EXPECT_FALSE(DeriveSettingsLocation(program.c_str(), settingsPath, section));
    EXPECT_STREQ(settingsPath, "");
    EXPECT_STREQ(section, "");

    // One more character in the directory and the log is refused too.
    const std::string longer = "C:\\" + std::string(247, 'd') + "\\TORVA.EXE";
    std::memset(logPath, 'X', sizeof logPath);
    EXPECT_FALSE(DeriveLogFilePath(longer.c_str(), logPath));
    for (char c : logPath) ASSERT_EQ(c, '\0');

    // A program path far beyond any field is measured, not copied.
    const std::string huge = "/" + std::string(5000, 'p') + "/torva";
    EXPECT_FALSE(DeriveLogFilePath(huge.c_str(), logPath));
    EXPECT_FALSE(DeriveSettingsLocation(huge.c_str(), settingsPath, section));
    EXPECT_STREQ(logPath, "");
    EXPECT_STREQ(settingsPath, "");
}

}  // namespace
