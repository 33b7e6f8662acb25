// What a cell holds once the workbook writer has written it (value_as_written), the form the
// commands list under "written": checked against the written workbook read back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/export/xlsx_writer.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test::cells;

// Writes one value per row under a header, saves the workbook and reads it back, then holds both
// value_as_written and the cell read back to the same expected value. A change in the writer alone
// breaks the read-back check, a change in value_as_written alone breaks the other, so the two have
// to move together.
TEST(ValueAsWritten, MatchesTheWorkbookReadBack) {
    struct Case {
        const char* name;
        reading::Value in;
        reading::Value expected;
    };
    // Past the 32,767 characters a cell may hold, so the last 7,233 are cut.
    const std::string long_text(40'000, 'a');
    const Case cases[] = {
        {"a number", N(2.5), N(2.5)},
        {"NaN is an empty cell", N(std::nan("")), E()},
        {"infinity is its text", N(std::numeric_limits<double>::infinity()), S("inf")},
        {"minus infinity", N(-std::numeric_limits<double>::infinity()), S("-inf")},
        {"a date-time", D(2024, 3, 15, 10, 30), D(2024, 3, 15, 10, 30)},
        {"a date before Excel's calendar is its text", D(1899, 12, 31), S("1899-12-31 00:00:00")},
        {"a truth value", test::B(true), test::B(true)},
        {"a formula-like text stays the text", S("=SUM(A1)"), S("=SUM(A1)")},
        {"an escape look-alike stays as typed", S("_x0041_ e _X00e8_"), S("_x0041_ e _X00e8_")},
        {"an invalid byte becomes U+FFFD",
         S("a\xff"
           "b"),
         S("a\xEF\xBF\xBD"
           "b")},
        {"a NUL is dropped", S(std::string("a\0b", 3)), S("ab")},
        {"a text longer than a cell is cut", S(long_text), S(long_text.substr(0, 32'767))},
    };
    test::TempDir dir;
    const std::string path = dir.file("valori.xlsx");
    {
        exports::XlsxWriter w(path);
        exports::XlsxSheet& sheet = w.add_sheet();
        sheet.write_text(0, 0, "v");
        // Row 0 holds the header, so case i is written to row i + 1 and comes back as table row i.
        for (std::size_t i = 0; i < std::size(cases); ++i)
            sheet.write(static_cast<std::uint32_t>(i + 1), 0, cases[i].in);
        w.save();
    }
    const reading::Table back = reading::read_workbook_table(path);
    // The NaN case leaves a blank row in the middle, which must still count. ASSERT stops here,
    // before the loop indexes rows that are not there.
    ASSERT_EQ(back.row_count(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(exports::value_as_written(cases[i].in), cases[i].expected);
        EXPECT_EQ(back.value(i, 0), cases[i].expected);
    }
}

}  // namespace
}  // namespace orva
