// The batch summary's rows and their one writer: the counts, the tab-separated text that Copy
// puts on the clipboard, and the CSV of "Save as CSV..." and of the command line's report.

#include "app/batch_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/result_lines.h"

namespace {

const SummaryWords kWords{{"MAC", "Old", "New", "Result", "Reason", "Message", "Answers"},
                          "Set up",
                          "Failed",
                          "Not set up"};

// Three cameras: set up, refused with a message of two lines that holds a comma and a quote,
// and never tried; one address skipped.
BatchSummary ThreeCameras() {
    BatchSummary summary;
    summary.rows = {
        {"02-4C-58-00-00-01", "192.168.0.20", "192.168.77.30", SummaryResult::SetUp, "", "",
         "Yes (ARP)"},
        {"02-4C-58-00-00-02", "192.168.0.20", "", SummaryResult::Failed, "Refused, \"wrong\"",
         "The user name is \"wrong\", or the password.\nPlease try again.", ""},
        {"02-4C-58-00-00-03", "", "", SummaryResult::NotSetUp, "Stopped\tearly",
         "Not set up: the batch was stopped.", ""},
    };
    summary.skipped = {"192.168.77.31"};
    return summary;
}

TEST(BatchSummaryTest, CountsSayWhatBecameOfEachCamera) {
    struct {
        const char* name;
        std::vector<SummaryResult> results;
        int skipped;
        SummaryCounts counts;
    } cases[] = {
        {"none", {}, 0, {0, 0, 0, 0}},
        {"all set up", {SummaryResult::SetUp, SummaryResult::SetUp}, 0, {2, 0, 0, 0}},
        {"one of each, two skipped",
         {SummaryResult::NotSetUp, SummaryResult::Failed, SummaryResult::SetUp},
         2,
         {1, 1, 1, 2}},
        {"failed apart from never tried",
         {SummaryResult::Failed, SummaryResult::Failed, SummaryResult::NotSetUp},
         0,
         {0, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        BatchSummary summary;
        for (SummaryResult result : c.results)
            summary.rows.push_back({"m", "", "", result, "", "", ""});
        summary.skipped.assign(static_cast<std::size_t>(c.skipped), "192.168.0.1");
        const SummaryCounts counts = CountSummary(summary);
        EXPECT_EQ(counts.setUp, c.counts.setUp) << c.name;
        EXPECT_EQ(counts.failed, c.counts.failed) << c.name;
        EXPECT_EQ(counts.notSetUp, c.counts.notSetUp) << c.name;
        EXPECT_EQ(counts.skipped, c.counts.skipped) << c.name;
    }
}

TEST(BatchSummaryTest, TsvHasAHeaderAndTheSameColumnsOnEveryLine) {
    const BatchSummary summary = ThreeCameras();
    const std::string header = "MAC\tOld\tNew\tResult\tReason\tMessage\tAnswers\n";
    const std::string setUp =
        "02-4C-58-00-00-01\t192.168.0.20\t192.168.77.30\tSet up\t\t\tYes (ARP)\n";
    const std::string failed =
        "02-4C-58-00-00-02\t192.168.0.20\t\tFailed\tRefused, \"wrong\"\tThe user name is "
        "\"wrong\", or the password. Please try again.\t\n";
    const std::string notSetUp =
        "02-4C-58-00-00-03\t\t\tNot set up\tStopped early\tNot set up: the batch was "
        "stopped.\t\n";
    struct {
        const char* name;
        std::vector<std::size_t> rows;
        std::string text;
    } cases[] = {
        {"no selection: every row", {}, header + setUp + failed + notSetUp},
        {"one selected row", {1}, header + failed},
        {"two rows, in the order given", {2, 0}, header + notSetUp + setUp},
        {"a row past the end is left out", {0, 7}, header + setUp},
    };
    for (const auto& c : cases) {
        const std::string text = SummaryTsv(summary, kWords, c.rows);
        EXPECT_EQ(text, c.text) << c.name;
        // Never an address in the MAC column: the skipped one is not a row.
        EXPECT_EQ(text.find("192.168.77.31"), std::string::npos) << c.name;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << c.name << ": " << line;
            start = end + 1;
        }
    }
}

TEST(BatchSummaryTest, CsvQuotesWhatNeedsItAndEndsLinesInCrLf) {
    EXPECT_EQ(SummaryCsv(ThreeCameras(), kWords),
              "\xEF\xBB\xBF"
              "MAC,Old,New,Result,Reason,Message,Answers\r\n"
              "02-4C-58-00-00-01,192.168.0.20,192.168.77.30,Set up,,,Yes (ARP)\r\n"
              "02-4C-58-00-00-02,192.168.0.20,,Failed,\"Refused, \"\"wrong\"\"\",\"The user name "
              "is \"\"wrong\"\", or the password.\nPlease try again.\",\r\n"
              "02-4C-58-00-00-03,,,Not set up,Stopped\tearly,Not set up: the batch was "
              "stopped.,\r\n");
    struct {
        const char* text;
        const char* field;
    } fields[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rlf", "\"cr\rlf\""},
        {"設定済み", "設定済み"},
    };
    for (const auto& f : fields) EXPECT_EQ(CsvField(f.text), f.field) << f.text;
}

TEST(BatchSummaryTest, CommandLineReportHasTheWindowsColumnsWithWordsForScripts) {
    const CameraResult done{"02-F1-AA-00-00-01", "192.168.0.20", "192.168.0.10", "", "", "arp"};
    const CameraResult silent{
        "02-F1-AA-00-00-04", "192.168.0.20", "192.168.0.11", "", "", "silent"};
    const CameraResult refused{"02-F1-AA-00-00-02",
                               "0.0.0.0",
                               "",
                               "wrong-credentials",
                               "The user name or password, \"quoted\", is incorrect.",
                               ""};
    const CameraResult notHeard{"02-F1-AA-00-00-03",     "", "", "not-heard",
                                "not heard within 60 s", ""};
    // The answer at the new address is the last column, after the window's own.
    EXPECT_EQ(CsvHeader(),
              "\xEF\xBB\xBFmac,old_address,new_address,result,reason,detail,answers\r\n");
    EXPECT_EQ(CsvLine(done), "02-F1-AA-00-00-01,192.168.0.20,192.168.0.10,set-up,,,arp\r\n");
    EXPECT_EQ(CsvLine(silent), "02-F1-AA-00-00-04,192.168.0.20,192.168.0.11,set-up,,,silent\r\n");
    EXPECT_EQ(CsvLine(refused),
              "02-F1-AA-00-00-02,0.0.0.0,,failed,wrong-credentials,\"The user name or password, "
              "\"\"quoted\"\", is incorrect.\",\r\n");
    EXPECT_EQ(CsvLine(notHeard),
              "02-F1-AA-00-00-03,,,not-set-up,not-heard,not heard within 60 s,\r\n");
    // Tried and refused, or no answer, apart from left before any offer.
    struct {
        const char* reason;
        SummaryResult result;
    } words[] = {
        {"", SummaryResult::SetUp},
        {"wrong-credentials", SummaryResult::Failed},
        {"invalid-reply", SummaryResult::Failed},
        {"invalid-message", SummaryResult::Failed},
        {"other-server", SummaryResult::Failed},
        {"send-failed", SummaryResult::Failed},
        {"timeout", SummaryResult::Failed},
        {"stopped", SummaryResult::NotSetUp},
        {"no-address", SummaryResult::NotSetUp},
        {"not-heard", SummaryResult::NotSetUp},
        {"in-use", SummaryResult::NotSetUp},
        {"unchecked", SummaryResult::NotSetUp},
    };
    for (const auto& w : words)
        EXPECT_EQ(ResultOf({"m", "", w.reason[0] ? "" : "192.168.0.9", w.reason, "", ""}), w.result)
            << w.reason;
}

}  // namespace
