#pragma once
// The plan of a site for `torva provision --plan FILE.csv`: which camera gets which address.
// Each line is `MAC,address`; with `--first A` the plan names the cameras alone (`MAC`) and the
// addresses follow the batch's rules. Pure text in, entries or the first fault out, with the
// line it is on.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/bootp_message.h"

// The longest line a plan may have, its line end not counted.
inline constexpr std::size_t kMaxPlanLineLength = 255;
// The most cameras one plan may name.
inline constexpr std::size_t kMaxPlanCameras = 1000;

struct PlanEntry {
    char mac[kTextSize];      // as the device list shows it: "02-F1-AA-00-00-01"
    char address[kTextSize];  // the camera's new address, a dotted quad; empty with --first
    int line;                 // where it stands in the file, from 1
};

struct SitePlan {
    std::vector<PlanEntry> entries;  // in the file's order
};

struct PlanFault {
    int line = 0;         // from 1; 0 for a fault of the whole file (no camera at all)
    std::string message;  // English, one line, without the line number: "bad MAC address 'x'"
};

// Reads the text of a plan file. `firstGiven`: --first names the addresses, so the lines name
// cameras alone. True with the entries; false with the first fault found.
bool ParseSitePlan(std::string_view text, bool firstGiven, SitePlan& plan, PlanFault& fault);
