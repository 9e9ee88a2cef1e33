#pragma once
// Helpers of the fault tests: the tool's loop over the real server socket with the recording
// window side, a fixture that starts the tool with a packet log of its own, the setup form's OK,
// and a reader that splits the packet log into its records.

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/provisioning.h"
#include "log/packet_log.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/setup_form.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"

namespace faults {

using namespace std::chrono_literals;

// A fresh recording window side, the packet log in a temporary directory of its own (named after
// `pattern`, "/tmp/torva-...-XXXXXX") and the main window up with its server socket; afterwards
// the socket closed and the directory gone.
class ToolTest : public ::testing::Test {
  protected:
    explicit ToolTest(std::string pattern) : pattern_(std::move(pattern)) {}

    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        ResetFake();
        ASSERT_NE(mkdtemp(pattern_.data()), nullptr);
        directory_ = pattern_;
        UsePacketLogFile((directory_ + "/TORVA.LOG").c_str());
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
    }
    void TearDown() override {
        CloseServerSocket();
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
    }

  private:
    std::string pattern_;
    std::string directory_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The packet log cut into its records. Every record opens with its time stamp and op line and
// ends with the empty line behind its verdict or its outcome; `whole` is false when anything
// in the file is not such a record (a torn one, or bytes between records), and `problem`
// then shows where.
struct LogRecords {
    bool whole = true;
    std::string problem;
    int received = 0;   // records of received datagrams
    int succeeded = 0;  // sent replies
    int failed = 0;     // replies whose send failed
    std::vector<std::string> records;
};

inline bool IsRecordHead(const std::string& log, std::size_t at) {
    // "Thu Dec 31 07:47:22 2026\r\n --- op(": 24 characters of time, then the op line.
    static const std::string kOp = "\r\n --- op(";
    if (at + 24 + kOp.size() > log.size()) return false;
    if (log.compare(at + 24, kOp.size(), kOp) != 0) return false;
    const char* s = log.c_str() + at;
    return s[3] == ' ' && s[7] == ' ' && s[10] == ' ' && s[13] == ':' && s[16] == ':' &&
           s[19] == ' ';
}

inline LogRecords SplitLog(const std::string& log) {
    static const std::array<std::string_view, 4> kEndings = {
        "\t: A client of LX-Server.\r\n\r\n", "\t: Not a client of LX-Server.\r\n\r\n",
        "Congratulations on Sending New IP SUCCEED!!!\r\n\r\n",
        "Sorry...Setting New IP FAILED...\r\n\r\n"};
    // No record on disk is longer than twice the record buffer (every line end doubled).
    constexpr std::size_t kLongestRecord = 2 * 10240;
    LogRecords out;
    const std::string_view all(log);
    std::size_t at = 0;
    while (at < all.size()) {
        if (!IsRecordHead(log, at)) {
            out.whole = false;
            out.problem = "no record starts at byte " + std::to_string(at) + ": " +
                          std::string(all.substr(at, 60));
            return out;
        }
        const std::string_view window = all.substr(at, kLongestRecord);
        std::size_t end = std::string_view::npos;
        int kind = -1;
        for (int k = 0; k < static_cast<int>(kEndings.size()); ++k) {
            const std::size_t found = window.find(kEndings[k]);
            if (found != std::string_view::npos && found + kEndings[k].size() < end) {
                end = found + kEndings[k].size();
                kind = k;
            }
        }
        // A torn record runs into the next one's head, or off the end of the file.
        const std::size_t nextHead = window.find("\r\n --- op(", 26);
        if (end == std::string_view::npos ||
            (nextHead != std::string_view::npos && nextHead < end)) {
            out.whole = false;
            out.problem = "torn record at byte " + std::to_string(at) + ": " +
                          std::string(all.substr(at, 60));
            return out;
        }
        out.records.emplace_back(window.substr(0, end));
        if (kind <= 1) ++out.received;
        if (kind == 2) ++out.succeeded;
        if (kind == 3) ++out.failed;
        at += end;
    }
    return out;
}

// The lines "done discovers=N requests=R acks=K" of a simulated camera: what it sent to port 67.
inline int SentBy(NamespaceProcess& camera) {
    camera.Stop();
    return SentInDoneLine(camera.WaitForLine("done discovers=", 5s));
}

// Runs a command line (of fixed words from the test itself) and gives its exit status.
inline int RunCommand(const std::string& command) {
    return std::system(command.c_str());
}

}  // namespace faults
