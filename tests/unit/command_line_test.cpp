/*
 * Checks how a list of arguments becomes a CliOptions or a refusal of one line, and how the
 * results of a run become output lines and an exit code. The tests are mostly tables: each row is
 * fed to the parser or a formatter and compared with the text or values beside it. The tests of
 * translated texts run once for each language, which they set on the fake platform; that is shared
 * state, so they reset it afterwards, and the tests that expect English do not find Japanese. Two
 * helpers, Columns and Conversions, measure the texts themselves and are checked on a known string
 * too.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/result_lines.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "tests/fake/fake_platform.h"

namespace {

// Parses `torva ARGS...`.
bool Parse(std::initializer_list<const char*> arguments, CliOptions& options, std::string& error) {
    // The program's name goes in front, as in main's argv, so that the first real argument stands
    // at index 1. The pointers are copied, not the texts, which have to outlive the call.
    std::vector<const char*> argv = {"torva"};
    argv.insert(argv.end(), arguments);
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Paths of the longest length the program keeps (kPathSize - 1, 259 characters), and one more.
const std::string kLongestPath = "/" + std::string(258, 'p');
// "/" and 258 letters make 259 characters; this is the 260th. It is initialised after kLongestPath
// because it stands below it in the same file.
const std::string kPathTooLong = kLongestPath + "p";

TEST(CommandLineTest, ModesAreTheFirstArgumentOnly) {
    // The second row shows that what follows the first argument does not matter, not even --help.
    const std::vector<std::vector<const char*>> modes = {{"torva", "list"},
                                                         {"torva", "provision", "--help"}};
    for (const auto& argv : modes)
        EXPECT_TRUE(IsCommandLineMode(static_cast<int>(argv.size()), argv.data())) << argv[1];
    // No argument at all, an option first, a mode's name in second place, and a mode's name in
    // other letter case: none of them starts the command line.
    const std::vector<std::vector<const char*>> windows = {
        {"torva"}, {"torva", "--help"}, {"torva", "--version", "list"}, {"torva", "List"}};
    // The message shows the count because the first row has no argv[1] to show.
    for (const auto& argv : windows)
        EXPECT_FALSE(IsCommandLineMode(static_cast<int>(argv.size()), argv.data())) << argv.size();
}

// A line that must be accepted, with a check of the fields it sets. The checks are lambdas without
// captures, which is what lets them convert to a plain function pointer; they can still use
// constants at namespace scope, such as kLongestPath.
struct GoodLine {
    const char* name;
    // Refers to an array that lives as long as the table the row is written in, so a copy of the
    // row must not outlive that table.
    std::initializer_list<const char*> arguments;
    CliMode mode;
    // What the options must hold afterwards.
    bool (*holds)(const CliOptions&);
};

TEST(CommandLineTest, AcceptedLines) {
    const GoodLine lines[] = {
        {"ListDefaults",
         {"list"},
         CliMode::List,
         [](const CliOptions& o) { return o.seconds == 30 && !o.json && !o.quiet; }},
        {"ListSecondsBothSpellings",
         {"list", "--seconds=5", "--json", "--log", "/tmp/x.log"},
         CliMode::List,
         [](const CliOptions& o) { return o.seconds == 5 && o.json && o.logPath == "/tmp/x.log"; }},
        {"OneCameraNormalisedMac",
         {"provision", "--mac", "02:f1:aa:00:00:01", "--address", "192.168.0.10", "--user", "admin",
          "--password-stdin"},
         CliMode::Provision,
         [](const CliOptions& o) {
             // The MAC is given with colons and small letters and comes back with dashes and
             // capitals. The address is kept as it was typed.
             return o.mac == "02-F1-AA-00-00-01" && o.address == "192.168.0.10" && o.userGiven &&
                    o.userName == "admin" && o.passwordFromStdin && !o.uncheckedYes;
         }},
        {"PlanWithFirstReportAndUnchecked",
         {"provision", "--plan", "site.csv", "--first", "10.0.0.5", "--report", "out.csv",
          "--unchecked=yes", "--password-file", "pw", "--settings", "s.ini"},
         CliMode::Provision,
         [](const CliOptions& o) {
             // No --user is given here: userGiven tells that apart, so nothing has to be read out
             // of an empty name.
             return o.planPath == "site.csv" && o.firstAddress == "10.0.0.5" &&
                    o.reportPath == "out.csv" && o.uncheckedYes && o.passwordFile == "pw" &&
                    o.settingsPath == "s.ini" && !o.userGiven;
         }},
        {"PathsAtTheirLongest",
         {"provision", "--plan", "p", "--log", kLongestPath.c_str(), "--settings",
          kLongestPath.c_str()},
         CliMode::Provision,
         [](const CliOptions& o) {
             // Exactly 259 characters still pass and are kept uncut. The table of refusals has the
             // same two options with 260.
             return o.logPath == kLongestPath && o.settingsPath == kLongestPath;
         }},
        {"UncheckedNo",
         {"provision", "--plan", "p", "--unchecked", "no"},
         CliMode::Provision,
         [](const CliOptions& o) { return !o.uncheckedYes; }},
        // --help and --version answer whatever else is on the line, the first of them given.
        {"HelpBeatsABadLine",
         {"provision", "--help", "--mac", "x"},
         CliMode::Help,
         [](const CliOptions&) { return true; }},
        {"FirstOfVersionAndHelp",
         {"list", "--version", "--help"},
         CliMode::Version,
         [](const CliOptions&) { return true; }},
        {"ShortHelp", {"provision", "-h"}, CliMode::Help, [](const CliOptions&) { return true; }},
        {"ShortHelpAfterVersion",
         {"list", "--version", "-h"},
         CliMode::Version,
         [](const CliOptions&) { return true; }},
    };
    for (const GoodLine& line : lines) {
        // Fresh options for each row, so that a value left by an earlier line cannot make a check
        // pass.
        CliOptions options;
        std::string error;
        // Stops the test at the first refused line, as the fields checked below mean nothing after
        // a refusal.
        ASSERT_TRUE(Parse(line.arguments, options, error)) << line.name << ": " << error;
        EXPECT_EQ(options.mode, line.mode) << line.name;
        EXPECT_TRUE(line.holds(options)) << line.name;
    }
}

// A line that must be refused. The table asks for part of the message, so that the rest of the
// wording can change.
struct BadLine {
    std::initializer_list<const char*> arguments;
    const char* error;  // a distinctive part of the one line told
};

TEST(CommandLineTest, RefusedLinesSayWhy) {
    // The limits of --seconds are tried from just outside, 0 and 86401, and "5s" shows that a
    // number with text after it is not read as 5. For --password=secret the closing quote comes
    // straight after the option's name, so the value is not repeated there. The last row has an
    // ESC byte, which is shown as '?'.
    const BadLine lines[] = {
        {{"list", "--bogus"}, "unrecognized option '--bogus' for list"},
        {{"list", "--mac", "02-F1-AA-00-00-01"}, "unrecognized option '--mac' for list"},
        {{"list", "extra"}, "unexpected argument 'extra'"},
        {{"list", "--seconds"}, "option '--seconds' needs a value"},
        {{"list", "--seconds", "0"}, "from 1 to 86400"},
        {{"list", "--seconds", "86401"}, "from 1 to 86400"},
        {{"list", "--seconds=5s"}, "from 1 to 86400"},
        {{"list", "--json=1"}, "option '--json' takes no value"},
        // -h is the short --help alone: it takes no value, and other short options are none.
        {{"list", "-h=1"}, "unrecognized option '-h=1' for list"},
        {{"list", "-H"}, "unrecognized option '-H' for list"},
        // The password is never an argument.
        {{"provision", "--password", "secret"}, "unrecognized option '--password'"},
        {{"provision", "--password=secret"}, "unrecognized option '--password'"},
        {{"provision"}, "give --mac and --address, or --plan"},
        {{"provision", "--mac", "02-F1-AA-00-00-01"}, "--mac needs --address"},
        {{"provision", "--address", "10.0.0.5"}, "--address needs --mac"},
        {{"provision", "--mac", "02-F1-AA-00-00-01", "--address", "10.0.0.5", "--plan", "p"},
         "not both"},
        {{"provision", "--mac", "02-F1-AA-00-00-01", "--address", "10.0.0.5", "--first",
          "10.0.0.9"},
         "--first goes with --plan"},
        {{"provision", "--mac", "02-F1-AA-00-0G-01", "--address", "10.0.0.5"}, "MAC"},
        {{"provision", "--mac", "02-F1-AA-00-00-01", "--address", "10.0.0.255"}, "broadcast"},
        {{"provision", "--mac", "02-F1-AA-00-00-01", "--address", "10.0.0"}, "10.0.0"},
        {{"provision", "--plan", "p", "--first", "10.0.0.0"}, "network or broadcast"},
        {{"provision", "--plan", "p", "--first", "camera"}, "not an IPv4 address"},
        {{"provision", "--plan", "p", "--unchecked=maybe"}, "give yes or no"},
        {{"provision", "--plan", "p", "--password-file", "f", "--password-stdin"}, "not both"},
        {{"provision", "--plan", "p", "--user", ""}, "option '--user' needs a value"},
        // A path the packet log or the settings would drop, leaving them silently nowhere.
        {{"list", "--log", kPathTooLong.c_str()}, "--log: the path is longer than 259 characters"},
        {{"provision", "--plan", "p", "--settings", kPathTooLong.c_str()},
         "--settings: the path is longer than 259 characters"},
        // What is shown back cannot write to the terminal.
        {{"list", "--\x1b[2Jx"}, "'--?[2Jx'"},
    };
    for (const BadLine& line : lines) {
        CliOptions options;
        std::string error;
        // Rebuilds the line as typed, with a space after each argument, so a failure shows which
        // row it was.
        std::string shown;
        for (const char* a : line.arguments) shown += std::string(a) + " ";
        // A line wrongly accepted ends the test here, as there would be no error text to compare.
        ASSERT_FALSE(Parse(line.arguments, options, error)) << shown;
        EXPECT_NE(error.find(line.error), std::string::npos) << shown << "-> " << error;
        // The parser's message has no line end of its own; whoever prints it adds that.
        EXPECT_EQ(error.find('\n'), std::string::npos) << shown;
    }
}

TEST(CommandLineTest, UsageNamesTheProgramAsItIsStarted) {
    const std::string usage = CommandLineUsage("torva-cli");
    // rfind with a start of 0 can match at position 0 only, so this asks whether the text begins
    // so without searching the rest.
    EXPECT_EQ(usage.rfind("Usage: torva-cli list [--seconds N]", 0), 0u) << usage;
    // Seven spaces, the width of "Usage: ", set the second command below the first.
    EXPECT_NE(usage.find("\n       torva-cli provision --mac MAC"), std::string::npos) << usage;
    // "torva-cli " does not contain "torva " because a dash follows the name there. A match would
    // therefore be a name written into the text and not taken from the argument.
    EXPECT_EQ(usage.find("torva "), std::string::npos) << usage;
    EXPECT_NE(usage.find("Exit status: 0 all done"), std::string::npos);
}

// The columns a terminal gives `line` of UTF-8: two for each wide character (the CJK ideographs,
// kana, full-width forms and the like), one for any other.
std::size_t Columns(const std::string& line) {
    // Decodes one character at a time and adds its width. The text "使い方: x" has three wide
    // characters and three narrow ones: 3 x 2 + 3 = 9 columns, although it is 12 bytes long.
    std::size_t columns = 0;
    // The step is missing from the loop's head because a character is 1 to 4 bytes long; the body
    // adds its length.
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        char32_t c = lead;
        std::size_t length = 1;
        // The first byte tells the length. The tests go from the highest limit down, as a byte of
        // 0xF0 or more would pass the lower ones too. The mask keeps the bits that belong to the
        // character: 0xE4 & 0x0F is 4.
        if (lead >= 0xF0) {
            c = lead & 0x07u, length = 4;
        } else if (lead >= 0xE0) {
            c = lead & 0x0Fu, length = 3;
        } else if (lead >= 0xC0) {
            c = lead & 0x1Fu, length = 2;
        }
        // Each further byte adds six bits. For 使, the bytes E4 BD BF give 4, then 0x13D, then
        // 0x4F7F. The second condition keeps a character cut off at the end of the line from being
        // read past it.
        for (std::size_t k = 1; k < length && i + k < line.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3Fu);
        i += length;
        // 0x4F7F lies between 0x3041 and 0xA4CF, so 使 is wide. ASCII is below the first range and
        // counts as one column.
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                          (c >= 0x3041 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                          (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                          (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
                          (c >= 0x20000 && c <= 0x3FFFD);
        columns += wide ? 2 : 1;
    }
    return columns;
}

// Runs each of its tests once per language. The language is set on the fake platform before the
// body, so the texts have to be asked for inside the tests.
class CommandLineTextTest : public ::testing::TestWithParam<Language> {
  protected:
    void SetUp() override {
        // The reset has to come first, or it would undo the language set after it.
        ResetFake();
        Fake().language = GetParam();
    }
    void TearDown() override { ResetFake(); }
};

// --help fits a terminal of 80 columns, in both languages and under either program's name, and
// names -h; the command's name stands in every usage line.
TEST_P(CommandLineTextTest, HelpFitsEightyColumns) {
    for (const char* command : {"torva", "torva-cli"}) {
        SCOPED_TRACE(command);
        const std::string usage = CommandLineUsage(command);
        ASSERT_FALSE(usage.empty());
        EXPECT_EQ(usage.back(), '\n');
        std::size_t lines = 0;
        // Each turn takes the text up to the next line end and goes on one past it, so the walk is
        // over after the final line end, checked above.
        for (std::size_t at = 0, end; at < usage.size(); at = end + 1) {
            end = usage.find('\n', at);
            const std::string line = usage.substr(at, end - at);
            // Measured in columns and not in bytes: 40 wide characters fill the 80 columns but
            // take 120 bytes or more.
            EXPECT_LE(Columns(line), 80u) << "[" << line << "]";
            // Columns counts a tab as one, while a terminal moves on to its next stop, so a tab
            // would make the measure wrong.
            EXPECT_EQ(line.find('\t'), std::string::npos) << "[" << line << "]";
            ++lines;
        }
        // Guards the checks in the loop, which would pass without effect on a text of a line or
        // two.
        EXPECT_GT(lines, 30u);
        EXPECT_NE(usage.find(std::string(command) + " list [--seconds N]"), std::string::npos);
        EXPECT_NE(usage.find(std::string(command) + " provision --plan FILE.csv"),
                  std::string::npos);
        EXPECT_NE(usage.find("  -h, --help  "), std::string::npos);
        EXPECT_NE(usage.find("--password-stdin"), std::string::npos);
    }
    // The columns are those of the Japanese text: the measure counts a wide character twice.
    EXPECT_EQ(Columns("使い方: x"), 9u);
}

// The command line's own lines follow the language; the reason words stay English for scripts.
TEST_P(CommandLineTextTest, RefusalsInTheLanguage) {
    const bool japanese = GetParam() == Language::Japanese;
    CliOptions options;
    std::string error;
    // The error is compared in full here, in contrast to the table of refusals, since the
    // translation itself is under test.
    ASSERT_FALSE(Parse({"provision", "--mac", "02-F1-AA-00-00-01"}, options, error));
    EXPECT_EQ(error, japanese ? "--mac には --address も必要です" : "--mac needs --address");
    // Uses the same options and error again: the new message must replace the earlier one, not
    // follow it.
    ASSERT_FALSE(Parse({"list", "--bogus"}, options, error));
    EXPECT_EQ(error, japanese ? "'--bogus' は list のオプションではありません"
                              : "unrecognized option '--bogus' for list");
    const std::string usage = CommandLineUsage("torva");
    EXPECT_EQ(usage.rfind(japanese ? "使い方: torva list" : "Usage: torva list", 0), 0u);
}

// A camera left by Ctrl+C: a plan's run speaks of its batch, a run of one camera does not.
TEST_P(CommandLineTextTest, StopTextOfOneCameraAndOfAPlan) {
    const bool japanese = GetParam() == Language::Japanese;
    // 1 and 2 stand on either side of the change of wording; 1000 shows that it stays the same for
    // a large plan.
    const struct {
        std::size_t cameras;
        std::string detail;
    } cases[] = {
        {1, japanese ? "未設定: 設定を中止しました。" : "Not set up: the setup was stopped."},
        {2, japanese ? "未設定: 途中で中止しました。" : "Not set up: the batch was stopped."},
        {1000, japanese ? "未設定: 途中で中止しました。" : "Not set up: the batch was stopped."},
    };
    for (const auto& c : cases) EXPECT_EQ(StoppedDetail(c.cameras), c.detail) << c.cameras;
    // Says something in the English run alone, as the Japanese text holds no such word anyway.
    EXPECT_EQ(StoppedDetail(1).find("batch"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Languages, CommandLineTextTest,
                         ::testing::Values(Language::English, Language::Japanese),
                         [](const auto& info) {
                             // Becomes the end of the test's name, where GoogleTest takes letters,
                             // digits and underscores and wants each name once.
                             return info.param == Language::Japanese ? "Japanese" : "English";
                         });

// The printf conversions of a text, in order ("%s %d" gives "sd"; "%%" none).
std::string Conversions(const char* text) {
    std::string kinds;
    for (const char* p = text; *p; ++p) {
        // Ordinary characters are passed over; a '%' starts a conversion.
        if (*p != '%') continue;
        // Skips the flags, width, precision and length that may follow, so "%-3u" leads to 'u'.
        // The loop asks for *p first because strchr also finds the NUL that ends its list, and
        // would run past the end of the text.
        ++p;
        while (*p && std::strchr("0123456789.-+ #lzh", *p)) ++p;
        // A second '%' stands for a plain percent sign and takes no value, so it is not recorded.
        if (*p != '%') kinds += *p;
        // For a text that ends in '%', the NUL has just been recorded as its kind; the caller's
        // check of allowed letters then fails on it. Leaving here keeps the loop's ++p from
        // stepping past the end.
        if (!*p) break;
    }
    return kinds;
}

// The command line fills its texts with printf: both languages of an id take the same values in
// the same order, and a text without values has no stray '%'.
TEST(CommandLineTextsTest, BothLanguagesTakeTheSameValues) {
    int checked = 0;
    for (int i = 0; i < StringTableSize(); ++i) {
        const int id = StringTableId(i);
        // Only the texts in this range of ids are filled by printf here; the others are not held
        // to the rule.
        if (id < 6000 || id > 6199) continue;
        const char* english = StringTableText(id, Language::English);
        const char* japanese = StringTableText(id, Language::Japanese);
        // printf takes its values by position. Were one language to have "%s %d" and the other "%d
        // %s", a number would be used as a pointer.
        EXPECT_EQ(Conversions(english), Conversions(japanese)) << "string " << id;
        // Limits the kinds to s, d, c and u. A '%' before an ordinary word shows up as some other
        // letter and fails.
        EXPECT_EQ(Conversions(english).find_first_not_of("sdcu"), std::string::npos)
            << "string " << id;
        ++checked;
    }
    // Makes sure that the loop met the texts: with the ids moved elsewhere it would check nothing
    // and still pass.
    EXPECT_GT(checked, 60);
    EXPECT_EQ(Conversions("%s: %d%% of %-3u"), "sdu");
}

TEST(CommandLineTest, ExitCodeOfAProvisioning) {
    // The fields are MAC, old address, new address, reason, detail and how the camera answered. An
    // empty reason means that it was set up; notHeard and inUse below have one and count as
    // failures.
    const CameraResult done{"02-F1-AA-00-00-01", "0.0.0.0", "10.0.0.5", "", "", "arp"};
    const CameraResult byPort{"02-F1-AA-00-00-04", "0.0.0.0", "10.0.0.6", "", "", "tcp80"};
    const CameraResult silent{"02-F1-AA-00-00-05", "0.0.0.0", "10.0.0.7", "", "", "silent"};
    const CameraResult notAsked{"02-F1-AA-00-00-06", "0.0.0.0", "10.0.0.8", "", "", "not-asked"};
    const CameraResult notHeard{"02-F1-AA-00-00-02", "", "", "not-heard", "not heard", ""};
    const CameraResult inUse{"02-F1-AA-00-00-03", "0.0.0.0", "", "in-use", "in use", ""};
    // A failure beats success, and an address in use beats the other failures wherever it stands
    // in the list: {notHeard, done, inUse} gives kExitInUse. With requireAnswer, "silent" and
    // "not-asked" count as failures too, while "arp" and "tcp80" are answers. An address in use
    // still comes first then.
    const struct {
        std::vector<CameraResult> results;
        bool requireAnswer;
        int exitCode;
    } cases[] = {
        {{done}, false, kExitDone},
        {{done, done}, false, kExitDone},
        {{done, notHeard}, false, kExitSomeFailed},
        {{notHeard, done, inUse}, false, kExitInUse},
        {{inUse}, false, kExitInUse},
        // Set up but not answering at the new address: a warning, unless an answer is required.
        {{done, silent, notAsked}, false, kExitDone},
        {{done, byPort}, true, kExitDone},
        {{done, silent}, true, kExitSomeFailed},
        {{notAsked}, true, kExitSomeFailed},
        {{silent, inUse}, true, kExitInUse},
    };
    // The message names the last camera of the row, which is enough to find it, as no row is
    // empty.
    for (const auto& c : cases)
        EXPECT_EQ(ProvisionExitCode(c.results, c.requireAnswer), c.exitCode)
            << c.results.back().mac << (c.requireAnswer ? " --require-answer" : "");
}

TEST(ResultLinesTest, EachFormatOfOneCamera) {
    const CameraResult done{"02-F1-AA-00-00-01", "192.168.0.20", "192.168.0.10", "", "", "echo"};
    // The detail has a comma, double quotes and a tab, so that each format has to show how it
    // protects them.
    const CameraResult refused{"02-F1-AA-00-00-02",
                               "0.0.0.0",
                               "",
                               "wrong-credentials",
                               "The user name or password, \"quoted\", is\tincorrect.",
                               ""};
    // A camera that was set up has four fields, the third being its new address. A failed one has
    // three, with the reason in that place, so a script has to look at the third field to tell
    // them apart.
    EXPECT_EQ(TabLine(done), "02-F1-AA-00-00-01\t192.168.0.20\t192.168.0.10\techo\n");
    EXPECT_EQ(TabLine(refused), "02-F1-AA-00-00-02\t0.0.0.0\twrong-credentials\n");
    // The JSON object has the same six keys for success and failure, with empty texts where there
    // is no value. "done" fills the result when the reason is empty.
    EXPECT_EQ(JsonLine(done),
              "{\"mac\":\"02-F1-AA-00-00-01\",\"old\":\"192.168.0.20\",\"new\":\"192.168.0.10\","
              "\"result\":\"done\",\"detail\":\"\",\"answers\":\"echo\"}\n");
    EXPECT_EQ(JsonLine(refused),
              "{\"mac\":\"02-F1-AA-00-00-02\",\"old\":\"0.0.0.0\",\"new\":\"\","
              "\"result\":\"wrong-credentials\",\"detail\":\"The user name or password, "
              "\\\"quoted\\\", is\\u0009incorrect.\",\"answers\":\"\"}\n");
    // Seven columns in either case, and CR LF at the end. Success leaves reason and detail empty;
    // failure leaves the new address and the answer empty.
    EXPECT_EQ(CsvLine(done), "02-F1-AA-00-00-01,192.168.0.20,192.168.0.10,set-up,,,echo\r\n");
    // The detail is put in quotes because of its comma, and the quotes inside it are doubled. The
    // tab stays as it is, as it does not separate fields here.
    EXPECT_EQ(CsvLine(refused),
              "02-F1-AA-00-00-02,0.0.0.0,,failed,wrong-credentials,\"The user name or password, "
              "\"\"quoted\"\", is\tincorrect.\",\r\n");
    // HeardLine is the line of a camera that was only heard, with one address and no result. The
    // overloads share their names with those above, so the type decides which format is used.
    EXPECT_EQ(TabLine(HeardLine{"02-F1-AA-00-00-01", "0.0.0.0"}), "02-F1-AA-00-00-01\t0.0.0.0\n");
    EXPECT_EQ(JsonLine(HeardLine{"02-F1-AA-00-00-01", "0.0.0.0"}),
              "{\"mac\":\"02-F1-AA-00-00-01\",\"address\":\"0.0.0.0\"}\n");
}

}  // namespace
