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

// A front end's list control as its index reads it, `rows` below: a small value with
//     const void* control() const;                  the control, told apart from another one
//     int count() const;                            its number of rows
//     std::string text(int row) const;              the column-0 text of `row`
//     bool shows(int row, const char* text) const;  whether `row` shows `text`

// Reads the `rowCount` rows of the control into `held`.
template <typename ListRows>
void ReadControlRows(ControlRowIndex& held, const ListRows& rows, int rowCount) {
    held.control = rows.control();
    ClearRowIndex(held.rows);
    for (int row = 0; row < rowCount; ++row)
        RecordInsertedRow(held.rows, row, rows.text(row).c_str());
}

template <typename ListRows>
void ReadControlRows(ControlRowIndex& held, const ListRows& rows) {
    ReadControlRows(held, rows, rows.count());
}

// The index of the control, read again where it was not read from that control or where the
// control's row count differs from its own.
template <typename ListRows>
DeviceRowIndex& IndexOfControl(ControlRowIndex& held, const ListRows& rows) {
    const int rowCount = rows.count();
    if (held.control != rows.control() || IndexedRowCount(held.rows) != rowCount)
        ReadControlRows(held, rows, rowCount);
    return held.rows;
}

// The control's row that shows `text`, as FindConfirmedRow finds it; -1 when there is none.
template <typename ListRows>
int FindControlRow(ControlRowIndex& held, const ListRows& rows, const char* text) {
    return FindConfirmedRow(
        IndexOfControl(held, rows), text,
        [&rows](int row, const char* shown) { return rows.shows(row, shown); },
        [&] { ReadControlRows(held, rows); });
}

// Places a row with `text` in the control where the order puts it: `insert(row)` inserts it
// there and returns the row the control gave it, negative when it refused. The index records
// the row where it went as asked; where the control placed it elsewhere, the control is read
// again. The row the control gave.
template <typename ListRows, typename Insert>
int InsertControlRow(ControlRowIndex& held, const ListRows& rows, const char* text, Insert insert) {
    DeviceRowIndex& index = IndexOfControl(held, rows);
    const int row = SortedRowFor(index, text);
    const int placed = insert(row);
    if (placed == row)
        RecordInsertedRow(index, placed, text);
    else if (placed >= 0)
        ReadControlRows(held, rows);
    return placed;
}
