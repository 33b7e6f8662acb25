/*
 * Checks two steps that turn text into typed values: parse_numeric_text on single strings and
 * infer_column_types on a finished Table. The column test fills a sheet cell by cell with its
 * headers in sheet row 0, turns it into a Table and infers in place. Row 0 of the Table is
 * therefore row 1 of the sheet.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "reading/sheet_builder.h"
#include "reading/type_inference.h"

using namespace orva;

TEST(NumericText, ReadsWholeNumberFormsOnly) {
    struct Row {
        const char* text;
        std::optional<double> want;
    };
    const Row rows[] = {
        {"12345", 12345}, {" 2.5 ", 2.5}, {"1.", 1}, {".5", 0.5}, {"-3", -3}, {"+4", 4}, {"1e3", 1000},
        {"1E-2", 0.01},   {"abc", {}},   {"12a", {}}, {"1e", {}},  {"", {}},  {".", {}},  {"0x10", {}},
        {"1 2", {}},      {"--1", {}},   {"1,5", {}},
    };
    for (const auto& r : rows) {
        auto got = parse_numeric_text(r.text);
        EXPECT_EQ(got.has_value(), r.want.has_value()) << r.text;
        if (got && r.want) {
            EXPECT_DOUBLE_EQ(*got, *r.want) << r.text;
        }
    }
    // std::isinf accepts either sign, so this pins that the word is read as an infinity but not
    // which one.
    EXPECT_TRUE(std::isinf(*parse_numeric_text("-Infinity")));
}

TEST(ColumnTypes, NumericTextsBecomeNumbersOnlyWhenTheWholeColumnReadsAsNumbers) {
    SheetBuilder b(1);
    const char* headers[] = {"all_numeric", "mixed_with_word", "bools", "bools_with_empty", "with_date"};
    for (std::uint32_t c = 0; c < 5; ++c) b.set_text(0, c, headers[c]);
    b.set_text(1, 0, "101");
    b.set_number(2, 0, 102);
    b.set_text(3, 0, " 2.5");
    b.set_text(1, 1, "12");
    b.set_text(2, 1, "abc");
    b.set_text(1, 2, "True");
    b.set_text(2, 2, "false");
    b.set_bool(3, 2, true);
    // Rows 2 and 3 of this column are never set, so the finished table has empty cells under the
    // one truth text.
    b.set_text(1, 3, "TRUE");
    b.set_text(1, 4, "7");
    b.set_datetime(2, 4, 0);
    Table t = b.finish();
    infer_column_types(t);
    EXPECT_EQ(t.type(0, 0), CellType::Number);
    // Table row 2 is sheet row 3: the text " 2.5" became a number in spite of its leading blank.
    EXPECT_EQ(t.number(2, 0), 2.5);
    EXPECT_EQ(cell_text(t, 0, 0), "101.0");  // the column has a fraction: decimal form
    EXPECT_EQ(t.type(0, 1), CellType::Text);
    EXPECT_EQ(t.text(0, 1), "12");
    EXPECT_EQ(t.type(0, 2), CellType::Bool);
    EXPECT_FALSE(t.truth(1, 2));
    EXPECT_EQ(t.type(0, 3), CellType::Text) << "a column of truth texts with empty cells stays text";
    // The real date in the second row keeps the text "7" from turning into a number.
    EXPECT_EQ(t.type(0, 4), CellType::Text);
}
