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
constexpr long kMostPlanBytes = 1 << 20;

int Refuse(const std::string& message) {
    std::fprintf(stderr, "torva: %s\n", message.c_str());
    return kExitUsage;
}

bool ReadPlanFile(const std::string& path, std::string& text, std::string& why) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, n);
        if (text.size() > static_cast<std::size_t>(kMostPlanBytes)) {
            why = "larger than 1 MiB";
            std::fclose(file);
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) why = "read error";
    return !failed;
}

// The cameras of the run: the one of --mac and --address, or the plan's (and the separator
// between its fields).
bool ReadCameras(const CliOptions& options, std::vector<PlanEntry>& cameras, char& separator,
                 std::string& error) {
    if (options.planPath.empty()) {
        PlanEntry one{};
        std::snprintf(one.mac, sizeof one.mac, "%s", options.mac.c_str());
        std::snprintf(one.address, sizeof one.address, "%s", options.address.c_str());
        one.line = 1;
        cameras.push_back(one);
        return true;
    }
    std::string text, why;
    if (!ReadPlanFile(options.planPath, text, why)) {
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

// The user name and the password, from where the options say, never from the arguments.
bool ReadCredentials(const CliOptions& options, std::string& userName, std::string& password,
                     std::string& error) {
    userName = options.userName;
    if (!options.userGiven &&
        !(IsTerminal(Stream::Input) &&
          ReadLineFromTerminal(CliText(IDS_CLI_PROMPT_USER).c_str(), userName))) {
        error = CliText(IDS_CLI_NO_USER);
        return false;
    }
    std::string why;
    if (!options.passwordFile.empty()) {
        if (!ReadOwnerOnlyFile(options.passwordFile.c_str(), password, why)) {
            error =
                CliText(IDS_CLI_PASSWORD_FILE_REFUSED, options.passwordFile.c_str(), why.c_str());
            return false;
        }
    } else if (options.passwordFromStdin) {
        if (!ReadLineFromStandardInput(password)) {
            error = CliText(IDS_CLI_NO_PASSWORD_ON_INPUT);
            return false;
        }
    } else if (!IsTerminal(Stream::Input) ||
               !ReadSecretFromTerminal(CliText(IDS_CLI_PROMPT_PASSWORD).c_str(), password)) {
        error = CliText(IDS_CLI_NO_PASSWORD);
        return false;
    }
    if (userName.empty() || password.empty()) {
        error = CliText(userName.empty() ? IDS_CLI_USER_EMPTY : IDS_CLI_PASSWORD_EMPTY);
        return false;
    }
    if (userName.size() > kMostFieldCharacters || password.size() > kMostFieldCharacters) {
        error = CliText(IDS_CLI_CREDENTIAL_TOO_LONG);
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
        std::fprintf(stderr, "torva: %s\n%s\n", error.c_str(),
                     CliText(IDS_CLI_TRY_HELP, command).c_str());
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
    if (!options.settingsPath.empty() && !FileIsReadable(options.settingsPath.c_str()))
        return Refuse(CliText(IDS_CLI_SETTINGS_UNREADABLE, options.settingsPath.c_str()));

    // A path that does not fit is not kept: the files then lie where the options say, or
    // nowhere.
    char programPath[kPathSize] = {};
    if (std::strlen(argv[0]) < sizeof programPath)
        std::memcpy(programPath, argv[0], std::strlen(argv[0]));
    RunSetting setting{&options, programPath};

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
    if (IsCommandLineMode(argc, argv)) return RunCommandLine(argc, argv, command);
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
