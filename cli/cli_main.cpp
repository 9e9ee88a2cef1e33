#include "cli/cli_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/ui_text.h"
#include "cli/command_line.h"
#include "cli/console_run.h"
#include "cli/console_system.h"
#include "cli/site_plan.h"
#include "platform/net.h"
#include "platform/system.h"
#include "protocol/device_tag.h"
#include "protocol/wipe.h"
#include "res/resource.h"
#include "setup/setup_form.h"
#include "torva_version.h"

namespace {

// The setup form's fields hold at most 78 characters.
constexpr std::size_t kMostFieldCharacters = kFieldReadCount - 1;
// A plan larger than this is no plan (1000 lines of 255 characters fit well within it).
constexpr std::size_t kMostPlanBytes = 1 << 20;

int Refuse(const std::string& message) {
    std::fprintf(stderr, "torva: %s\n", message.c_str());
    return kExitUsage;
}

// The cameras of the run: the one of --mac and --address, or the plan's.
bool ReadCameras(const CliOptions& options, std::vector<PlanEntry>& cameras, std::string& error) {
    if (options.planPath.empty()) {
        PlanEntry one{};
        std::snprintf(one.mac, sizeof one.mac, "%s", options.mac.c_str());
        std::snprintf(one.address, sizeof one.address, "%s", options.address.c_str());
        one.line = 1;
        cameras.push_back(one);
        return true;
    }
    std::string text, why;
    if (!ReadRegularFile(options.planPath.c_str(), kMostPlanBytes, text, why)) {
        error = "cannot read the plan " + options.planPath + ": " + why;
        return false;
    }
    SitePlan plan;
    PlanFault fault;
    if (!ParseSitePlan(text, !options.firstAddress.empty(), plan, fault)) {
        error = options.planPath + (fault.line > 0 ? ":" + std::to_string(fault.line) : "") + ": " +
                fault.message;
        return false;
    }
    cameras = plan.entries;
    return true;
}

// What keeps the first line of a credential's source from being one: empty when nothing does.
std::string LineFault(LineEnd end, const std::string& line) {
    switch (end) {
        case LineEnd::Read:
            return ControlCharacterFault(line);
        case LineEnd::Nothing:
            return "it is empty";
        case LineEnd::TooLong: {
            // A NUL or an escape says more of what the file is than its length.
            const std::string control = ControlCharacterFault(line);
            return control.empty() ? "its first line is longer than " +
                                         std::to_string(kMostFieldCharacters) + " characters"
                                   : control;
        }
        case LineEnd::Failed:
            break;
    }
    return "it cannot be read";
}

// The user name and the password, from where the options say, never from the arguments.
bool ReadCredentials(const CliOptions& options, std::string& userName, std::string& password,
                     std::string& error) {
    userName = options.userName;
    if (!options.userGiven) {
        const LineEnd end =
            IsTerminal(Stream::Input)
                ? ReadLineFromTerminal("User name: ", kMostFieldCharacters, userName)
                : LineEnd::Nothing;
        if (end == LineEnd::Nothing) {
            error = "no user name: give --user";
            return false;
        }
        if (const std::string why = LineFault(end, userName); !why.empty()) {
            error = "cannot take the user name from the terminal: " + why;
            return false;
        }
    }
    if (const std::string why = ControlCharacterFault(userName); !why.empty()) {
        error = "the user name " + QuotedText(userName) + ": " + why;
        return false;
    }
    std::string why;
    if (!options.passwordFile.empty()) {
        LineEnd end = LineEnd::Nothing;
        if (!ReadOwnerOnlyFile(options.passwordFile.c_str(), kMostFieldCharacters, password, end,
                               why) ||
            !(why = LineFault(end, password)).empty()) {
            error = "cannot take the password from " + options.passwordFile + ": " + why;
            return false;
        }
    } else if (options.passwordFromStdin) {
        const LineEnd end = ReadLineFromStandardInput(kMostFieldCharacters, password);
        if (end == LineEnd::Nothing) {
            error = "no password on standard input";
            return false;
        }
        if (!(why = LineFault(end, password)).empty()) {
            error = "cannot take the password from standard input: " + why;
            return false;
        }
    } else {
        const LineEnd end =
            IsTerminal(Stream::Input)
                ? ReadSecretFromTerminal("Password: ", kMostFieldCharacters, password)
                : LineEnd::Nothing;
        if (end == LineEnd::Nothing) {
            error = "no password: give --password-file FILE or --password-stdin";
            return false;
        }
        if (!(why = LineFault(end, password)).empty()) {
            error = "cannot take the password from the terminal: " + why;
            return false;
        }
    }
    if (userName.empty() || password.empty()) {
        error = userName.empty() ? "the user name is empty" : "the password is empty";
        return false;
    }
    if (userName.size() > kMostFieldCharacters || password.size() > kMostFieldCharacters) {
        error = "the user name and the password may have at most 78 characters each";
        return false;
    }
    if (userName.size() + password.size() > kMaxCredentialCharacters) {
        error = OneLine(LoadText(IDS_CREDENTIALS_TOO_LONG));
        return false;
    }
    return true;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, const char* command) {
    CliOptions options;
    std::string error;
    if (!ParseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "torva: %s\nTry '%s --help' for more information.\n", error.c_str(),
                     command);
        return kExitUsage;
    }
    if (options.mode == CliMode::Help) {
        std::fputs(CommandLineUsage(command).c_str(), stdout);
        return kExitDone;
    }
    if (options.mode == CliMode::Version) {
        std::printf("%s %s\n", command, TORVA_VERSION_TEXT);
        return kExitDone;
    }
    if (!options.settingsPath.empty()) {
        std::string why;
        if (!FileIsReadable(options.settingsPath.c_str()))
            return Refuse("cannot read the settings file " + options.settingsPath);
        // A fifo would hold the first look at it up, a device would never end.
        if (!MayBeRegularFile(options.settingsPath.c_str(), why))
            return Refuse("cannot read the settings file " + options.settingsPath + ": " + why);
    }

    // A path that does not fit is not kept: the files then lie where the options say, or
    // nowhere.
    char programPath[kPathSize] = {};
    if (std::strlen(argv[0]) < sizeof programPath)
        std::memcpy(programPath, argv[0], std::strlen(argv[0]));
    const RunSetting setting{&options, programPath};

    if (StartSocketLibrary() != 0) {
        std::fprintf(stderr, "torva: Error on WSAStartup()\n");
        return kExitSomeFailed;
    }
    int result = kExitDone;
    if (options.mode == CliMode::List) {
        result = RunList(setting);
    } else {
        std::vector<PlanEntry> cameras;
        std::string userName, password;
        if (!ReadCameras(options, cameras, error) ||
            !ReadCredentials(options, userName, password, error)) {
            WipeText(password);
            StopSocketLibrary();
            return Refuse(error);
        }
        result = RunProvision(setting, cameras, userName, password);
    }
    StopSocketLibrary();
    return result;
}

int RunCommandLineProgram(int argc, const char* const* argv, const char* command, const char* about,
                          const char* refusal) {
    if (IsCommandLineMode(argc, argv)) return RunCommandLine(argc, argv, command);
    const char* first = argc > 1 ? argv[1] : "";
    if (std::strcmp(first, "--help") == 0) {
        std::fputs(about, stdout);
        std::fputs(CommandLineUsage(command).c_str(), stdout);
        return kExitDone;
    }
    if (std::strcmp(first, "--version") == 0) {
        std::printf("%s %s\n", command, TORVA_VERSION_TEXT);
        return kExitDone;
    }
    std::fprintf(stderr, "%s%s", refusal, CommandLineUsage(command).c_str());
    return kExitUsage;
}
