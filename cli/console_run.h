#pragma once
// The runs of the command line: `torva list` and `torva provision`, over the real server socket,
// with the engine of protocol/ deciding every datagram as it does for the windows, and the
// replies, their pauses and the packet log those of the windows' road (app/reply_broadcast).
// Progress and errors go to standard error, one line per step; the results to standard output.

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/site_plan.h"

// Where the run's files are and what it was given, worked out by the caller.
struct RunSetting {
    const CliOptions* options;
    const char* programPath;    // for the command that grants the port's right
    char planSeparator = '\0';  // between the plan's fields, as it was read (SitePlan)
};

// Listens for options.seconds (or until Ctrl+C) and prints each compatible camera once, as it is
// first heard. kExitDone, kExitNoPort, or kExitSomeFailed when the socket fails.
int RunList(const RunSetting& setting);

// Sets up `cameras` in their order, each when it has been heard: the address check, the offer,
// the verdict, the acknowledgement. A camera's address is its plan entry's, or with
// options.firstAddress the next free one from there. `password` is wiped before this returns.
int RunProvision(const RunSetting& setting, const std::vector<PlanEntry>& cameras,
                 const std::string& userName, std::string& password);
