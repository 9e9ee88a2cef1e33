#include "app/device_row_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

unsigned char Folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

IndexedRow RowFor(const char* text, const std::string* stored) {
    IndexedRow row{{}, stored};
    for (std::size_t i = 0; i < kRowHeadSize && text[i] != '\0'; ++i) row.head[i] = Folded(text[i]);
    return row;
}

// Orders a row against a probe as CompareRowTexts orders their texts. Equal heads hold the
// texts' ends at the same place, or no end at all: then the rest decides.
// The heads compared as memcmp compares them, eight bytes a time.
int CompareHeads(const IndexedRow& a, const IndexedRow& b) {
    static_assert(kRowHeadSize % 8 == 0);
    for (std::size_t i = 0; i < kRowHeadSize; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.head.data() + i, 8);
        std::memcpy(&y, b.head.data() + i, 8);
        if (x == y) continue;
        if constexpr (std::endian::native == std::endian::little) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
        }
        return x < y ? -1 : 1;
    }
    return 0;
}

int Compare(const IndexedRow& row, const IndexedRow& probe, const char* probeText) {
    const int heads = CompareHeads(row, probe);
    if (heads != 0 || row.head[kRowHeadSize - 1] == 0) return heads;
    return CompareRowTexts(row.text->c_str() + kRowHeadSize, probeText + kRowHeadSize);
}

}  // namespace

int CompareRowTexts(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = Folded(*a);
        const unsigned char y = Folded(*b);
        if (x != y || x == 0) return static_cast<int>(x) - static_cast<int>(y);
    }
}

namespace {

constexpr std::size_t kRunSplitSize = 512;

struct Place {
    std::size_t run;
    std::size_t offset;  // within the run
    int row;
};

// Where `probe` falls: before the first row for which `after` holds (the end when none does).
template <typename After>
Place PlaceOf(const DeviceRowIndex& index, After after) {
    const auto& runs = index.runs;
    // The first run whose last row satisfies `after` holds the place; the rows of every run
    // before it come first.
    const auto found =
        std::partition_point(runs.begin(), runs.end(),
                             [&](const std::vector<IndexedRow>& r) { return !after(r.back()); });
    const auto run = static_cast<std::size_t>(found - runs.begin());
    int row = 0;
    for (std::size_t i = 0; i < run; ++i) row += static_cast<int>(runs[i].size());
    if (run == runs.size()) return {run, 0, row};
    const auto& rows = runs[run];
    const auto at = std::partition_point(rows.begin(), rows.end(),
                                         [&](const IndexedRow& r) { return !after(r); });
    const auto offset = static_cast<std::size_t>(at - rows.begin());
    return {run, offset, row + static_cast<int>(offset)};
}

}  // namespace

int FindIndexedRow(const DeviceRowIndex& index, const char* text) {
    const IndexedRow probe = RowFor(text, nullptr);
    const Place place =
        PlaceOf(index, [&](const IndexedRow& row) { return Compare(row, probe, text) >= 0; });
    if (place.run == index.runs.size() ||
        Compare(index.runs[place.run][place.offset], probe, text) != 0)
        return -1;
    return place.row;
}

int SortedRowFor(const DeviceRowIndex& index, const char* text) {
    const IndexedRow probe = RowFor(text, nullptr);
    return PlaceOf(index, [&](const IndexedRow& row) { return Compare(row, probe, text) > 0; }).row;
}

void RecordInsertedRow(DeviceRowIndex& index, int row, const char* text) {
    const int count = IndexedRowCount(index);
    if (row < 0 || row > count) row = count;
    index.texts.emplace_back(text);
    const IndexedRow entry = RowFor(text, &index.texts.back());
    auto& runs = index.runs;
    std::size_t run = 0;
    int before = 0;
    // A row at the end of a run goes into that run, so that appending never opens a new one.
    while (run + 1 < runs.size() && row > before + static_cast<int>(runs[run].size())) {
        before += static_cast<int>(runs[run].size());
        ++run;
    }
    if (runs.empty()) runs.emplace_back();
    auto& rows = runs[run];
    rows.insert(rows.begin() + (row - before), entry);
    if (rows.size() >= kRunSplitSize) {
        std::vector<IndexedRow> upper(rows.begin() + kRunSplitSize / 2, rows.end());
        rows.resize(kRunSplitSize / 2);
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(run) + 1, std::move(upper));
    }
}

int IndexedRowCount(const DeviceRowIndex& index) {
    // One text is stored for every row recorded.
    return static_cast<int>(index.texts.size());
}

const std::string& IndexedRowText(const DeviceRowIndex& index, int row) {
    for (const auto& rows : index.runs) {
        if (row < static_cast<int>(rows.size())) return *rows[static_cast<std::size_t>(row)].text;
        row -= static_cast<int>(rows.size());
    }
    static const std::string none;
    return none;
}

void ClearRowIndex(DeviceRowIndex& index) {
    index.runs.clear();
    index.texts.clear();
}
