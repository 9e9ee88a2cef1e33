#include "cli/result_lines.h"

#include <cstdio>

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

std::string Csv(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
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

int ProvisionExitCode(const std::vector<CameraResult>& results) {
    bool failed = false;
    for (const CameraResult& result : results) {
        if (result.reason == "in-use") return kExitInUse;
        failed = failed || !result.reason.empty();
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
    return OneLine(result.mac) + "\t" + OneLine(result.oldAddress) + "\t" +
           OneLine(Outcome(result)) + "\n";
}

std::string JsonLine(const CameraResult& result) {
    return "{\"mac\":" + Json(result.mac) + ",\"old\":" + Json(result.oldAddress) +
           ",\"new\":" + Json(result.newAddress) +
           ",\"result\":" + Json(result.reason.empty() ? "done" : result.reason) +
           ",\"detail\":" + Json(result.detail) + "}\n";
}

std::string CsvHeader() {
    return "mac,old_address,new_address_or_reason,detail\r\n";
}

std::string CsvLine(const CameraResult& result) {
    return Csv(result.mac) + "," + Csv(result.oldAddress) + "," + Csv(Outcome(result)) + "," +
           Csv(result.detail) + "\r\n";
}
