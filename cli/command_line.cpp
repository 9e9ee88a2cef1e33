#include "cli/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/site_plan.h"
#include "protocol/bootp_message.h"
#include "setup/camera_address.h"
#include "setup/settings_file.h"

namespace {

constexpr unsigned kMostSeconds = 86400;

// One option of a mode: its name, and whether a value follows it.
struct OptionSpec {
    const char* name;
    bool takesValue;
    bool list;       // allowed after `list`
    bool provision;  // allowed after `provision`
};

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
    {"--help", false, true, true},
    {"--version", false, true, true},
};

const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& spec : kOptions)
        if (name == spec.name) return &spec;
    return nullptr;
}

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
    switch (CameraAddressFault(text.c_str(), {})) {
        case AddressFault::None:
            return true;
        case AddressFault::NotAnAddress:
        case AddressFault::PartTooLarge:
            error = "--first: " + QuotedText(text) + " is not an IPv4 address";
            return false;
        case AddressFault::Loopback:
            error = "--first: " + text + " is a loopback address";
            return false;
        case AddressFault::Multicast:
            error = "--first: " + text + " is a multicast or reserved address";
            return false;
        default:
            error = "--first: " + text + " is a network or broadcast address";
            return false;
    }
}

}  // namespace

bool IsCommandLineMode(int argc, const char* const* argv) {
    return argc > 1 &&
           (std::strcmp(argv[1], "list") == 0 || std::strcmp(argv[1], "provision") == 0);
}

bool ParseCommandLine(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    options = CliOptions{};
    const bool list = std::strcmp(argv[1], "list") == 0;
    const char* mode = list ? "list" : "provision";
    // --help and --version answer instead of a run, whatever else the line lacks: the first
    // of them given.
    CliMode answer = CliMode::Window;
    std::string unchecked;
    for (int i = 2; i < argc; ++i) {
        std::string_view argument = argv[i];
        std::string value;
        bool valueAttached = false;
        const std::size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string_view::npos) {
            value = std::string(argument.substr(equals + 1));
            argument = argument.substr(0, equals);
            valueAttached = true;
        }
        const OptionSpec* spec = FindOption(argument);
        if (spec == nullptr || !(list ? spec->list : spec->provision)) {
            error = argument.rfind("-", 0) == 0
                        ? "unrecognized option " + QuotedText(argument) + " for " + mode
                        : "unexpected argument " + QuotedText(argument);
            return false;
        }
        if (spec->takesValue && !valueAttached) {
            if (i + 1 >= argc) {
                error = "option '" + std::string(argument) + "' needs a value";
                return false;
            }
            value = argv[++i];
        } else if (!spec->takesValue && valueAttached) {
            error = "option '" + std::string(argument) + "' takes no value";
            return false;
        }
        const std::string_view name = spec->name;
        if (name == "--help" && answer == CliMode::Window) answer = CliMode::Help;
        if (name == "--version" && answer == CliMode::Window) answer = CliMode::Version;
        if (name == "--json") options.json = true;
        if (name == "--quiet") options.quiet = true;
        if (name == "--password-stdin") options.passwordFromStdin = true;
        if (name == "--seconds" && !ReadSeconds(value, options.seconds)) {
            error =
                "--seconds: " + QuotedText(value) + " is not a number of seconds from 1 to 86400";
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
        if (spec->takesValue && value.empty()) {
            error = "option '" + std::string(name) + "' needs a value";
            return false;
        }
    }
    if (answer != CliMode::Window) {
        options.mode = answer;
        return true;
    }
    options.mode = list ? CliMode::List : CliMode::Provision;
    if (list) return true;

    if (!unchecked.empty()) {
        if (unchecked != "yes" && unchecked != "no") {
            error = "--unchecked: give yes or no";
            return false;
        }
        options.uncheckedYes = unchecked == "yes";
    }
    const bool one = !options.mac.empty() || !options.address.empty();
    const bool plan = !options.planPath.empty();
    if (one == plan) {
        error = plan ? "give --mac and --address, or --plan, not both"
                     : "give --mac and --address, or --plan";
        return false;
    }
    if (one) {
        if (options.mac.empty() || options.address.empty()) {
            error = options.mac.empty() ? "--address needs --mac" : "--mac needs --address";
            return false;
        }
        if (!options.firstAddress.empty()) {
            error = "--first goes with --plan";
            return false;
        }
        // One camera is a plan of one line: the same rules, the same words.
        SitePlan single;
        PlanFault fault;
        if (!ParseSitePlan(options.mac + "," + options.address, false, single, fault)) {
            error = fault.message;
            return false;
        }
        options.mac = single.entries[0].mac;
        options.address = single.entries[0].address;
    }
    if (!options.firstAddress.empty() && !CheckFirstAddress(options.firstAddress, error))
        return false;
    if (!options.passwordFile.empty() && options.passwordFromStdin) {
        error = "give --password-file or --password-stdin, not both";
        return false;
    }
    return true;
}

std::string CommandLineUsage(const char* command) {
    std::string usage =
        "Usage: torva list [--seconds N] [--json] [--log FILE] [--quiet]\n"
        "       torva provision --mac MAC --address A [CREDENTIALS] [OPTIONS]\n"
        "       torva provision --plan FILE.csv [--first A] [--report FILE] [CREDENTIALS]\n"
        "                       [OPTIONS]\n"
        "\n"
        "  list              print each camera heard on UDP port 67 once: MAC and current\n"
        "                    address, tab-separated (for N seconds, 30 by default, or until\n"
        "                    Ctrl+C)\n"
        "  provision         give one camera, or every camera of a plan, its new address\n"
        "\n"
        "A plan holds one camera per line, MAC,address (a header line and # comments\n"
        "allowed); with --first A it names the cameras alone, and they get the addresses from "
        "A\n"
        "upwards, skipping those in use.\n"
        "\n"
        "Credentials (the password is never an argument):\n"
        "  --user NAME            the camera's user name (asked on a terminal when not given)\n"
        "  --password-file FILE   the first line of FILE, which only its owner may read\n"
        "  --password-stdin       the first line of standard input\n"
        "                         (neither: asked without echo on a terminal)\n"
        "Options:\n"
        "  --unchecked=yes|no     use an address whose use could not be checked (default no)\n"
        "  --report FILE          the results also as CSV\n"
        "  --settings FILE        the settings file (subnet mask and router) to use\n"
        "  --log FILE             the packet log to write instead of TORVA.LOG\n"
        "  --json                 one JSON object per line instead of tab-separated fields\n"
        "  --quiet                no progress on standard error, only errors\n"
        "\n"
        "Exit status: 0 all done, 1 some cameras failed, 2 bad usage or plan, 3 port 67\n"
        "could not be had, 4 an address was in use, 130 stopped at once by a second Ctrl+C.\n";
    // The name the program is started by, in the usage lines.
    for (std::size_t at = 0; (at = usage.find("torva ", at)) != std::string::npos;
         at += std::strlen(command) + 1)
        usage.replace(at, 6, std::string(command) + " ");
    return usage;
}
