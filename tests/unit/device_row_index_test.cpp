// The row index that the front ends keep beside their list controls must place and find rows
// exactly as the list orders them: ascending, letter case ignored, a new row after the rows that
// compare equal to it. Checked against an independent statement of that order and against the
// fake's list, which walks its rows from the top.

#include "app/device_row_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace {

std::string Lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The rows after inserting `texts` one by one: a stable sort by the lowered text.
std::vector<std::string> ExpectedRows(std::vector<std::string> texts) {
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return Lowered(a) < Lowered(b);
    });
    return texts;
}

std::vector<std::string> Rows(const DeviceRowIndex& index) {
    std::vector<std::string> rows;
    for (int row = 0; row < IndexedRowCount(index); ++row)
        rows.push_back(IndexedRowText(index, row));
    return rows;
}

void InsertAll(DeviceRowIndex& index, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        RecordInsertedRow(index, SortedRowFor(index, text.c_str()), text.c_str());
}

struct OrderCase {
    const char* name;
    std::vector<std::string> inserted;
    std::vector<std::string> rows;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class RowOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RowOrderTest, RowsStandInTheListsOrder) {
    DeviceRowIndex index;
    InsertAll(index, GetParam().inserted);
    EXPECT_EQ(Rows(index), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowOrderTest,
    ::testing::Values(
        OrderCase{"Ascending",
                  {"08-00-27-00-00-01", "00-0A-1B-2D-3E-4F", "00-0A-1B-2D-3E-50"},
                  {"00-0A-1B-2D-3E-4F", "00-0A-1B-2D-3E-50", "08-00-27-00-00-01"}},
        OrderCase{"CaseIgnored", {"0B", "0a", "0C", "0A1"}, {"0a", "0A1", "0B", "0C"}},
        // Equal texts, whatever their case, keep the order in which they came.
        OrderCase{"EqualTextsAfterEarlierOnes",
                  {"0a-ff", "0A-FF", "0a-fF", "00"},
                  {"00", "0a-ff", "0A-FF", "0a-fF"}},
        // Letters fold to lower case, as strcasecmp does: "_" sorts before every letter.
        OrderCase{"FoldsToLowerCase", {"AB", "A_", "Aa"}, {"A_", "Aa", "AB"}},
        // Texts that agree in their first 24 bytes (the index's heads) and differ after them.
        OrderCase{"LongTexts",
                  {"00-00-00-00-00-00-00-00-0A-bB", "00-00-00-00-00-00-00-00-0a-Ba",
                   "00-00-00-00-00-00-00-00-0A"},
                  {"00-00-00-00-00-00-00-00-0A", "00-00-00-00-00-00-00-00-0a-Ba",
                   "00-00-00-00-00-00-00-00-0A-bB"}},
        OrderCase{"PrefixFirst", {"00-0A-1B", "00-0A", "00"}, {"00", "00-0A", "00-0A-1B"}},
        OrderCase{"HighBytesAfterAscii", {"\xC3\xA9", "z", "Z0"}, {"z", "Z0", "\xC3\xA9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RowFindTest, FindsTheFirstOfEqualRowsAndNothingElse) {
    DeviceRowIndex index;
    EXPECT_EQ(FindIndexedRow(index, "00"), -1);
    InsertAll(index, {"0B", "0a", "0A", "0C"});  // rows: 0a 0A 0B 0C
    EXPECT_EQ(FindIndexedRow(index, "0A"), 0);
    EXPECT_EQ(FindIndexedRow(index, "0a"), 0);
    EXPECT_EQ(FindIndexedRow(index, "0c"), 3);
    EXPECT_EQ(FindIndexedRow(index, "0"), -1);    // a prefix is not the whole text
    EXPECT_EQ(FindIndexedRow(index, "0AB"), -1);  // nor is a longer text
    EXPECT_EQ(FindIndexedRow(index, "0D"), -1);
}

// A control whose rows changed behind the index's back (a row added by another way): the index is
// read again from the control, once, and the row is the control's; a device the control does not
// hold is not found, however the index was.
TEST(RowFindTest, RowsChangedBehindTheIndexAreReadAgainOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> control;  // the control's rows when the look-up is made
        const char* sought;
        int row;
    };
    const Case cases[] = {
        {"unchanged", {"0A", "0B", "0C"}, "0B", 1},
        {"a row added before it", {"0A", "0AA", "0B", "0C"}, "0B", 2},
        {"replaced", {"0A", "0D", "0E"}, "0B", -1},
        {"absent from both", {"0A", "0B", "0C"}, "0F", -1},
    };
    for (const Case& c : cases) {
        DeviceRowIndex index;
        InsertAll(index, {"0A", "0B", "0C"});
        int rebuilds = 0;
        const int row = FindConfirmedRow(
            index, c.sought,
            [&](int at, const char* text) {
                return at < static_cast<int>(c.control.size()) &&
                       CompareRowTexts(c.control[at].c_str(), text) == 0;
            },
            [&] {
                ++rebuilds;
                ClearRowIndex(index);
                for (std::size_t at = 0; at < c.control.size(); ++at)
                    RecordInsertedRow(index, static_cast<int>(at), c.control[at].c_str());
            });
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_LE(rebuilds, 1) << c.name;
    }
}

// A front end's list control, held in a vector, as the index reads it.
struct VectorRows {
    std::vector<std::string>* shown;

    const void* control() const { return shown; }
    int count() const { return static_cast<int>(shown->size()); }
    std::string text(int row) const { return (*shown)[static_cast<std::size_t>(row)]; }
    bool shows(int row, const char* wanted) const {
        return row < count() && CompareRowTexts(text(row).c_str(), wanted) == 0;
    }
};

// A new row goes where the index sorts it: after the rows equal to it. Where the control puts it
// elsewhere (a list view that sorts by itself puts it before them), refuses it, or was emptied
// behind the index's back, the index still holds the control's rows, and a row is found where
// the control shows it.
TEST(ControlRowTest, IndexFollowsWhereTheControlPutsTheRow) {
    enum class Control { Sorts, BeforeEqualRows, Refuses, EmptiedBefore };
    struct Case {
        const char* name;
        Control control;
        std::vector<std::string> rows;  // the control's rows after "0a" is inserted
        int placed;
    };
    const Case cases[] = {
        {"placed as sorted", Control::Sorts, {"0A", "0a", "0C"}, 1},
        {"placed before its equal", Control::BeforeEqualRows, {"0a", "0A", "0C"}, 0},
        {"refused", Control::Refuses, {"0A", "0C"}, -1},
        {"emptied behind the index", Control::EmptiedBefore, {"0a"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        const VectorRows rows{&shown};
        ControlRowIndex held;
        auto asSorted = [&shown](const char* text) {
            return [&shown, text](int row) {
                shown.insert(shown.begin() + row, text);
                return row;
            };
        };
        InsertControlRow(held, rows, "0C", asSorted("0C"));
        InsertControlRow(held, rows, "0A", asSorted("0A"));
        if (c.control == Control::EmptiedBefore) shown.clear();
        const int placed = InsertControlRow(held, rows, "0a", [&](int row) {
            if (c.control == Control::Refuses) return -1;
            if (c.control == Control::BeforeEqualRows) row = 0;
            shown.insert(shown.begin() + row, "0a");
            return row;
        });
        EXPECT_EQ(placed, c.placed) << c.name;
        ASSERT_EQ(shown, c.rows) << c.name;
        EXPECT_EQ(Rows(held.rows), c.rows) << c.name;
        const auto c0 = std::find(c.rows.begin(), c.rows.end(), "0C");
        EXPECT_EQ(FindControlRow(held, rows, "0c"),
                  c0 == c.rows.end() ? -1 : static_cast<int>(c0 - c.rows.begin()))
            << c.name;
        EXPECT_EQ(FindControlRow(held, rows, "0A"), 0) << c.name;  // the first of the equal rows
    }
}

// 10,000 random inserts with mixed case and repeated texts: the order equals the stable sort,
// the fake's walk from the top places every row where the index does, and every look-up gives
// the first row that a walk from the top would find.
TEST(RowIndexAtScaleTest, TenThousandRandomInsertsMatchTheWalkFromTheTop) {
    std::mt19937 random(14);
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; ++i) {
        char text[18];
        // Few distinct values in the first bytes, so that equal texts and long common prefixes
        // are frequent.
        std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", 2u,
                      static_cast<unsigned>(random() % 4), static_cast<unsigned>(random() % 256),
                      static_cast<unsigned>(random() % 8), 0xAEu,
                      static_cast<unsigned>(random() % 64));
        std::string t = text;
        if (random() % 3 == 0) t = Lowered(t);
        texts.push_back(t);
    }

    ResetFake();
    DeviceRowIndex index;
    for (const std::string& text : texts) {
        const int row = SortedRowFor(index, text.c_str());
        RecordInsertedRow(index, row, text.c_str());
        ASSERT_EQ(InsertDeviceRow(Fake().mainWindow, text.c_str()), row) << text;
    }
    const std::vector<std::string> rows = Rows(index);
    EXPECT_EQ(rows, ExpectedRows(texts));
    ASSERT_EQ(IndexedRowCount(index), 10000);

    std::vector<std::string> probes = {"02-04-00-00-AE-00",  // absent
                                       "02-00-00-00-AE"};    // a prefix of present texts
    for (std::size_t i = 0; i < texts.size(); i += 7)
        probes.push_back(i % 2 ? Lowered(texts[i]) : texts[i]);
    for (const std::string& probe : probes) {
        int first = -1;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (Lowered(rows[row]) == Lowered(probe)) {
                first = static_cast<int>(row);
                break;
            }
        }
        ASSERT_EQ(FindIndexedRow(index, probe.c_str()), first) << probe;
        ASSERT_EQ(FindDeviceRow(Fake().mainWindow, probe.c_str()), first) << probe;
    }
}

TEST(RowIndexTest, ClearedIndexStartsAgain) {
    DeviceRowIndex index;
    InsertAll(index, {"0B", "0A"});
    ClearRowIndex(index);
    EXPECT_EQ(IndexedRowCount(index), 0);
    EXPECT_EQ(FindIndexedRow(index, "0A"), -1);
    InsertAll(index, {"0C"});
    EXPECT_EQ(Rows(index), std::vector<std::string>{"0C"});
}

}  // namespace
