#pragma once
// The rows of a batch's summary, and their one writer: the tab-separated text that Copy puts on
// the clipboard and the CSV that "Save as CSV..." and the command line's --report write. No I/O;
// the texts of the headings and of the results come in, so the window can speak the user's
// language and the command line its words for scripts.

#include <cstddef>
#include <string>
#include <vector>

enum class SummaryResult {
    SetUp,     // acknowledged: the camera has its new address
    Failed,    // tried (offered an address, or waited for) and refused, or no answer came
    NotSetUp,  // never tried: the batch was stopped, no address was left, or it was never heard
};

struct SummaryRow {
    std::string mac;
    std::string oldAddress;  // as it was heard; empty when it was never heard
    std::string newAddress;  // set up: the address it took; empty otherwise
    SummaryResult result = SummaryResult::NotSetUp;
    std::string reason;   // not set up or failed: a short cause, for the cell
    std::string message;  // the whole message the single setup would have shown
    std::string answers;  // set up: whether it answers at its new address, and how it was asked
};

struct BatchSummary {
    std::vector<SummaryRow> rows;      // in the batch's order
    std::vector<std::string> skipped;  // the addresses passed over as already in use
};

struct SummaryCounts {
    int setUp = 0;
    int failed = 0;
    int notSetUp = 0;
    int skipped = 0;
};
SummaryCounts CountSummary(const BatchSummary& summary);

// The columns, in the order of every line: MAC, old address, new address, result, reason,
// message, answers. Each writer takes their headings and the three words of the result.
constexpr std::size_t kSummaryColumns = 7;
inline constexpr std::size_t kSummaryMessageColumn = 5;
struct SummaryWords {
    std::string headings[kSummaryColumns];
    std::string setUp;
    std::string failed;
    std::string notSetUp;
};
// The cells of one row, as the table shows them (the message on one line).
std::vector<std::string> SummaryCells(const SummaryRow& row, const SummaryWords& words);

// Tab-separated, a header line and then the rows given by index (every row when `rows` is
// empty), lines ending in '\n'; a tab or line break inside a cell becomes a space.
std::string SummaryTsv(const BatchSummary& summary, const SummaryWords& words,
                       const std::vector<std::size_t>& rows = {});

// RFC 4180: lines ending in CR LF, a field quoted when it holds a comma, a quote or a line
// break, its quotes doubled; UTF-8. The file begins with a byte-order mark, so that a spreadsheet
// on Windows reads the Japanese texts as UTF-8.
constexpr const char* kUtf8ByteOrderMark = "\xEF\xBB\xBF";
std::string CsvField(const std::string& text);
// The mark and the header line.
std::string SummaryCsvStart(const SummaryWords& words);
std::string SummaryCsvLine(const SummaryRow& row, const SummaryWords& words);
// The whole file: the start and every row.
std::string SummaryCsv(const BatchSummary& summary, const SummaryWords& words);
