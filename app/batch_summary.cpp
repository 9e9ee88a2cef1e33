/*
 * Turns a batch's rows into table cells, tab-separated text or CSV. Rows pass through one function
 * that fixes the column order, then each output treats the fields its own way: cells and
 * tab-separated text are flattened to one line, while CSV keeps line breaks inside quotes.
 * Headings take the same line writers as the rows, so both are escaped alike.
 */
#include "app/batch_summary.h"

#include "app/ui_text.h"

namespace {

// The reference points into `words`, which must outlive its use.
const std::string& ResultWord(SummaryResult result, const SummaryWords& words) {
    switch (result) {
        case SummaryResult::SetUp:
            return words.setUp;
        case SummaryResult::Failed:
            return words.failed;
        case SummaryResult::NotSetUp:
            break;
    }
    return words.notSetUp;
}

// The fields of a row in column order, untouched.
std::vector<std::string> Fields(const SummaryRow& row, const SummaryWords& words) {
    // The message must stay at index 5, where kSummaryMessageColumn expects it, and the order must
    // match `words.headings`.
    return {row.mac,    row.oldAddress, row.newAddress, ResultWord(row.result, words),
            row.reason, row.message,    row.answers};
}

std::string TsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        line += OneLine(fields[i]);
    }
    return line + "\n";
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(fields[i]);
    }
    return line + "\r\n";
}

std::vector<std::string> Headings(const SummaryWords& words) {
    return {std::begin(words.headings), std::end(words.headings)};
}

}  // namespace

SummaryCounts CountSummary(const BatchSummary& summary) {
    SummaryCounts counts;
    for (const SummaryRow& row : summary.rows) {
        counts.setUp += row.result == SummaryResult::SetUp;
        counts.failed += row.result == SummaryResult::Failed;
        counts.notSetUp += row.result == SummaryResult::NotSetUp;
    }
    // Skipped addresses have no row, so this count comes on top of the other three.
    counts.skipped = static_cast<int>(summary.skipped.size());
    return counts;
}

std::vector<std::string> SummaryCells(const SummaryRow& row, const SummaryWords& words) {
    std::vector<std::string> cells = Fields(row, words);
    for (std::string& cell : cells) cell = OneLine(cell);
    return cells;
}

std::string SummaryTsv(const BatchSummary& summary, const SummaryWords& words,
                       const std::vector<std::size_t>& rows) {
    std::string text = TsvLine(Headings(words));
    if (rows.empty()) {
        for (const SummaryRow& row : summary.rows) text += TsvLine(Fields(row, words));
    } else {
        // Rows follow the order of the indexes, repeats included, and an index past the end is
        // dropped: with three rows, {2, 9, 0} gives rows 2 and 0.
        for (std::size_t index : rows)
            if (index < summary.rows.size()) text += TsvLine(Fields(summary.rows[index], words));
    }
    return text;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // The text a"b,c becomes "a""b,c".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string SummaryCsvStart(const SummaryWords& words) {
    // The mark is added only here, so lines appended later must come from SummaryCsvLine.
    return kUtf8ByteOrderMark + CsvLine(Headings(words));
}

std::string SummaryCsvLine(const SummaryRow& row, const SummaryWords& words) {
    return CsvLine(Fields(row, words));
}

std::string SummaryCsv(const BatchSummary& summary, const SummaryWords& words) {
    std::string text = SummaryCsvStart(words);
    for (const SummaryRow& row : summary.rows) text += SummaryCsvLine(row, words);
    return text;
}
