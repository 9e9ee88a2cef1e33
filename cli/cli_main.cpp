/*
 * Turns the argument line into a run and an exit code. RunCommandLineProgram passes a line with a
 * mode on to RunCommandLine and answers the rest itself. RunCommandLine parses the options,
 * answers help and version, looks at the settings file, starts the socket library, and then lists
 * or provisions. What goes wrong in the readers travels up as text in `error`, and the caller
 * prints it.
 */
#include "cli/cli_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/ui_text.h"
#include "cli/cli_text.h"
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

// Returns the exit code so that a caller can end with `return Refuse(...)`. It cleans nothing up:
// once the socket library is started, the caller stops it first.
int Refuse(const std::string& message) {
    std::fprintf(stderr, "torva: %s\n", message.c_str());
    return kExitUsage;
}

// The cameras of the run: the one of --mac and --address, or the plan's (and the separator
// between its fields).
bool ReadCameras(const CliOptions& options, std::vector<PlanEntry>& cameras, char& separator,
                 std::string& error) {
    // ParseCommandLine has put both texts through a PlanEntry, so they fit these fields uncut.
    // `separator` is not set here and keeps the caller's value, as no plan was read.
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
        error = CliText(IDS_CLI_PLAN_UNREADABLE, options.planPath.c_str(), why.c_str());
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
    separator = plan.separator;
    return true;
}

// What keeps the first line of a credential's source from being one: empty when nothing does.
std::string LineFault(LineEnd end, const std::string& line) {
    // Even a line that was read whole is searched for control characters. Failed leaves the switch
    // for the general "unreadable" text at the end, so a failure never comes back as an empty
    // string, which would mean success.
    switch (end) {
        case LineEnd::Read:
            return ControlCharacterFault(line);
        case LineEnd::Nothing:
            return CliText(IDS_CLI_LINE_EMPTY);
        case LineEnd::TooLong: {
            // A NUL or an escape says more of what the file is than its length.
            const std::string control = ControlCharacterFault(line);
            return control.empty()
                       ? CliText(IDS_CLI_LINE_TOO_LONG, static_cast<int>(kMostFieldCharacters))
                       : control;
        }
        case LineEnd::Failed:
            break;
    }
    return CliText(IDS_CLI_LINE_UNREADABLE);
}

// The user name and the password, from where the options say, never from the arguments.
bool ReadCredentials(const CliOptions& options, std::string& userName, std::string& password,
                     std::string& error) {
    // The user name is settled before the password is asked for. After false, `password` may
    // already hold text, as in the length checks at the end, so the caller has to wipe it.
    userName = options.userName;
    if (!options.userGiven) {
        // Only a terminal is asked. With piped input nothing is read here, so a password meant for
        // --password-stdin is not taken for the user name; without --user such a run is refused.
        const LineEnd end = IsTerminal(Stream::Input)
                                ? ReadLineFromTerminal(CliText(IDS_CLI_PROMPT_USER).c_str(),
                                                       kMostFieldCharacters, userName)
                                : LineEnd::Nothing;
        if (end == LineEnd::Nothing) {
            error = CliText(IDS_CLI_NO_USER);
            return false;
        }
        if (const std::string why = LineFault(end, userName); !why.empty()) {
            error = CliText(IDS_CLI_USER_FROM_TERMINAL, why.c_str());
            return false;
        }
    }
    // A name from --user has met no test until here; one typed at the terminal passes a second
    // time.
    if (const std::string why = ControlCharacterFault(userName); !why.empty()) {
        error = CliText(IDS_CLI_USER_REFUSED, QuotedText(userName).c_str(), why.c_str());
        return false;
    }
    std::string why;
    if (!options.passwordFile.empty()) {
        // The order of the two tests matters: `why` is the file reader's own reason when it fails,
        // and LineFault judges the line only after a successful read.
        LineEnd end = LineEnd::Nothing;
        if (!ReadOwnerOnlyFile(options.passwordFile.c_str(), kMostFieldCharacters, password, end,
                               why) ||
            !(why = LineFault(end, password)).empty()) {
            error =
                CliText(IDS_CLI_PASSWORD_FILE_REFUSED, options.passwordFile.c_str(), why.c_str());
            return false;
        }
    } else if (options.passwordFromStdin) {
        const LineEnd end = ReadLineFromStandardInput(kMostFieldCharacters, password);
        // Asked before LineFault, which would only call the line empty: here the message can say
        // that no password came at all.
        if (end == LineEnd::Nothing) {
            error = CliText(IDS_CLI_NO_PASSWORD_ON_INPUT);
            return false;
        }
        if (!(why = LineFault(end, password)).empty()) {
            error = CliText(IDS_CLI_PASSWORD_INPUT_REFUSED, why.c_str());
            return false;
        }
    } else {
        // The last source, used when neither option names one. Without a terminal there is nobody
        // to ask, and the run is refused instead of waiting.
        const LineEnd end = IsTerminal(Stream::Input)
                                ? ReadSecretFromTerminal(CliText(IDS_CLI_PROMPT_PASSWORD).c_str(),
                                                         kMostFieldCharacters, password)
                                : LineEnd::Nothing;
        if (end == LineEnd::Nothing) {
            error = CliText(IDS_CLI_NO_PASSWORD);
            return false;
        }
        if (!(why = LineFault(end, password)).empty()) {
            error = CliText(IDS_CLI_PASSWORD_TERMINAL_REFUSED, why.c_str());
            return false;
        }
    }
    if (userName.empty() || password.empty()) {
        error = CliText(userName.empty() ? IDS_CLI_USER_EMPTY : IDS_CLI_PASSWORD_EMPTY);
        return false;
    }
    // The readers are given this limit themselves; a name from --user is not, and is measured here
    // for the first time.
    if (userName.size() > kMostFieldCharacters || password.size() > kMostFieldCharacters) {
        error = CliText(IDS_CLI_CREDENTIAL_TOO_LONG);
        return false;
    }
    // Each text may fit its own field while the two are too long together, so the sum has a limit
    // of its own.
    if (userName.size() + password.size() > kMaxCredentialCharacters) {
        error = OneLine(LoadText(IDS_CREDENTIALS_TOO_LONG));
        return false;
    }
    return true;
}

}  // namespace

// Expects IsCommandLineMode to have said yes: ParseCommandLine reads argv[1] without looking at
// argc.
int RunCommandLine(int argc, const char* const* argv, const char* command) {
    CliOptions options;
    std::string error;
    if (!ParseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "torva: %s\n%s\n", error.c_str(),
                     CliText(IDS_CLI_TRY_HELP, command).c_str());
        return kExitUsage;
    }
    // Help and version are answered before the settings file is looked at and the sockets are
    // started, so neither can keep them from being shown.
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
            return Refuse(CliText(IDS_CLI_SETTINGS_UNREADABLE, options.settingsPath.c_str()));
        // A fifo would hold the first look at it up, a device would never end.
        if (!MayBeRegularFile(options.settingsPath.c_str(), why))
            return Refuse(
                CliText(IDS_CLI_SETTINGS_REFUSED, options.settingsPath.c_str(), why.c_str()));
    }

    // A path that does not fit is not kept: the files then lie where the options say, or
    // nowhere.
    char programPath[kPathSize] = {};
    // The strict comparison leaves room for the terminator: memcpy does not copy it, but the array
    // starts out all zero.
    if (std::strlen(argv[0]) < sizeof programPath)
        std::memcpy(programPath, argv[0], std::strlen(argv[0]));
    // Keeps a pointer to `options`, which therefore has to outlive the run and stay where it is.
    RunSetting setting{&options, programPath};

    // From here on every return has to pass StopSocketLibrary, the refusal below as well.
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
        // The plan is read first, so a faulty one is told before anybody is asked for a password.
        // ReadCameras also fills in the plan's separator for the run.
        if (!ReadCameras(options, cameras, setting.planSeparator, error) ||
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
    // Only a mode in the first place leads to a run. "list --help" is thus answered by
    // RunCommandLine, a bare "--help" by the lines below.
    if (IsCommandLineMode(argc, argv)) return RunCommandLine(argc, argv, command);
    // Without arguments this is an empty string, which matches neither option and ends in the
    // refusal.
    const char* first = argc > 1 ? argv[1] : "";
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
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
