#pragma once
// The texts of the device list's column 0 in row order, kept by a front end beside its list
// control: a row is found and a new row placed by binary search instead of a walk from the top.
// The order is the list's: ascending, letter case ignored, a new row after the rows that
// compare equal to it.

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// <0, 0 or >0 as `a` sorts before, with or after `b`: bytes compared with A to Z read as a to z
// (strcasecmp in the C locale).
int CompareRowTexts(const char* a, const char* b);

// A MAC text of a six-byte address (17 characters) fits a head whole.
inline constexpr std::size_t kRowHeadSize = 24;

// One row: the first bytes of its text, case folded and zero padded, and the whole text. The
// heads alone decide most comparisons, so a search stays within the one array.
struct IndexedRow {
    std::array<unsigned char, kRowHeadSize> head;
    const std::string* text;
};

// The rows in row order, cut into runs of a few hundred: an insert moves the rows of one run
// only, and a search finds the run first.
struct DeviceRowIndex {
    std::deque<std::string> texts;              // stable storage, in order of insertion
    std::vector<std::vector<IndexedRow>> runs;  // no run is empty
};

// The first row whose text equals `text`, letter case ignored, or -1.
int FindIndexedRow(const DeviceRowIndex& index, const char* text);
// The row a new row with `text` takes: after every row that sorts before it or equal to it.
int SortedRowFor(const DeviceRowIndex& index, const char* text);
// Records a row with `text` inserted at `row` (0 to the row count).
void RecordInsertedRow(DeviceRowIndex& index, int row, const char* text);
int IndexedRowCount(const DeviceRowIndex& index);
// The text of `row` (0 to the row count - 1).
const std::string& IndexedRowText(const DeviceRowIndex& index, int row);
void ClearRowIndex(DeviceRowIndex& index);

// The row of `text` as the index finds it and the control confirms it (`rowTextIs(row, text)`):
// where the control's rows changed behind the index's back, `rebuild()` reads them into the
// index again and the search is made once more. -1 when the control holds no such row.
template <typename RowTextIs, typename Rebuild>
int FindConfirmedRow(DeviceRowIndex& index, const char* text, RowTextIs rowTextIs,
                     Rebuild rebuild) {
    const int row = FindIndexedRow(index, text);
    if (row < 0 || rowTextIs(row, text)) return row;
    rebuild();
    const int again = FindIndexedRow(index, text);
    return again >= 0 && rowTextIs(again, text) ? again : -1;
}

// The index a front end keeps beside its list control. Only the front end's insert adds rows
// (and records them); a list that was emptied or replaced, that is another control or another
// row count, is read into the index again.
struct ControlRowIndex {
    const void* control = nullptr;
    DeviceRowIndex rows;
};

// Reads the `rowCount` rows of `control` into `held`: `rowText(row)` gives a row's text.
template <typename RowText>
void ReadControlRows(ControlRowIndex& held, const void* control, int rowCount, RowText rowText) {
    held.control = control;
    ClearRowIndex(held.rows);
    for (int row = 0; row < rowCount; ++row)
        RecordInsertedRow(held.rows, row, rowText(row).c_str());
}

// The index of `control`, read again where it was not read from that control or where the
// control's row count differs from its own.
template <typename RowText>
DeviceRowIndex& IndexOfControl(ControlRowIndex& held, const void* control, int rowCount,
                               RowText rowText) {
    if (held.control != control || IndexedRowCount(held.rows) != rowCount)
        ReadControlRows(held, control, rowCount, rowText);
    return held.rows;
}
