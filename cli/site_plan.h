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
    char separator = '\0';           // between the fields: ',' or ';'; '\0' when no line had two
};

struct PlanFault {
    int line = 0;         // from 1; 0 for a fault of the whole file (no camera at all)
    std::string message;  // one line, without the line number: "bad MAC address 'x' ..."
};

// A piece of outside text (a plan's field, an argument) for a message: in single quotes, its
// first 40 characters, each one a terminal would act on or not draw written '?' (so is each byte
// that begins no UTF-8 character); "..." after the quotes when it was cut.
std::string QuotedText(std::string_view text);

// One camera given as its MAC and its address (the options --mac and --address) into `entry`,
// by a plan line's rules; the message of its fault, empty when there is none.
std::string ReadPlanCamera(std::string_view mac, std::string_view address, PlanEntry& entry);

// Reads the text of a plan file. `firstGiven`: --first names the addresses, so the lines name
// cameras alone. True with the entries; false with the first fault found, `plan` then empty.
//
// Lines end in LF, CR LF or CR; a UTF-8 byte-order mark at the start is skipped. Blank lines and
// lines whose first non-blank character is '#' are skipped. Fields are split at the file's
// separator: ',' or, where the first line that has one outside quotes has ';' and no ',', ';'
// (as spreadsheets of many European locales save CSV), a line separated by the other one alone
// being a fault. A field may be quoted as RFC 4180 has it ("02-F1-AA-00-00-01", a quote inside
// written twice), and holds the separator then; a quote must close on its line, since the file
// is read a line at a time (a line break inside quotes is a fault, no field needs one). Unquoted
// fields lose the spaces and tabs around them. The first other line may be a header: its first
// field is "mac" in any letter case. A camera line is `MAC,address`, or with --first `MAC` (or
// `MAC,`). A MAC is six pairs of hex digits joined all by ':' or all by '-', neither all zeros nor
// a group address, and is stored as "02-F1-AA-00-00-01". An address is a dotted quad that a camera
// can have (not 0.x.x.x, loopback, multicast or reserved, nor ending in 0 or 255); its parts are
// decimal even with leading zeros, and it is stored in plain decimal: "010.001.002.003" is
// "10.1.2.3", the address the camera would be given. A MAC or an address named twice is a fault on
// its second line, and a NUL byte one on its line. Line lengths count UTF-8 characters (a byte that
// begins none counts as one). A message quotes the file's text cut to 40 characters, with every
// control, invisible or direction character, and every byte that is no UTF-8, written '?'; the
// messages are in the language of the user interface.
bool ParseSitePlan(std::string_view text, bool firstGiven, SitePlan& plan, PlanFault& fault);
