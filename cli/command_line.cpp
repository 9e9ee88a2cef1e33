/*
 * Turns the argument line into CliOptions, or into one error text. A table says which options
 * exist, which take a value and which mode allows them; ParseCommandLine walks the arguments by it
 * and then checks what only the whole line can show, such as options that exclude each other. A
 * single camera goes through the plan's own reader, so both ways in give texts of the same form.
 * CommandLineUsage puts the help together from the string table.
 */
#include "cli/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "cli/cli_text.h"
#include "cli/site_plan.h"
#include "platform/system.h"
#include "protocol/bootp_message.h"
#include "res/resource.h"
#include "setup/camera_address.h"
#include "setup/settings_file.h"

namespace {

// One day: 24 * 60 * 60.
constexpr unsigned kMostSeconds = 86400;

// One option of a mode: its name, and whether a value follows it.
struct OptionSpec {
    // Written with its dashes, as FindOption compares it with the argument up to any "=".
    const char* name;
    bool takesValue;
    bool list;       // allowed after `list`
    bool provision;  // allowed after `provision`
};

// A row only makes an option accepted. Its effect comes from the comparison with its name in
// ParseCommandLine; a row without one would be taken and do nothing.
constexpr OptionSpec kOptions[] = {
    {"--seconds", true, true, false},
    {"--json", false, true, true},
    {"--quiet", false, true, true},
    {"--log", true, true, true},
    {"--settings", true, false, true},
    {"--mac", true, false, true},
    {"--address", true, false, true},
    {"--plan", true, false, true},
    {"--first", true, false, true},
    {"--report", true, false, true},
    {"--user", true, false, true},
    {"--password-file", true, false, true},
    {"--password-stdin", false, false, true},
    {"--unchecked", true, false, true},
    {"--parallel", true, false, true},
    {"--require-answer", false, false, true},
    {"--help", false, true, true},
    {"--version", false, true, true},
};

// The most cameras set up side by side, as the window's batch serves them.
constexpr unsigned kMostParallel = 64;

// Leaves `count` alone on failure. "64" is taken; "65" fails the range, "0" too, and "064" is too
// long.
bool ReadParallel(const std::string& text, unsigned& count) {
    // Two digits at most cannot overflow strtoul. The digit test that follows keeps out the signs
    // and leading spaces that strtoul would accept.
    if (text.empty() || text.size() > 2) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < 1 || value > kMostParallel) return false;
    count = static_cast<unsigned>(value);
    return true;
}

// Only the full name matches: "--sec" is not found. The pointer leads into the constant table and
// stays valid.
const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& spec : kOptions)
        if (name == spec.name) return &spec;
    return nullptr;
}

// Six digits fit an unsigned long, so the range test sees the true value: "86400" passes, "86401"
// does not. Base 10 keeps a leading zero from meaning octal, so "010" is ten.
bool ReadSeconds(const std::string& text, unsigned& seconds) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < 1 || value > kMostSeconds) return false;
    seconds = static_cast<unsigned>(value);
    return true;
}

// The first address of a plan: a camera's address (setup/camera_address.h), as the batch's
// walk takes it.
bool CheckFirstAddress(const std::string& text, std::string& error) {
    // Every fault without a case of its own gets the network message, so a new AddressFault value
    // would land there too.
    switch (CameraAddressFault(text.c_str(), {})) {
        case AddressFault::None:
            return true;
        case AddressFault::NotAnAddress:
        case AddressFault::PartTooLarge:
            error = CliText(IDS_CLI_FIRST_NOT_IPV4, QuotedText(text).c_str());
            return false;
        case AddressFault::Loopback:
            error = CliText(IDS_CLI_FIRST_LOOPBACK, QuotedText(text).c_str());
            return false;
        case AddressFault::Multicast:
            error = CliText(IDS_CLI_FIRST_MULTICAST, QuotedText(text).c_str());
            return false;
        default:
            error = CliText(IDS_CLI_FIRST_NETWORK, QuotedText(text).c_str());
            return false;
    }
}

}  // namespace

bool IsCommandLineMode(int argc, const char* const* argv) {
    return argc > 1 &&
           (std::strcmp(argv[1], "list") == 0 || std::strcmp(argv[1], "provision") == 0);
}

// Needs argv[1] to be a mode: whatever is not "list" is read as "provision". The options are reset
// first; after false they may be half filled and are not to be used.
bool ParseCommandLine(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    options = CliOptions{};
    const bool list = std::strcmp(argv[1], "list") == 0;
    const char* mode = list ? "list" : "provision";
    // --help and --version answer instead of a run, whatever else the line lacks: the first
    // of them given.
    CliMode answer = CliMode::Window;
    std::string unchecked;
    for (int i = 2; i < argc; ++i) {
        // -h is --help, as most programs have it.
        std::string_view argument = std::strcmp(argv[i], "-h") == 0 ? "--help" : argv[i];
        std::string value;
        bool valueAttached = false;
        // Splits "--name=value" at the first "=", so "--user=a=b" gives the value "a=b". An
        // argument with a single dash is not split.
        const std::size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string_view::npos) {
            value = std::string(argument.substr(equals + 1));
            argument = argument.substr(0, equals);
            valueAttached = true;
        }
        // An option of the other mode is treated like an unknown one: "list --mac" is refused with
        // the mode named in the message.
        const OptionSpec* spec = FindOption(argument);
        if (spec == nullptr || !(list ? spec->list : spec->provision)) {
            error = argument.rfind("-", 0) == 0
                        ? CliText(IDS_CLI_UNRECOGNIZED_OPTION, QuotedText(argument).c_str(), mode)
                        : CliText(IDS_CLI_UNEXPECTED_ARGUMENT, QuotedText(argument).c_str());
            return false;
        }
        if (spec->takesValue && !valueAttached) {
            if (i + 1 >= argc) {
                error = CliText(IDS_CLI_NEEDS_VALUE, spec->name);
                return false;
            }
            // The next argument is taken whatever it looks like, even with dashes in front, and is
            // skipped by the loop.
            value = argv[++i];
        } else if (!spec->takesValue && valueAttached) {
            error = CliText(IDS_CLI_TAKES_NO_VALUE, spec->name);
            return false;
        }
        // An option given twice keeps its last value: "--seconds 5 --seconds 9" leaves 9. Only
        // --help and --version go by the first.
        const std::string_view name = spec->name;
        if (name == "--help" && answer == CliMode::Window) answer = CliMode::Help;
        if (name == "--version" && answer == CliMode::Window) answer = CliMode::Version;
        if (name == "--json") options.json = true;
        if (name == "--quiet") options.quiet = true;
        if (name == "--password-stdin") options.passwordFromStdin = true;
        if (name == "--require-answer") options.requireAnswer = true;
        // An empty "--seconds=" already fails here, with the message for a bad number and not the
        // one for a missing value.
        if (name == "--seconds" && !ReadSeconds(value, options.seconds)) {
            error = CliText(IDS_CLI_BAD_SECONDS, QuotedText(value).c_str());
            return false;
        }
        if (name == "--parallel" && !ReadParallel(value, options.parallel)) {
            error = CliText(IDS_CLI_BAD_PARALLEL, QuotedText(value).c_str());
            return false;
        }
        if (name == "--log") options.logPath = value;
        if (name == "--settings") options.settingsPath = value;
        if (name == "--mac") options.mac = value;
        if (name == "--address") options.address = value;
        if (name == "--plan") options.planPath = value;
        if (name == "--first") options.firstAddress = value;
        if (name == "--report") options.reportPath = value;
        if (name == "--password-file") options.passwordFile = value;
        if (name == "--unchecked") unchecked = value;
        if (name == "--user") {
            options.userGiven = true;
            options.userName = value;
        }
        // From here on an empty text means "not given", so an empty value must not get through:
        // "--plan=" would otherwise look like no plan at all.
        if (spec->takesValue && value.empty()) {
            error = CliText(IDS_CLI_NEEDS_VALUE, spec->name);
            return false;
        }
    }
    // Comes after the whole loop, so "list --help --bogus" is still refused, while "provision
    // --help" needs no camera.
    if (answer != CliMode::Window) {
        options.mode = answer;
        return true;
    }
    options.mode = list ? CliMode::List : CliMode::Provision;
    // The packet log and the settings file are kept by a path of at most kPathSize - 1
    // characters; a longer one would leave them silently nowhere.
    for (const auto& [name, path] :
         {std::pair{"--log", &options.logPath}, std::pair{"--settings", &options.settingsPath}})
        if (path->size() >= kPathSize) {
            error = CliText(IDS_CLI_PATH_TOO_LONG, name, static_cast<int>(kPathSize - 1));
            return false;
        }
    // The checks below concern options that the table allows for `provision` alone.
    if (list) return true;

    if (!unchecked.empty()) {
        if (unchecked != "yes" && unchecked != "no") {
            error = CliText(IDS_CLI_UNCHECKED_YES_NO);
            return false;
        }
        options.uncheckedYes = unchecked == "yes";
    }
    const bool one = !options.mac.empty() || !options.address.empty();
    const bool plan = !options.planPath.empty();
    // Equal means neither or both: with neither, both are false; with both, both are true. The
    // message is chosen by `plan`.
    if (one == plan) {
        error = CliText(plan ? IDS_CLI_ONE_OR_PLAN_NOT_BOTH : IDS_CLI_ONE_OR_PLAN);
        return false;
    }
    if (one) {
        if (options.mac.empty() || options.address.empty()) {
            error = CliText(options.mac.empty() ? IDS_CLI_ADDRESS_NEEDS_MAC
                                                : IDS_CLI_MAC_NEEDS_ADDRESS);
            return false;
        }
        if (!options.firstAddress.empty()) {
            error = CliText(IDS_CLI_FIRST_WITH_PLAN);
            return false;
        }
        // One camera is read as a plan's line: the same rules, the same words.
        PlanEntry single{};
        error = ReadPlanCamera(options.mac, options.address, single);
        if (!error.empty()) return false;
        // The reader's form replaces what was typed, and ReadCameras later copies it into the
        // run's only entry.
        options.mac = single.mac;
        options.address = single.address;
    }
    if (!options.firstAddress.empty() && !CheckFirstAddress(options.firstAddress, error))
        return false;
    // Two sources are refused, none is fine: ReadCredentials then asks at the terminal.
    if (!options.passwordFile.empty() && options.passwordFromStdin) {
        error = CliText(IDS_CLI_PASSWORD_SOURCE_BOTH);
        return false;
    }
    return true;
}

std::string CommandLineUsage(const char* command) {
    // The name the program is started by, in the usage lines.
    std::string usage = CliText(IDS_CLI_USAGE);
    // The search goes on behind the inserted name. With `command` "torva" the replacement equals
    // what was found, and searching from the same place again would never end. The 6 is the length
    // of "torva " with its space.
    for (std::size_t at = 0; (at = usage.find("torva ", at)) != std::string::npos;
         at += std::strlen(command) + 1)
        usage.replace(at, 6, std::string(command) + " ");
    // Added after the renaming, so a "torva " in these parts stays as the string table has it.
    for (int part : {IDS_CLI_HELP_MODES, IDS_CLI_HELP_PLAN, IDS_CLI_HELP_CREDENTIALS,
                     IDS_CLI_HELP_OPTIONS, IDS_CLI_HELP_EXIT})
        usage += CliText(part);
    return usage;
}
