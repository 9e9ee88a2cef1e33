#pragma once
// The command line of `torva list` and `torva provision`: what the user asked for, read in
// full before anything is opened or sent, and the exit codes the manual page documents.

#include <string>

// The exit codes of the command line.
inline constexpr int kExitDone = 0;          // every camera was set up (list: the time ran out)
inline constexpr int kExitSomeFailed = 1;    // at least one camera was not set up
inline constexpr int kExitUsage = 2;         // bad usage or a bad plan
inline constexpr int kExitNoPort = 3;        // UDP port 67 could not be had
inline constexpr int kExitInUse = 4;         // an address was found in use
inline constexpr int kExitFileLost = 5;      // all else done, but the report or the packet log
                                             // could not be written in full
inline constexpr int kExitStoppedNow = 130;  // a second Ctrl+C ended the program at once

enum class CliMode { Window, Help, Version, List, Provision };

struct CliOptions {
    CliMode mode = CliMode::Window;
    // list
    unsigned seconds = 30;
    // provision: one camera ...
    std::string mac;      // as the device list shows it, "02-F1-AA-00-00-01"
    std::string address;  // a dotted quad
    // ... or a plan, with its addresses or from a first one
    std::string planPath;
    std::string firstAddress;
    std::string reportPath;
    // the credentials: the password never on the command line
    bool userGiven = false;
    std::string userName;
    std::string passwordFile;
    bool passwordFromStdin = false;
    // the answer to "the address could not be checked: use it anyway?"
    bool uncheckedYes = false;
    // how many cameras are set up side by side (0: the window's limit)
    unsigned parallel = 0;
    // a camera set up that does not answer at its new address makes the exit code 1
    bool requireAnswer = false;
    // both
    bool json = false;
    bool quiet = false;
    std::string settingsPath;
    std::string logPath;
};

// True when the arguments ask for one of the command line's modes (its first argument is
// `list` or `provision`); the window is opened otherwise.
bool IsCommandLineMode(int argc, const char* const* argv);

// Reads the arguments of a command-line mode. False for bad usage, with one line of English in
// `error` (the caller prints it, with the hint to --help, and ends with kExitUsage).
bool ParseCommandLine(int argc, const char* const* argv, CliOptions& options, std::string& error);

// The usage of the command-line modes, as --help prints it, for the program started as
// `command` ("torva", or "torva-cli" on Windows).
std::string CommandLineUsage(const char* command);
