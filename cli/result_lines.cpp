#include "cli/result_lines.h"

#include <cstdio>

#include "app/batch_summary.h"
#include "app/ui_text.h"
#include "cli/command_line.h"
#include "res/resource.h"

namespace {

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const std::string& Outcome(const CameraResult& result) {
    return result.reason.empty() ? result.newAddress : result.reason;
}

}  // namespace

std::string StoppedDetail(std::size_t cameras) {
    return OneLine(LoadText(cameras == 1 ? IDS_CLI_STOPPED : IDS_BATCH_STOPPED));
}

bool SetUpWithoutAnswer(const CameraResult& result) {
    return result.reason.empty() && result.answers != "arp" && result.answers != "echo" &&
           result.answers != "tcp80";
}

int ProvisionExitCode(const std::vector<CameraResult>& results, bool requireAnswer) {
    bool failed = false;
    for (const CameraResult& result : results) {
        if (result.reason == "in-use") return kExitInUse;
        failed = failed || !result.reason.empty() || (requireAnswer && SetUpWithoutAnswer(result));
    }
    return failed ? kExitSomeFailed : kExitDone;
}

std::string TabLine(const HeardLine& heard) {
    return OneLine(heard.mac) + "\t" + OneLine(heard.address) + "\n";
}

std::string JsonLine(const HeardLine& heard) {
    return "{\"mac\":" + Json(heard.mac) + ",\"address\":" + Json(heard.address) + "}\n";
}

std::string TabLine(const CameraResult& result) {
    std::string line =
        OneLine(result.mac) + "\t" + OneLine(result.oldAddress) + "\t" + OneLine(Outcome(result));
    if (!result.answers.empty()) line += "\t" + OneLine(result.answers);
    return line + "\n";
}

std::string JsonLine(const CameraResult& result) {
    return "{\"mac\":" + Json(result.mac) + ",\"old\":" + Json(result.oldAddress) +
           ",\"new\":" + Json(result.newAddress) +
           ",\"result\":" + Json(result.reason.empty() ? "done" : result.reason) +
           ",\"detail\":" + Json(result.detail) + ",\"answers\":" + Json(result.answers) + "}\n";
}

SummaryResult ResultOf(const CameraResult& result) {
    if (result.reason.empty()) return SummaryResult::SetUp;
    // Left before any offer went out: never tried.
    for (const char* untried :
         {"stopped", "no-address", "not-heard", "in-use", "unchecked", "outside-network"})
        if (result.reason == untried) return SummaryResult::NotSetUp;
    return SummaryResult::Failed;
}

static const SummaryWords& ReportWords() {
    static const SummaryWords words{
        {"mac", "old_address", "new_address", "result", "reason", "detail", "answers"},
        "set-up",
        "failed",
        "not-set-up"};
    return words;
}

static SummaryRow ReportRow(const CameraResult& result) {
    return {result.mac,    result.oldAddress, result.newAddress, ResultOf(result),
            result.reason, result.detail,     result.answers};
}

std::string CsvHeader() {
    return SummaryCsvStart(ReportWords());
}

std::string CsvLine(const CameraResult& result) {
    return SummaryCsvLine(ReportRow(result), ReportWords());
}
