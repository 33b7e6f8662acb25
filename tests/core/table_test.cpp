/*
 * Pins the text that numbers, dates, times and truth values turn into, and how cells set one at a
 * time become a table. A SheetBuilder is told which row holds the headers, takes cells by
 * zero-based sheet row and column, and hands over a Table from finish(). Table rows count from the
 * one below the header, so sheet row 1 is table row 0 when the header comes first. The text of a
 * number depends on its whole column as well as its cell, so that test builds a sheet before
 * reading cells. The calendar functions are checked as inverses over a wide span of days.
 */
#include "core/reading/table.h"

#include <gtest/gtest.h>

#include "core/reading/sheet_builder.h"

using namespace orva;

TEST(TextForm, NumbersFollowTheShortestRoundTripForm) {
    struct Row {
        const char* name;
        double v;
        bool decimal;
        const char* want;
    };
    const Row rows[] = {
        {"whole in an integer column", 150, false, "150"},
        {"whole in a decimal column", 150, true, "150.0"},
        {"fraction", 150.5, false, "150.5"},
        {"a tenth", 0.1, true, "0.1"},
        {"small uses an exponent", 1e-05, true, "1e-05"},
        {"1e-4 is still fixed", 0.0001, true, "0.0001"},
        {"1e16 and beyond use an exponent", 1.5e16, true, "1.5e+16"},
        {"below 1e16 is fixed", 1234567890123456.0, true, "1234567890123456.0"},
        {"negative whole", -3, false, "-3"},
        {"negative fraction", -2.5, false, "-2.5"},
        {"zero decimal", 0, true, "0.0"},
        {"thirds", 1.0 / 3, false, "0.3333333333333333"},
        {"large whole in integer column", 1e20, false, "1e+20"},
    };
    for (const auto& r : rows) EXPECT_EQ(reading::format_number(r.v, r.decimal), r.want) << r.name;
}

TEST(TextForm, ColumnDecimalFormDependsOnFractionsAndEmpties) {
    reading::SheetBuilder b(1);
    b.set_text(0, 0, "ints");
    b.set_text(0, 1, "with_empty");
    b.set_text(0, 2, "with_fraction");
    b.set_text(0, 3, "mixed");
    b.set_number(1, 0, 150);
    b.set_number(2, 0, 200);
    // Row 2 of this column is left unset, and that gap alone turns 150 into 150.0. Text in the
    // column, as in the mixed one, does not.
    b.set_number(1, 1, 150);
    b.set_number(1, 2, 150);
    b.set_number(2, 2, 150.5);
    b.set_number(1, 3, 150);
    b.set_text(2, 3, "abc");
    reading::Table t = b.finish();
    ASSERT_EQ(t.column_count(), 4u);
    ASSERT_EQ(t.row_count(), 2u);
    EXPECT_EQ(cell_text(t, 0, 0), "150");
    EXPECT_EQ(cell_text(t, 0, 1), "150.0");
    EXPECT_EQ(cell_text(t, 0, 2), "150.0");
    EXPECT_EQ(cell_text(t, 1, 2), "150.5");
    EXPECT_EQ(cell_text(t, 0, 3), "150");
    EXPECT_EQ(cell_text(t, 1, 3), "abc");
}

TEST(TextForm, DatesTimesAndTruthValues) {
    EXPECT_EQ(reading::format_datetime(reading::millis_from_civil(2024, 3, 15)), "2024-03-15 00:00:00");
    EXPECT_EQ(reading::format_datetime(reading::millis_from_civil(1899, 12, 31, 23, 59, 58)),
              "1899-12-31 23:59:58");
    EXPECT_EQ(reading::format_datetime(reading::millis_from_civil(2024, 3, 15, 10, 30, 0, 500)),
              "2024-03-15 10:30:00.500000");
    EXPECT_EQ(reading::format_time(((10 * 60) + 30) * 60'000LL), "10:30:00");
    EXPECT_EQ(value_text(reading::Value::boolean(true)), "True");
    EXPECT_EQ(value_text(reading::Value::boolean(false)), "False");
    EXPECT_EQ(reading::format_date_dmy(reading::millis_from_civil(2024, 1, 5)), "05/01/2024");
}

TEST(SheetBuilder, HeadersAreNamedAndDeduplicated) {
    reading::SheetBuilder b(1);
    b.set_text(0, 0, "code");
    b.set_number(0, 1, 2024);
    b.set_text(0, 3, "code");
    b.set_text(0, 4, "code.1");
    b.set_text(0, 5, "code");
    b.set_number(1, 6, 1);
    reading::Table t = b.finish();
    // Sheet columns 2 and 6 have no header and are named by their zero-based index. The second
    // code takes code.1, so the literal code.1 after it becomes code.1.1 and the third code moves
    // on to code.2.
    std::vector<std::string> want = {"code",     "2024",   "Unnamed: 2", "code.1",
                                     "code.1.1", "code.2", "Unnamed: 6"};
    EXPECT_EQ(t.column_names(), want);
}

TEST(SheetBuilder, MissingMarkersAreEmptyAndTrailingEmptyRowsDrop) {
    reading::SheetBuilder b(1);
    b.set_text(0, 0, "a");
    b.set_text(1, 0, "x");
    // row 2 empty inside the data: kept
    b.set_text(3, 0, "NA");
    b.set_text(4, 0, "n/a");
    b.set_text(5, 0, "N.A.");
    b.set_blank(9, 0);
    b.set_text(10, 0, "");
    reading::Table t = b.finish();
    // Sheet rows 1 to 5 remain. N.A. is ordinary text, not a missing marker, so row 5 is the last
    // one with content and the blanks in rows 9 and 10 are dropped.
    ASSERT_EQ(t.row_count(), 5u);
    EXPECT_EQ(t.text(0, 0), "x");
    EXPECT_TRUE(t.is_empty(1, 0));
    EXPECT_TRUE(t.is_empty(2, 0));
    EXPECT_TRUE(t.is_empty(3, 0));
    EXPECT_EQ(t.text(4, 0), "N.A.");
}

TEST(SheetBuilder, HeaderRowFurtherDownSkipsTheRowsAbove) {
    // The header row counts from 1 here but from 0 in the set calls, so 3 means sheet row 2. The
    // wide title in column 5 above it must not add columns.
    reading::SheetBuilder b(3);
    b.set_text(0, 0, "title");
    b.set_text(0, 5, "wide title");
    b.set_text(2, 0, "h1");
    b.set_text(2, 1, "h2");
    b.set_number(3, 0, 1);
    b.set_number(3, 1, 2);
    reading::Table t = b.finish();
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"h1", "h2"}));
    ASSERT_EQ(t.row_count(), 1u);
    EXPECT_EQ(t.number(0, 1), 2);
}

TEST(Calendar, CivilRoundTrip) {
    // The range reaches about 2190 years either side of 1970, so negative day numbers and leap
    // centuries are covered.
    for (std::int64_t d = -800000; d < 800000; d += 97) {
        const reading::CivilDate c = reading::civil_from_days(d);
        ASSERT_EQ(reading::days_from_civil(c.year, c.month, c.day), d);
    }
    EXPECT_EQ(reading::days_from_civil(1970, 1, 1), 0);
    EXPECT_TRUE(reading::is_valid_civil(2024, 2, 29));
    EXPECT_FALSE(reading::is_valid_civil(2023, 2, 29));
    EXPECT_FALSE(reading::is_valid_civil(2023, 13, 1));
}
