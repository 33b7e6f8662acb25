/*
 * Runs tables of literal texts through the date parser, then through the cell, value and column
 * readers built on the same date rules. Readable texts are compared with an instant built by `at`,
 * unreadable ones with nullopt. The last test puts cells of several kinds in one column and makes
 * the column reader agree with the single-cell reader row by row.
 */
#include "core/reading/date_parse.h"

#include <gtest/gtest.h>

#include "table_fixtures.h"

namespace orva {
namespace {

struct DateCase {
    const char* name;
    const char* text;
    reading::DateOrder order;
    std::optional<reading::Millis> expected;
};

// 05/03/2024 is 5 March under kDay and 3 May under kMonth.
constexpr auto kDay = reading::DateOrder::DayFirst;
constexpr auto kMonth = reading::DateOrder::MonthFirst;

using test::at;

TEST(ParseDateText, Forms) {
    // The order is a preference, not a demand: ISO texts ignore it, and 13/03/2024 under month
    // first still gives 13 March because there is no month 13. Two-digit years turn between 68 and
    // 69, so 5/3/68 is 2068 and 5/3/69 is 1969. A text without a day gives the first of the month.
    const DateCase cases[] = {
        {"iso", "2024-03-05", kDay, at(2024, 3, 5)},
        {"iso month first too", "2024-03-05", kMonth, at(2024, 3, 5)},
        {"iso with time", "2024-03-05 10:30:00", kDay, at(2024, 3, 5, 10, 30)},
        {"iso with T", "2024-03-05T10:30:00", kDay, at(2024, 3, 5, 10, 30)},
        {"iso with fraction", "2024-03-05 10:30:15.250", kDay, at(2024, 3, 5, 10, 30, 15, 250)},
        {"iso slashes", "2024/03/05", kDay, at(2024, 3, 5)},
        {"iso year-month", "2024-03", kDay, at(2024, 3, 1)},
        {"day first", "05/03/2024", kDay, at(2024, 3, 5)},
        {"month first", "05/03/2024", kMonth, at(2024, 5, 3)},
        {"month first impossible", "13/03/2024", kMonth, at(2024, 3, 13)},
        {"day first impossible", "03/13/2024", kDay, at(2024, 3, 13)},
        {"dots", "5.3.2024", kDay, at(2024, 3, 5)},
        {"two-digit year", "05-03-24", kDay, at(2024, 3, 5)},
        {"two-digit year 68", "5/3/68", kDay, at(2068, 3, 5)},
        {"two-digit year 69", "5/3/69", kDay, at(1969, 3, 5)},
        {"month and year", "03/2024", kDay, at(2024, 3, 1)},
        {"time after day first", "05/03/2024 10:30", kDay, at(2024, 3, 5, 10, 30)},
        {"pm", "05/03/2024 10:30 PM", kDay, at(2024, 3, 5, 22, 30)},
        {"12 am", "05/03/2024 12:05 am", kDay, at(2024, 3, 5, 0, 5)},
        {"blanks", "  15/03/2024 ", kDay, at(2024, 3, 15)},
        {"leap day", "29/02/2024", kDay, at(2024, 2, 29)},
        {"english", "15 March 2024", kDay, at(2024, 3, 15)},
        {"italian", "15 marzo 2024", kDay, at(2024, 3, 15)},
        {"italian upper", "1 DICEMBRE 2023", kDay, at(2023, 12, 1)},
        {"abbreviated dashes", "15-mar-2024", kDay, at(2024, 3, 15)},
        {"abbreviated italian", "3 giu 2024", kDay, at(2024, 6, 3)},
        {"abbreviated with dot", "3 sett. 2024", kDay, at(2024, 9, 3)},
        {"sept", "Sept 3, 2024", kDay, at(2024, 9, 3)},
        {"month name first", "March 15, 2024", kDay, at(2024, 3, 15)},
        {"month and year by name", "mar 2024", kDay, at(2024, 3, 1)},
        {"italian month and year", "Maggio 2024", kDay, at(2024, 5, 1)},
        {"name with time", "15 March 2024 08:15", kDay, at(2024, 3, 15, 8, 15)},
        {"name two-digit year", "15-mar-24", kDay, at(2024, 3, 15)},
    };
    // The unqualified call is found through the namespace of c.order's type. The call in the next
    // test passes just a text, so it has to be qualified.
    for (const auto& c : cases)
        EXPECT_EQ(parse_date_text(c.text, c.order), c.expected) << c.name << ": " << c.text;
}

TEST(ParseDateText, UnreadableTexts) {
    // The whole text has to make sense: a valid date followed by words, or by an impossible time
    // such as 10:61 or 13:00 pm, is refused outright and not cut down to its date. 13/13/2024
    // fails in either order.
    const char* texts[] = {"",
                           "   ",
                           "abc",
                           "45000",
                           "32/13/2024",
                           "13/13/2024",
                           "2024-02-30",
                           "29/02/2023",
                           "00/00/0000",
                           "15 foo 2024",
                           "2024-03-05 25:00",
                           "05/03/2024 10:61",
                           "05/03/2024 13:00 pm",
                           "0000-01-01",
                           "2024-03-05 10:30 and more",
                           "15/03"};
    for (const char* t : texts) EXPECT_EQ(reading::parse_date_text(t), std::nullopt) << t;
}

TEST(ReadDate, CellsOfEachKind) {
    using namespace test;
    // The last row repeats the text of the second, so the column reader meets the same text twice
    // and must answer alike both times.
    const reading::Table t = make_table({"d"}, {{D(2024, 3, 15, 10)},
                                                {S("15/03/2024")},
                                                {N(45000)},
                                                {B(true)},
                                                {E()},
                                                {reading::Value::time_of_day(3600000)},
                                                {S("15/03/2024")}});
    EXPECT_EQ(read_date_cell(t, 0, 0), at(2024, 3, 15, 10));  // used as it is
    EXPECT_EQ(read_date_cell(t, 1, 0), at(2024, 3, 15));
    EXPECT_EQ(read_date_cell(t, 2, 0), std::nullopt);  // a plain number is not a date
    EXPECT_EQ(read_date_cell(t, 3, 0), std::nullopt);
    EXPECT_EQ(read_date_cell(t, 4, 0), std::nullopt);
    EXPECT_EQ(read_date_cell(t, 5, 0), std::nullopt);
    // The values above pin down read_date_cell, so here it can serve as the reference for the
    // column reader.
    reading::DateColumnReader read(t, 0);
    for (std::size_t r = 0; r < t.row_count(); ++r)
        EXPECT_EQ(read(r), read_date_cell(t, r, 0)) << "row " << r;
    EXPECT_EQ(read_date_value(S("05/03/2024"), kMonth), at(2024, 5, 3));
    EXPECT_EQ(read_date_value(N(45000)), std::nullopt);
}

}  // namespace
}  // namespace orva
