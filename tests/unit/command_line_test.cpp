#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/result_lines.h"

namespace {

// Parses `torva ARGS...`.
bool Parse(std::initializer_list<const char*> arguments, CliOptions& options, std::string& error) {
    std::vector<const char*> argv = {"torva"};
    argv.insert(argv.end(), arguments);
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(CommandLineTest, ModesAreTheFirstArgumentOnly) {
    const std::vector<std::vector<const char*>> modes = {{"torva", "list"},
                                                         {"torva", "provision", "--help"}};
    for (const auto& argv : modes)
        EXPECT_TRUE(IsCommandLineMode(static_cast<int>(argv.size()), argv.data())) << argv[1];
    const std::vector<std::vector<const char*>> windows = {
        {"torva"}, {"torva", "--help"}, {"torva", "--version", "list"}, {"torva", "List"}};
    for (const auto& argv : windows)
        EXPECT_FALSE(IsCommandLineMode(static_cast<int>(argv.size()), argv.data())) << argv.size();
}

struct GoodLine {
    const char* name;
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
             return o.mac == "02-F1-AA-00-00-01" && o.address == "192.168.0.10" && o.userGiven &&
                    o.userName == "admin" && o.passwordFromStdin && !o.uncheckedYes;
         }},
        {"PlanWithFirstReportAndUnchecked",
         {"provision", "--plan", "site.csv", "--first", "10.0.0.5", "--report", "out.csv",
          "--unchecked=yes", "--password-file", "pw", "--settings", "s.ini"},
         CliMode::Provision,
         [](const CliOptions& o) {
             return o.planPath == "site.csv" && o.firstAddress == "10.0.0.5" &&
                    o.reportPath == "out.csv" && o.uncheckedYes && o.passwordFile == "pw" &&
                    o.settingsPath == "s.ini" && !o.userGiven;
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
    };
    for (const GoodLine& line : lines) {
        CliOptions options;
        std::string error;
        ASSERT_TRUE(Parse(line.arguments, options, error)) << line.name << ": " << error;
        EXPECT_EQ(options.mode, line.mode) << line.name;
        EXPECT_TRUE(line.holds(options)) << line.name;
    }
}

struct BadLine {
    std::initializer_list<const char*> arguments;
    const char* error;  // a distinctive part of the one line told
};

TEST(CommandLineTest, RefusedLinesSayWhy) {
    const BadLine lines[] = {
        {{"list", "--bogus"}, "unrecognized option '--bogus' for list"},
        {{"list", "--mac", "02-F1-AA-00-00-01"}, "unrecognized option '--mac' for list"},
        {{"list", "extra"}, "unexpected argument 'extra'"},
        {{"list", "--seconds"}, "option '--seconds' needs a value"},
        {{"list", "--seconds", "0"}, "from 1 to 86400"},
        {{"list", "--seconds", "86401"}, "from 1 to 86400"},
        {{"list", "--seconds=5s"}, "from 1 to 86400"},
        {{"list", "--json=1"}, "option '--json' takes no value"},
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
        // What is shown back cannot write to the terminal.
        {{"list", "--\x1b[2Jx"}, "'--?[2Jx'"},
    };
    for (const BadLine& line : lines) {
        CliOptions options;
        std::string error;
        std::string shown;
        for (const char* a : line.arguments) shown += std::string(a) + " ";
        ASSERT_FALSE(Parse(line.arguments, options, error)) << shown;
        EXPECT_NE(error.find(line.error), std::string::npos) << shown << "-> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << shown;
    }
}

TEST(CommandLineTest, UsageNamesTheProgramAsItIsStarted) {
    const std::string usage = CommandLineUsage("torva-cli");
    EXPECT_EQ(usage.rfind("Usage: torva-cli list [--seconds N]", 0), 0u) << usage;
    EXPECT_NE(usage.find("\n       torva-cli provision --mac MAC"), std::string::npos) << usage;
    EXPECT_EQ(usage.find("torva "), std::string::npos) << usage;
    EXPECT_NE(usage.find("Exit status: 0 all done"), std::string::npos);
}

TEST(CommandLineTest, ExitCodeOfAProvisioning) {
    const CameraResult done{"02-F1-AA-00-00-01", "0.0.0.0", "10.0.0.5", "", ""};
    const CameraResult notHeard{"02-F1-AA-00-00-02", "", "", "not-heard", "not heard"};
    const CameraResult inUse{"02-F1-AA-00-00-03", "0.0.0.0", "", "in-use", "in use"};
    const struct {
        std::vector<CameraResult> results;
        int exitCode;
    } cases[] = {
        {{done}, kExitDone},
        {{done, done}, kExitDone},
        {{done, notHeard}, kExitSomeFailed},
        {{notHeard, done, inUse}, kExitInUse},
        {{inUse}, kExitInUse},
    };
    for (const auto& c : cases) EXPECT_EQ(ProvisionExitCode(c.results), c.exitCode);
}

TEST(ResultLinesTest, EachFormatOfOneCamera) {
    const CameraResult done{"02-F1-AA-00-00-01", "192.168.0.20", "192.168.0.10", "", ""};
    const CameraResult refused{"02-F1-AA-00-00-02", "0.0.0.0", "", "wrong-credentials",
                               "The user name or password, \"quoted\", is\tincorrect."};
    EXPECT_EQ(TabLine(done), "02-F1-AA-00-00-01\t192.168.0.20\t192.168.0.10\n");
    EXPECT_EQ(TabLine(refused), "02-F1-AA-00-00-02\t0.0.0.0\twrong-credentials\n");
    EXPECT_EQ(JsonLine(done),
              "{\"mac\":\"02-F1-AA-00-00-01\",\"old\":\"192.168.0.20\",\"new\":\"192.168.0.10\","
              "\"result\":\"done\",\"detail\":\"\"}\n");
    EXPECT_EQ(JsonLine(refused),
              "{\"mac\":\"02-F1-AA-00-00-02\",\"old\":\"0.0.0.0\",\"new\":\"\","
              "\"result\":\"wrong-credentials\",\"detail\":\"The user name or password, "
              "\\\"quoted\\\", is\\u0009incorrect.\"}\n");
    EXPECT_EQ(CsvLine(done), "02-F1-AA-00-00-01,192.168.0.20,192.168.0.10,set-up,,\r\n");
    EXPECT_EQ(CsvLine(refused),
              "02-F1-AA-00-00-02,0.0.0.0,,failed,wrong-credentials,\"The user name or password, "
              "\"\"quoted\"\", is\tincorrect.\"\r\n");
    EXPECT_EQ(TabLine(HeardLine{"02-F1-AA-00-00-01", "0.0.0.0"}), "02-F1-AA-00-00-01\t0.0.0.0\n");
    EXPECT_EQ(JsonLine(HeardLine{"02-F1-AA-00-00-01", "0.0.0.0"}),
              "{\"mac\":\"02-F1-AA-00-00-01\",\"address\":\"0.0.0.0\"}\n");
}

}  // namespace
