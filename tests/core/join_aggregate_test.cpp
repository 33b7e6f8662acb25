// The consolidation: the plan, the typing of chosen columns, the grouping,
// the aggregates, and the join as the export builds it.

#include "core/preparation/join_aggregate.h"

#include <gtest/gtest.h>

#include "join_test_cells.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test;
using Strings = std::vector<std::string>;
using TypedRows = std::vector<Strings>;

// Consolidates one table alone: without a join input the cells keep their original values, and no
// key is normalised.
preparation::ConsolidatedTable run(const reading::Table& t, const preparation::AggregationSelection& s) {
    return consolidate(t, std::nullopt, s);
}

preparation::ConsolidatedTable run_join(const reading::Table& t1, const reading::Table& t2,
                                        const preparation::AggregationSelection& s, bool keep = true,
                                        std::size_t key1 = 0, std::size_t key2 = 0) {
    // Keys of both tables are normalised together before the join and handed over with it. The key
    // arguments are column positions, and keep decides whether Table 1 rows without a partner stay
    // in the result.
    const preparation::KeyColumns keys = preparation::normalize_key_columns(t1, key1, &t2, key2);
    return consolidate(t1, preparation::JoinInput{t2, key1, key2, keys, keep}, s);
}

preparation::AggregationSelection group_by(Strings group) {
    preparation::AggregationSelection s;
    s.group = std::move(group);
    return s;
}

TEST(JoinAggregate, PlanOrderAndResultColumnNames) {
    const reading::Table t = make_table({"g", "A", "B", "C"}, {{S("x"), N(1), N(2), S("c")}});
    // Maximum is on by default and minimum is off, so a test that wants both extremes sets only
    // the minimum.
    preparation::AggregationSelection s = group_by({"g"});
    s.extremes = {"A", "B"};
    s.sum = {"B", "C"};
    s.distinct = {"A"};
    s.detail = {"C"};
    s.minimum = true;
    // Result columns are grouped by source column, in the order in which the lists first name it:
    // extremes, then sum, distinct and detail. Within one source column the operations keep a
    // fixed order, so B gives its maximum, minimum and sum side by side. A detail column gives two
    // results, a count and a list.
    EXPECT_EQ(run(t, s).table.column_names(),
              (Strings{"g", "A_MAX", "A_MIN", "A_CONTEGGIO_UNICI", "B_MAX", "B_MIN", "B_SOMMA", "C_SOMMA",
                       "C_CONTEGGIO_VALORI", "C_ELENCO_VALORI"}));

    s.maximum = false;
    s.minimum = false;
    // A is still in the plan through the distinct list, but that list comes after the sum list, so
    // B now leads.
    EXPECT_EQ(aggregation_plan(s).front().column, "B");  // the extremes give nothing
    preparation::AggregationSelection only_extremes = group_by({"g"});
    only_extremes.extremes = {"A"};
    only_extremes.maximum = false;
    // A column chosen for extremes counts as an operation only while the maximum or the minimum is
    // switched on.
    EXPECT_FALSE(has_operation(only_extremes));
    only_extremes.minimum = true;
    EXPECT_TRUE(has_operation(only_extremes));
}

TEST(JoinAggregate, ReadsAsANumber) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // Point decimals, a leading point, a sign and an exponent are read, with blanks around them
    // ignored. A decimal comma, a trailing point, an unfinished exponent, hexadecimal and the word
    // for infinity are not numbers here, even though some general-purpose parsers accept several
    // of these.
    const Case cases[] = {
        {"12", 12},
        {" 2.5 ", 2.5},
        {"1e3", 1000},
        {"1E3", 1000},
        {"-.5", -0.5},
        {"+7", 7},
        {"-2.5e-1", -0.25},
        {"1,5", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"12.", std::nullopt},
        {"1e", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
        {"15/03/2024", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(preparation::read_plain_number(c.text), c.number);
    }
}

// One extremes column of ten non-empty cells in one group, by its name and content.
TEST(JoinAggregate, ExtremesColumnTyping) {
    // Builds day-first date texts for 1 February up to n February. The leading zero is fixed, so n
    // must stay at 9 or below.
    const auto dates = [](int n) {
        Rows r;
        for (int i = 0; i < n; ++i) r.push_back({S("g"), S("0" + std::to_string(i + 1) + "/02/2024")});
        return r;
    };
    // Appends n equal cells to the rows, so each case can state its mix of readable and unreadable
    // cells as counts.
    const auto with = [](Rows r, int n, const reading::Value& v) {
        for (int i = 0; i < n; ++i) r.push_back({S("g"), v});
        return r;
    };
    struct Case {
        const char* name;
        std::string column;
        Rows rows;
        Strings max_min;  // typed MAX and MIN
        // Expected flag for both result columns. It is separate from the type of the values: a
        // date-named column of plain numbers keeps its numbers and still gets the date format.
        bool date_format;
    };
    // The letter before each expected value is its type: D date, N number, S text; a dash is an
    // empty cell. Six dates in ten cells are enough only under a date name, while eight in ten are
    // enough under other names too. Once a column is typed, cells that do not fit drop out, so zz
    // is the maximum only where the column stays text. Comparing by value matters for 10 and 9,
    // where text order would put 9 on top. In text order lower-case letters rank above capitals,
    // hence b as maximum and B as minimum.
    const Case cases[] = {
        {"date-named, 6 of 10 dates: dates",
         "Data erogazione",
         with(dates(6), 4, S("zz")),
         {"D:2024-02-06 00:00:00", "D:2024-02-01 00:00:00"},
         true},
        {"same column without the name: texts",
         "Erogazione",
         with(dates(6), 4, S("zz")),
         {"S:zz", "S:01/02/2024"},
         false},
        {"8 of 10 dates without the name: dates",
         "Erogazione",
         with(dates(8), 2, S("zz")),
         {"D:2024-02-08 00:00:00", "D:2024-02-01 00:00:00"},
         true},
        {"8 of 10 numbers: numbers",
         "Erogazione",
         with(with({}, 8, S(" 5 ")), 2, S("x")),
         {"N:5", "N:5"},
         false},
        {"numbers and number texts by value",
         "Valore",
         with(with({}, 9, N(10)), 1, S("9")),
         {"N:10", "N:9"},
         false},
        {"plain numbers in a date-named column stay numbers",
         "Data visita",
         with(with({}, 9, N(45000)), 1, N(3)),
         {"N:45000", "N:3"},
         true},
        {"texts by character code",
         "Nome",
         {{S("g"), S("b")}, {S("g"), S("B")}, {S("g"), S("a")}},
         {"S:b", "S:B"},
         false},
        {"dates stay dates",
         "Quando",
         with(with({}, 3, D(2024, 5, 1)), 1, D(2023, 1, 1)),
         {"D:2024-05-01 00:00:00", "D:2023-01-01 00:00:00"},
         true},
        {"a text conversion writes numbers as their text",
         "Misto",
         {{S("g"), N(12)}, {S("g"), S("a")}},
         {"S:a", "S:12"},
         false},
        {"a group without values has empty extremes", "Vuota", {{S("g"), E()}}, {"-", "-"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preparation::AggregationSelection s = group_by({"g"});
        s.extremes = {c.column};
        // Both extremes are needed: the result then has the group in column 0, the maximum in
        // column 1 and the minimum in column 2.
        s.minimum = true;
        const preparation::ConsolidatedTable out = run(make_table({"g", c.column}, c.rows), s);
        ASSERT_EQ(out.table.row_count(), 1u);
        EXPECT_EQ((Strings{typed(out.table, 0, 1), typed(out.table, 0, 2)}), c.max_min);
        EXPECT_EQ(out.date_format[1], c.date_format);
        EXPECT_EQ(out.date_format[2], c.date_format);
    }
}

TEST(JoinAggregate, GroupingOrderAndIdentity) {
    // Grouping values of every kind are mixed in one column, each with its own number to add, so
    // the sums show which rows were put together.
    const reading::Table t = make_table({"g", "v"}, {
                                                        {S("b"), N(1)},
                                                        {N(12), N(2)},
                                                        {S("12"), N(3)},
                                                        {N(12.0), N(4)},
                                                        {E(), N(100)},  // no group
                                                        {D(2024, 1, 1), N(5)},
                                                        {S("B"), N(6)},
                                                        {N(-1), N(7)},
                                                        {B(false), N(8)},
                                                        {reading::Value::time_of_day(3600000), N(9)},
                                                    });
    preparation::AggregationSelection s = group_by({"g"});
    s.sum = {"v"};
    // Groups are ordered by type first: numbers, dates, times, booleans, then texts, and by value
    // within a type, with capitals before lower case. The number 12 collects 2 + 4 = 6 and stays
    // apart from the text 12. The 100 of the row without a group appears nowhere.
    EXPECT_EQ(typed_rows(run(t, s).table), (TypedRows{
                                               {"N:-1", "N:7"},
                                               {"N:12", "N:6"},  // 12 and 12.0 are one value
                                               {"D:2024-01-01 00:00:00", "N:5"},
                                               {"T:01:00:00", "N:9"},
                                               {"B:False", "N:8"},
                                               {"S:12", "N:3"},  // the text 12 is another
                                               {"S:B", "N:6"},
                                               {"S:b", "N:1"},
                                           }));
}

TEST(JoinAggregate, TwoGroupingColumnsAndEmptyValues) {
    const reading::Table t = make_table({"A", "B", "v"}, {
                                                             {S("y"), N(2), N(1)},
                                                             {S("x"), N(2), N(2)},
                                                             {S("x"), N(1), N(3)},
                                                             {S("x"), E(), N(4)},
                                                             {S("y"), N(2), N(5)},
                                                         });
    preparation::AggregationSelection s = group_by({"A", "B"});
    s.sum = {"v"};
    // Sorted by the first grouping column, then the second. The y rows with 2 combine to 1 + 5 =
    // 6, though other rows lie between them. One empty grouping value is enough to leave a row
    // out, so the 4 is missing.
    EXPECT_EQ(typed_rows(run(t, s).table), (TypedRows{
                                               {"S:x", "N:1", "N:3"},
                                               {"S:x", "N:2", "N:2"},
                                               {"S:y", "N:2", "N:6"},
                                           }));
}

TEST(JoinAggregate, SumsCountsAndValueLists) {
    // Group p mixes readable numbers with cells a sum cannot use, q has only empty cells, and r
    // has decimals that binary fractions cannot hold exactly.
    const reading::Table t = make_table({"g", "n", "d"}, {
                                                             {S("p"), S("1,5"), S("a")},
                                                             {S("p"), N(2.5), S("b")},
                                                             {S("p"), S(" 3 "), S("a")},
                                                             {S("p"), D(2024, 1, 1), N(12)},
                                                             {S("q"), E(), E()},
                                                             {S("r"), N(0.1), D(2024, 3, 15)},
                                                             {S("r"), N(0.2), N(2.5)},
                                                             {S("r"), N(0.3), N(12.0)},
                                                         });
    preparation::AggregationSelection s = group_by({"g"});
    s.sum = {"n"};
    s.distinct = {"d"};
    s.detail = {"d"};
    const preparation::ConsolidatedTable out = run(t, s);
    EXPECT_EQ(out.table.column_names(),
              (Strings{"g", "n_SOMMA", "d_CONTEGGIO_UNICI", "d_CONTEGGIO_VALORI", "d_ELENCO_VALORI"}));
    // The sum of p is 2.5 + 3 = 5.5: the decimal comma text and the date add nothing and raise no
    // error. Lists hold each value once in order of first appearance, and the value count matches
    // the list, so the repeated a gives 3 and not 4. An empty group sums to 0 but has an empty
    // list. The number 12.0 is written as 12.
    EXPECT_EQ(typed_rows(out.table), (TypedRows{
                                         {"S:p", "N:5.5", "N:3", "N:3", "S:a, b, 12"},
                                         {"S:q", "N:0", "N:0", "N:0", "-"},
                                         {"S:r", "N:0.6", "N:3", "N:3", "S:2024-03-15 00:00:00, 2.5, 12"},
                                     }));
    // Compares the double itself for exact equality, so a plain running total would fail here.
    EXPECT_EQ(out.table.number(2, 1),
              0.6);  // compensated: 0.1 + 0.2 + 0.3 is 0.6000000000000001 added plainly
    EXPECT_EQ(out.date_format, (std::vector<bool>{false, false, false, false, false}));
}

TEST(JoinAggregate, ConversionsReplaceTheColumnForEveryOperation) {
    // A sum column that is also a grouping column is grouped by its numbers.
    const reading::Table t = make_table({"k", "v"}, {{S("5"), N(1)}, {N(5), N(2)}, {S("x"), N(3)}});
    preparation::AggregationSelection s = group_by({"k"});
    s.sum = {"k"};
    s.detail = {"v"};
    // Summing k turns the text 5 into a number before grouping, so it meets the numeric 5 in one
    // group with 5 + 5 = 10. The x cannot be converted and becomes empty, so its row has no group
    // and the 3 is missing from the list.
    EXPECT_EQ(typed_rows(run(t, s).table), (TypedRows{{"N:5", "N:10", "N:2", "S:1, 2"}}));
}

TEST(JoinAggregate, DateFormatColumns) {
    // Data holds plain numbers and Quando holds one real date and one empty cell, so a flag can
    // come from the column's name or from its content.
    const reading::Table t = make_table({"Data", "Data visita", "Quando"},
                                        {{N(45000), N(3), D(2024, 1, 1)}, {N(45001), N(4), E()}});
    preparation::AggregationSelection s = group_by({"Data"});
    s.sum = {"Data visita"};
    s.distinct = {"Data visita"};
    s.detail = {"Quando"};
    s.extremes = {"Quando"};
    const preparation::ConsolidatedTable out = run(t, s);
    // Quando comes first although it is last in the table, because the order follows the lists,
    // and extremes are read before sums. It has no minimum column, since that option stays off.
    EXPECT_EQ(out.table.column_names(),
              (Strings{"Data", "Quando_MAX", "Quando_CONTEGGIO_VALORI", "Quando_ELENCO_VALORI",
                       "Data visita_SOMMA", "Data visita_CONTEGGIO_UNICI"}));
    // A date-named grouping column gets the date format; the counts and sums of a date-named
    // column do not; a column holding a date does.
    EXPECT_EQ(out.date_format, (std::vector<bool>{true, true, false, false, false, false}));
}

TEST(JoinAggregate, JoinKeepsOrDropsUnmatchedRowsAndRepeatsRowsPerPartner) {
    // The texts 001 and 1 normalise to the same key, so both rows pair with all the same partners.
    const reading::Table t1 = make_table({"id", "qty"}, {
                                                            {S("001"), N(10)},
                                                            {S("2"), N(20)},
                                                            {E(), N(40)},  // no key: pairs with nothing
                                                            {S("1"), N(1)},
                                                        });
    // The number 1, the text 1.0 and the text 1 are one key, giving three partners. The row
    // without a key must not pair with Table 1's empty key, so Z and 9 never appear below. Its qty
    // column shares a name with Table 1's and is renamed qty_T2 in the join.
    const reading::Table t2 = make_table({"code", "reparto", "qty"}, {
                                                                         {N(1), S("A"), N(100)},
                                                                         {S("1.0"), S("B"), N(200)},
                                                                         {E(), S("Z"), N(9)},
                                                                         {S("1"), S("A"), N(300)},
                                                                     });
    // For key 1 the first table adds 3 x 10 + 3 x 1 = 33, and the second adds 100 + 200 + 300 once
    // for each of the two rows, 1200. Key 2 stays with zeros and an empty list. The row without a
    // key vanishes here only because id is the grouping column.
    preparation::AggregationSelection s = group_by({"id"});
    s.sum = {"qty", "qty_T2"};
    s.distinct = {"reparto"};
    s.detail = {"code"};
    // The key 1 row of 10 has three partners, so it counts three times.
    EXPECT_EQ(typed_rows(run_join(t1, t2, s).table), (TypedRows{
                                                         {"S:1", "N:33", "N:1200", "N:2", "N:1", "S:1"},
                                                         {"S:2", "N:20", "N:0", "N:0", "N:0", "-"},
                                                     }));
    // Grouped by a column that is not the key, the row without a key stays with its Table 2
    // columns empty; --inner drops it with the unmatched key 2.
    preparation::AggregationSelection by_qty = group_by({"qty"});
    by_qty.detail = {"reparto"};
    // The row of 10 meets departments A, B and A, and the list and its count keep each of them
    // once.
    EXPECT_EQ(typed_rows(run_join(t1, t2, by_qty).table), (TypedRows{
                                                              {"N:1", "N:2", "S:A, B"},
                                                              {"N:10", "N:2", "S:A, B"},
                                                              {"N:20", "N:0", "-"},
                                                              {"N:40", "N:0", "-"},
                                                          }));
    EXPECT_EQ(typed_rows(run_join(t1, t2, by_qty, false).table), (TypedRows{
                                                                     {"N:1", "N:2", "S:A, B"},
                                                                     {"N:10", "N:2", "S:A, B"},
                                                                 }));
}

TEST(JoinAggregate, ExtremesTypingCountsRowsAsOftenAsTheJoinRepeatsThem) {
    // Table 2's "Data" column: one readable date (key K1) and one text (key K2). Table 1 has K2
    // three times, so the working table holds 1 date of 4 cells: below half, so texts.
    const reading::Table t1 =
        make_table({"k", "g"}, {{S("K1"), S("x")}, {S("K2"), S("x")}, {S("K2"), S("x")}, {S("K2"), S("x")}});
    // Taken alone, this column is half dates and would be typed as dates. The typing therefore has
    // to look at the joined rows, where K2 repeats, and not at Table 2 itself.
    const reading::Table t2 = make_table({"k", "Data"}, {{S("K1"), S("01/02/2024")}, {S("K2"), S("mai")}});
    preparation::AggregationSelection s = group_by({"g"});
    s.extremes = {"Data"};
    // As texts, mai beats 01/02/2024 because letters rank above digits.
    EXPECT_EQ(typed_rows(run_join(t1, t2, s).table), (TypedRows{{"S:x", "S:mai"}}));
    // With K2 once, half the cells are dates: the column becomes dates.
    const reading::Table once = make_table({"k", "g"}, {{S("K1"), S("x")}, {S("K2"), S("x")}});
    // Typed as dates, the unreadable mai drops out and the one date is the maximum.
    EXPECT_EQ(typed_rows(run_join(once, t2, s).table), (TypedRows{{"S:x", "D:2024-02-01 00:00:00"}}));
}

TEST(JoinAggregate, JoinedKeyColumnsHoldNormalisedKeys) {
    // Blanks and leading zeros go away in the key, so the text 007 meets the number 7 of the other
    // table.
    const reading::Table t1 = make_table({"id", "x"}, {{S(" 007 "), N(1)}, {S("9"), N(2)}});
    const reading::Table t2 = make_table({"cod"}, {{N(7)}});
    preparation::AggregationSelection s = group_by({"id"});
    s.detail = {"cod"};
    // Both key columns come out as normalised text, Table 2's numeric 7 included. Key 9 has no
    // partner, so it counts 0 values and has an empty list.
    EXPECT_EQ(typed_rows(run_join(t1, t2, s).table), (TypedRows{{"S:7", "N:1", "S:7"}, {"S:9", "N:0", "-"}}));
}

TEST(JoinAggregate, Failures) {
    const reading::Table t = make_table({"g", "v"}, {{S("a"), N(1)}});
    preparation::AggregationSelection s = group_by({"g"});
    // A chosen column that the table does not have is an error and is not silently left out.
    s.sum = {"manca"};
    EXPECT_THROW(run(t, s), preparation::JoinAggregateError);
    // The selection is made valid again, so the next exception can come only from the cancel
    // request.
    s.sum = {"v"};
    common::ProgressState p;
    // Cancelling before the call makes the outcome independent of timing: the first check of the
    // progress state already finds the request.
    p.request_cancel();
    EXPECT_THROW(consolidate(t, std::nullopt, s, &p), common::Cancelled);
}

}  // namespace
}  // namespace orva
