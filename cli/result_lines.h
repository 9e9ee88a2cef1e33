#pragma once
// What the command line prints for a script: one line per camera on standard output, tab-
// separated or a JSON object, and the same as CSV in the report file.

#include <cstddef>
#include <string>
#include <vector>

#include "app/batch_summary.h"

// A camera heard by `torva list`.
struct HeardLine {
    std::string mac;
    std::string address;  // its current address, as the device list shows it
};

// What became of one camera of `torva provision`.
struct CameraResult {
    std::string mac;
    std::string oldAddress;  // as it was heard; empty when it was never heard
    std::string newAddress;  // set up: the address it took; empty otherwise
    std::string reason;      // not set up: a word for scripts ("not-heard", "in-use", ...)
    std::string detail;      // not set up: the message the window would show, on one line
    // set up: whether it answers at its new address ("arp", "echo", "tcp80": it answers, so
    // asked; "silent", "not-asked", "stopped"); empty otherwise
    std::string answers;
};

// True for a camera set up that was not heard at its new address: a warning, not a failure.
bool SetUpWithoutAnswer(const CameraResult& result);

// The detail of a camera left "stopped" (Ctrl+C) in a run of `cameras`: the batch's words for a
// plan, and for one camera words of its own, since a run of one camera is no batch.
std::string StoppedDetail(std::size_t cameras);

// The exit code of a provisioning with these results: kExitDone when every camera was set up,
// kExitInUse when one was left because its address is in use, kExitSomeFailed otherwise. With
// `requireAnswer` a camera set up that does not answer at its new address is kExitSomeFailed
// too.
int ProvisionExitCode(const std::vector<CameraResult>& results, bool requireAnswer = false);

std::string TabLine(const HeardLine& heard);
std::string JsonLine(const HeardLine& heard);
// MAC, old address, the new address or the reason, and for a camera set up its answer.
std::string TabLine(const CameraResult& result);
// {"mac":...,"old":...,"new":...,"result":"done" or the reason,"detail":...,"answers":...}
std::string JsonLine(const CameraResult& result);
// Set up, failed (tried: offered an address and refused, or no answer), or not set up (left
// before any offer: stopped, no address, not heard, its address in use or unchecked).
SummaryResult ResultOf(const CameraResult& result);
// The report, written as the window's "Save as CSV..." writes its file, with words for scripts:
// the byte-order mark and the header line (mac, old_address, new_address, result, reason,
// detail, answers), then a line per camera (result "set-up", "failed" or "not-set-up"; reason
// the word above; detail the message; answers the word above).
std::string CsvHeader();
std::string CsvLine(const CameraResult& result);
