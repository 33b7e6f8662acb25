// The record grouper: what a load shows (required columns, the PDD panel),
// the checks before processing, the grouping with its order of cells, the
// PDD look-up, the sort and the output columns; the workbook read back by
// our reader and by LibreOffice.

#include "core/preparation/record_grouper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "consumers.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"
#include "xlsx_inspect.h"

namespace orva {
namespace {

using namespace test::cells;

// Goes through the same preparation as a loaded file, which normalises the names: "Drug_ID"
// becomes "drug_id". Whatever is ticked afterwards must use the normalised form.
preparation::GrouperTable loaded(const std::vector<std::string>& columns, const test::Rows& rows) {
    return preparation::prepare_grouper_table(test::make_table(columns, rows));
}

// Inputs ticking columns by (normalised) name.
preparation::GrouperInputs ticked(const preparation::GrouperTable& g, const std::vector<std::string>& group,
                                  const std::vector<std::string>& max, const std::string& sum) {
    // Start, operation and PDD entries keep their defaults. The results below show what these are:
    // ids from 1, "OP_001", and a PDD of 0 for a listed drug without an entry.
    preparation::GrouperInputs in;
    const reading::Table& t = g.table;
    in.group_by.assign(t.column_count(), false);
    in.max.assign(t.column_count(), false);
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        // The flag is or-ed with its earlier value, so a second name that does not match cannot
        // clear a column already ticked. A name the table lacks ticks nothing and raises no error,
        // and one column may be ticked in both lists.
        for (const auto& n : group) in.group_by[c] = in.group_by[c] || t.column(c).name() == n;
        for (const auto& n : max) in.max[c] = in.max[c] || t.column(c).name() == n;
    }
    if (!sum.empty()) in.sum = t.find_column(sum);
    return in;
}

// The result as rows of values, with its column names.
struct Output {
    std::vector<std::string> columns;
    std::vector<std::vector<reading::Value>> rows;
};
Output output(const preparation::GrouperResult& r) {
    Output o{r.table.column_names(), {}};
    for (std::size_t row = 0; row < r.table.row_count(); ++row) {
        std::vector<reading::Value> cells;
        for (std::size_t c = 0; c < r.table.column_count(); ++c) cells.push_back(r.table.value(row, c));
        o.rows.push_back(std::move(cells));
    }
    return o;
}

std::vector<reading::Value> column_of(const preparation::GrouperResult& r, const std::string& name) {
    const auto c = r.table.find_column(name);
    if (!c) {
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // so the failure is recorded here and an empty column handed back.
        ADD_FAILURE() << "no column " << name;
        return {};
    }
    return test::column_values(r.table, *c);
}

// Spelled as in a raw file, to be normalised by loaded(). "Note" is not a required column and
// never reaches the output.
const std::vector<std::string> kRaw = {"Code", "DOS", "DDN", "Sex", "Drug_ID", "MG", "Note"};

// ---------------------------------------------------------------- load

TEST(RecordGrouperLoad, RequiredColumnsBox) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        common::UserMessage expected;
    };
    // The fixed tail of the warning. It lists the whole schema whatever is missing, and its order
    // is the order in which missing columns are named.
    const std::string schema =
        "\n\nAssicurati che i nomi delle colonne seguano questo schema:\n- id trattamento -> code\n"
        "- data di erogazione -> dos\n- data di nascita -> ddn\n- sesso -> sex\n"
        "- identificativo farmaco -> drug_id\n- milligrammi erogati -> mg";
    // The second case has neither dos nor drug_id: "farmaco" does not stand for the drug. The
    // third shows that this check is stricter than the output step, which does accept a column
    // merely containing "dos".
    const Case cases[] = {
        {"all present after normalisation",
         kRaw,
         {common::MessageKind::Info, "Successo", "tutti i campi obbligatori regolarmente presenti"}},
        {"two missing, listed in schema order",
         {"mg", "Code", "farmaco", "ddn", "sex"},
         {common::MessageKind::Warning, "Campi Mancanti", "CAMPI MANCANTI: dos, drug_id" + schema}},
        {"containment does not count: dose_mg is not dos",
         {"code", "dose_mg", "ddn", "sex", "drug_id", "mg"},
         {common::MessageKind::Warning, "Campi Mancanti", "CAMPI MANCANTI: dos" + schema}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No rows are needed: the box depends on the column names alone.
        const preparation::GrouperTable g = loaded(c.columns, {});
        EXPECT_EQ(grouper_load_box(g), c.expected);
    }
}

TEST(RecordGrouperLoad, PddPanelRows) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        test::Rows rows;
        // Without a drug column the list is absent, which is not the same as an empty list.
        std::optional<std::vector<std::string>> expected;
    };
    // The text form depends on the whole column: a 13.5 or an empty cell makes it decimal and 12
    // prints as "12.0", while whole numbers without gaps print as "9". Sorting is by text, so "10"
    // and "101" come before "9", a leading space before digits, and upper case before lower.
    const Case cases[] = {
        {"12 and 12.0 of a decimal column are one drug, listed 12.0",
         {"drug_id"},
         {{N(12)}, {N(12.0)}, {N(13.5)}, {E()}},
         std::vector<std::string>{"12.0", "13.5"}},
        {"whole numbers without empty cells print whole; code point order",
         {"drug_id"},
         {{N(9)}, {N(10)}, {N(101)}, {N(9)}},
         std::vector<std::string>{"10", "101", "9"}},
        {"mixed kinds: the number 12 and the text 12 show alike and are listed once",
         {"drug_id"},
         {{N(12)}, {S("12")}, {S(" 101 ")}, {S("abc")}, {S("ABC")}},
         std::vector<std::string>{" 101 ", "12", "ABC", "abc"}},
        {"date-times and truth values in their text form",
         {"drug_id"},
         {{D(2024, 3, 15)}, {B(true)}},
         std::vector<std::string>{"2024-03-15 00:00:00", "True"}},
        {"the first column containing drug_id when none is named exactly",
         {"code", "id_drug_id", "drug_id_2"},
         {{S("A"), S("x"), S("y")}},
         std::vector<std::string>{"x"}},
        {"no drug column", {"code", "farmaco"}, {{S("A"), S("x")}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loaded(c.columns, c.rows).pdd_drugs, c.expected);
    }
}

TEST(RecordGrouperLoad, PreviewShowsDatesAsDays) {
    const preparation::GrouperTable g =
        loaded({"code", "dos", "mg"},
               {{S("A"), D(2024, 1, 10, 8, 30), N(100)}, {S("B"), E(), N(50)}, {E(), D(2024, 2, 1), E()}});
    // The time 08:30 is dropped from the date. An empty date prints as blanks, an empty text or
    // number as NaN, and the empty mg cell makes that column decimal, hence 100.0.
    EXPECT_EQ(g.preview,
              "code         dos     mg\n"
              "   A  10/01/2024  100.0\n"
              "   B               50.0\n"
              " NaN  01/02/2024    NaN");
    // Only the first ten rows.
    test::Rows many;
    for (int i = 0; i < 25; ++i) many.push_back({N(i)});
    const std::string p = loaded({"n"}, many).preview;
    // One header line and ten rows make eleven lines, and with no line break after the last one
    // there are ten breaks.
    EXPECT_EQ(std::count(p.begin(), p.end(), '\n'), 10);
}

TEST(RecordGrouper, FindNormalizedColumn) {
    // "dose_mg" and "dos_x" both contain "dos" and come before the exact "dos", so a search that
    // stopped at the first containing name would give 0 instead of 3.
    const std::vector<std::string> names = {"dose_mg", "mg_del", "dos_x", "dos", "Codice_Fiscale"};
    EXPECT_EQ(preparation::find_normalized_column(names, "dos"),
              3u);  // exact wins over an earlier containing name
    EXPECT_EQ(preparation::find_normalized_column(names, "mg"), 0u);      // else the first containing it
    EXPECT_EQ(preparation::find_normalized_column(names, "codice"), 4u);  // ignoring case
    EXPECT_EQ(preparation::find_normalized_column(names, "pdd"), std::nullopt);
}

// ---------------------------------------------------------------- checks

TEST(RecordGrouperChecks, BoxesInOrder) {
    const preparation::GrouperTable g = loaded(kRaw, {{S("A"), D(2024, 1, 10), E(), S("M"), S("d1"), N(1)}});
    // Passes every check; the cases below each start from a copy of it.
    const preparation::GrouperInputs good = ticked(g, {"code", "dos"}, {"drug_id"}, "mg");
    struct Case {
        const char* name;
        preparation::GrouperInputs in;
        common::UserMessage expected;
    };
    // Changes a copy, so a case cannot spoil the inputs of the next one.
    auto with = [&](auto change) {
        preparation::GrouperInputs in = good;
        change(in);
        return in;
    };
    const common::UserMessage selection{common::MessageKind::Warning, "Attenzione",
                                        "Seleziona i campi per raggruppamento, massimo e somma."};
    const common::UserMessage start{common::MessageKind::Warning, "Attenzione",
                                    "L'ID Iniziale ('id') deve essere un numero intero positivo."};
    const common::UserMessage oper{common::MessageKind::Warning, "Attenzione",
                                   "ID Operazione ('id_oper') non può essere vuoto."};
    // The text names the drug as the panel lists it and not the entry that was typed.
    auto pdd_error = [](const std::string& drug) {
        return common::UserMessage{common::MessageKind::Error, "Errore PDD",
                                   "Il valore PDD inserito per '" + drug + "' non è un numero valido."};
    };
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so as an id it
    // would silently become another number. "1,2.3" fails because the comma already counts as a
    // decimal point.
    const Case cases[] = {
        {"no grouping column",
         with([](preparation::GrouperInputs& in) { in.group_by.assign(in.group_by.size(), false); }),
         selection},
        {"no maximum column",
         with([](preparation::GrouperInputs& in) { in.max.assign(in.max.size(), false); }), selection},
        {"no sum column, and a bad start too: selection first", with([](preparation::GrouperInputs& in) {
             // Two faults at once: one box comes out, and it is the one about the selection, which
             // shows that this check runs before the one on the start.
             in.sum.reset();
             in.start = "0";
         }),
         selection},
        {"start 0", with([](preparation::GrouperInputs& in) { in.start = "0"; }), start},
        {"start -1", with([](preparation::GrouperInputs& in) { in.start = "-1"; }), start},
        {"start 1.5", with([](preparation::GrouperInputs& in) { in.start = "1.5"; }), start},
        {"start empty", with([](preparation::GrouperInputs& in) { in.start = " "; }), start},
        {"start beyond exact whole doubles",
         with([](preparation::GrouperInputs& in) { in.start = "9007199254740993"; }), start},
        {"oper blank, and a bad PDD too: oper first", with([](preparation::GrouperInputs& in) {
             // A space and a tab count as empty, since the operation text is trimmed before it is
             // checked. The bad PDD beside it must not be reported.
             in.oper = " \t ";
             in.pdd_entries = {"abc"};
         }),
         oper},
        {"PDD abc", with([](preparation::GrouperInputs& in) { in.pdd_entries = {"abc"}; }), pdd_error("d1")},
        {"PDD nan", with([](preparation::GrouperInputs& in) { in.pdd_entries = {"nan"}; }), pdd_error("d1")},
        {"PDD inf", with([](preparation::GrouperInputs& in) { in.pdd_entries = {"inf"}; }), pdd_error("d1")},
        {"PDD too large for a number",
         with([](preparation::GrouperInputs& in) { in.pdd_entries = {"1e999"}; }), pdd_error("d1")},
        {"PDD with two points", with([](preparation::GrouperInputs& in) { in.pdd_entries = {"1,2.3"}; }),
         pdd_error("d1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const preparation::GrouperResult r = run_record_grouper(&g, c.in);
        EXPECT_TRUE(r.stopped);
        // The checks stop at the first fault, so a stopped run carries exactly one box here.
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0], c.expected);
    }
    // A null table stands for no file loaded. It is reported ahead of anything in the inputs,
    // which are valid here.
    const preparation::GrouperResult none = run_record_grouper(nullptr, good);
    ASSERT_EQ(none.boxes.size(), 1u);
    EXPECT_EQ(none.boxes[0], (common::UserMessage{common::MessageKind::Warning, "Attenzione",
                                                  "Devi prima caricare un file Excel."}));
}

TEST(RecordGrouperChecks, FirstBadPddInListOrderIsNamed) {
    const preparation::GrouperTable g =
        loaded({"code", "drug_id", "mg"}, {{S("A"), S("b"), N(1)}, {S("A"), S("a"), N(1)}});
    preparation::GrouperInputs in = ticked(g, {"code"}, {"drug_id"}, "mg");
    // Entries belong to the drugs by position in the sorted list, not by row: "1" goes to a
    // although b is first in the table, and "x" goes to b.
    in.pdd_entries = {"1", "x", "y"};  // a, b, and one entry too many (ignored)
    const preparation::GrouperResult r = run_record_grouper(&g, in);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text, "Il valore PDD inserito per 'b' non è un numero valido.");
}

TEST(RecordGrouperChecks, AcceptedEntries) {
    struct Case {
        const char* start;
        const char* oper;
        const char* pdd;
        double first_id;
        const char* written_oper;
        std::optional<double> written_pdd;
    };
    // Too large and too small are treated differently: 1e-999 becomes 0 here, while 1e999 is
    // refused above. 9007199254740992 is 2^53, the highest start accepted; the next whole number
    // is among the refused ones.
    const Case cases[] = {
        {"7", "OP_001", "2,5", 7, "OP_001", 2.5},  // decimal comma
        {" +7 ", " OP 9 ", "", 7, "OP 9", 0.0},    // trimmed; empty PDD is 0.0
        {"007", "x", " 3 ", 7, "x", 3.0},          // leading zeros
        {"1", "x", ".5", 1, "x", 0.5},
        {"1", "x", "5.", 1, "x", 5.0},
        {"1", "x", "-1.5E2", 1, "x", -150.0},
        {"1", "x", "1e-999", 1, "x", 0.0},  // too small: zero
        {"9007199254740992", "x", "0.00", 9007199254740992.0, "x", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.oper + " / " + c.pdd);
        const preparation::GrouperTable g = loaded({"code", "drug_id", "mg"}, {{S("A"), S("d"), N(1)}});
        preparation::GrouperInputs in = ticked(g, {"code"}, {"drug_id"}, "mg");
        in.start = c.start;
        in.oper = c.oper;
        in.pdd_entries = {c.pdd};
        const preparation::GrouperResult r = run_record_grouper(&g, in);
        ASSERT_FALSE(r.stopped) << (r.boxes.empty() ? "" : r.boxes.back().text);
        // The single row makes a single group, so its id is the start itself, stored as a number
        // and not as the typed text.
        EXPECT_EQ(column_of(r, "id"), (std::vector<reading::Value>{N(c.first_id)}));
        EXPECT_EQ(column_of(r, "id_oper"), (std::vector<reading::Value>{S(c.written_oper)}));
        EXPECT_EQ(column_of(r, "pdd"), (std::vector<reading::Value>{N(*c.written_pdd)}));
    }
}

// ---------------------------------------------------------------- grouping

TEST(RecordGrouper, SumsOneRecordAndKeepsTheMaximum) {
    const preparation::GrouperTable g =
        loaded(kRaw, {{S("A"), D(2024, 1, 10), D(1950, 5, 1), S("M"), S("d1"), N(100), S("x")},
                      {S("A"), D(2024, 1, 10), D(1950, 5, 2), S("F"), S("d1"), N(50), S("y")}});
    // The maximum is taken column by column, so the output row need not exist in the input: the
    // birth date comes from the second row, 2 May being later, and the sex from the first, since
    // "M" sorts after "F".
    preparation::GrouperInputs in = ticked(g, {"code", "dos"}, {"ddn", "sex", "drug_id"}, "mg");
    in.pdd_entries = {"2,5"};
    const preparation::GrouperResult r = run_record_grouper(&g, in);
    ASSERT_FALSE(r.stopped);
    EXPECT_TRUE(r.boxes.empty());
    const Output o = output(r);
    // The order of the output columns is fixed and does not follow the table: dos comes after
    // drug_id although it is the second column of the input.
    EXPECT_EQ(o.columns, (std::vector<std::string>{"id", "id_oper", "code", "ddn", "sex", "drug_id", "dos",
                                                   "mg", "pdd"}));
    ASSERT_EQ(o.rows.size(), 1u);
    EXPECT_EQ(o.rows[0], (std::vector<reading::Value>{N(1), S("OP_001"), S("A"), D(1950, 5, 2), S("M"),
                                                      S("d1"), D(2024, 1, 10), N(150), N(2.5)}));
    EXPECT_EQ(r.preview,
              "Anteprima del risultato ELABORATO (prime 10 righe):\n\n"
              "id  id_oper  code         ddn  sex  drug_id         dos   mg  pdd\n"
              " 1   OP_001     A  02/05/1950    M       d1  10/01/2024  150  2.5");
}

TEST(RecordGrouper, IdsFollowTheGroupsAndTheSortMovesThem) {
    const preparation::GrouperTable g =
        loaded({"code", "dos", "drug_id", "mg"}, {{S("B"), D(2024, 1, 5), S("d"), N(1)},
                                                  {S("A"), D(2024, 1, 20), S("d"), N(2)},
                                                  {S("A"), D(2024, 1, 10), S("d"), N(3)},
                                                  {E(), D(2024, 1, 1), S("d"), N(4)}});
    const preparation::GrouperResult r =
        run_record_grouper(&g, ticked(g, {"code", "dos"}, {"drug_id"}, "mg"));
    ASSERT_FALSE(r.stopped);
    // Groups (A, 10 Jan) 1, (A, 20 Jan) 2, (B, 5 Jan) 3; the file by code, dos descending. The row
    // without a code belongs to no group.
    EXPECT_EQ(column_of(r, "id"), (std::vector<reading::Value>{N(2), N(1), N(3)}));
    // A comes before B, and within A the later date comes first. The ids were given before this
    // sort, in ascending key order, which is why the column of ids reads 2, 1, 3.
    EXPECT_EQ(column_of(r, "dos"),
              (std::vector<reading::Value>{D(2024, 1, 20), D(2024, 1, 10), D(2024, 1, 5)}));
    // The sums travel with their rows: 20 January had 2, 10 January 3 and B 1.
    EXPECT_EQ(column_of(r, "mg"), (std::vector<reading::Value>{N(2), N(3), N(1)}));
}

TEST(RecordGrouper, OneOrderOfCellsForKeysMaximaAndSort) {
    // Keys of every kind: numbers < truth values < date-times < times of day < texts; 12 and 12.0
    // are one key, the number 12 and the text "12" two.
    const preparation::GrouperTable g =
        loaded({"code", "v", "drug_id", "mg"}, {{S("b"), N(1), S("d"), N(1)},
                                                {S("12"), S("z"), S("d"), N(1)},
                                                {N(12.0), reading::Value::time_of_day(3600000), S("d"), N(1)},
                                                {N(12), D(2024, 1, 1), S("d"), N(1)},
                                                {reading::Value::time_of_day(60000), N(5), S("d"), N(1)},
                                                {D(2020, 1, 1), B(true), S("d"), N(1)},
                                                {B(false), S("a"), S("d"), N(1)},
                                                {S("B"), N(2), S("d"), N(1)},
                                                {N(-3), N(-1), S("d"), N(1)}});
    // Nine rows give eight groups, as the two twelves merge. The second column mixes the same
    // kinds and is ticked as a maximum, so the run also has to compare them there.
    const preparation::GrouperResult r = run_record_grouper(&g, ticked(g, {"code"}, {"v", "drug_id"}, "mg"));
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(column_of(r, "code"),
              (std::vector<reading::Value>{N(-3), N(12), B(false), D(2020, 1, 1),
                                           reading::Value::time_of_day(60000), S("12"), S("B"), S("b")}));
    // Ids in ascending key order, so after the sort by code they run 1..8 here too.
    EXPECT_EQ(column_of(r, "id"),
              (std::vector<reading::Value>{N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8)}));
    EXPECT_EQ(column_of(r, "mg")[1], N(2));  // 12 and 12.0 together
}

TEST(RecordGrouper, MaximumAcrossKinds) {
    struct Case {
        const char* name;
        std::vector<reading::Value> values;
        reading::Value expected;
    };
    // The kind decides before the value: 1e9 loses to a date in 1999 because numbers rank below
    // date-times. Among texts "alfa" beats "Zeta", since lower-case letters have higher code
    // points. An empty cell never wins, so the result is empty only when the whole group is.
    const Case cases[] = {
        {"text beats every other kind", {N(5), S("a"), D(2024, 1, 1), B(true)}, S("a")},
        {"texts by code point: lower case after upper", {S("Zeta"), S("alfa"), S("Beta")}, S("alfa")},
        {"time of day beats a date-time",
         {D(2024, 1, 1), reading::Value::time_of_day(1000), N(99)},
         reading::Value::time_of_day(1000)},
        {"date-time beats a truth value", {B(true), D(1999, 1, 1), N(1e9)}, D(1999, 1, 1)},
        {"numbers", {N(-1), N(2.5), N(2)}, N(2.5)},
        {"empty cells are skipped", {E(), N(3), E()}, N(3)},
        {"all empty gives empty", {E(), E()}, E()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Rows rows;
        // The shared code "A" puts all the values in one group.
        for (const auto& v : c.values) rows.push_back({S("A"), v, N(1)});
        const preparation::GrouperTable g = loaded({"code", "drug_id", "mg"}, rows);
        const preparation::GrouperResult r = run_record_grouper(&g, ticked(g, {"code"}, {"drug_id"}, "mg"));
        ASSERT_FALSE(r.stopped);
        EXPECT_EQ(column_of(r, "drug_id"), (std::vector<reading::Value>{c.expected}));
    }
}

TEST(RecordGrouper, SumColumn) {
    struct Case {
        const char* name;
        std::vector<reading::Value> mg;
        std::optional<reading::Value> expected;  // none: "Errore di Elaborazione"
    };
    // Adding 0.1 ten times in plain doubles gives 0.9999999999999999; the sum carries the rounding
    // error along and reaches 1. The column takes numbers and empty cells only: even "12" stops
    // the run when it is held as a text, instead of being converted.
    const Case cases[] = {
        {"empty cells count as 0", {N(100), E(), N(50.5)}, N(150.5)},
        {"a group with no value sums to 0", {E(), E()}, N(0)},
        {"compensated: ten times 0.1 is 1", std::vector<reading::Value>(10, N(0.1)), N(1.0)},
        {"a text stops the grouping", {N(1), S("12")}, std::nullopt},
        {"a date stops the grouping", {N(1), D(2024, 1, 1)}, std::nullopt},
        {"a truth value stops the grouping", {B(true)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Rows rows;
        for (const auto& v : c.mg) rows.push_back({S("A"), S("d"), v});
        const preparation::GrouperTable g = loaded({"code", "drug_id", "mg"}, rows);
        const preparation::GrouperResult r = run_record_grouper(&g, ticked(g, {"code"}, {"drug_id"}, "mg"));
        if (c.expected) {
            // The message is evaluated only when the check fails, so back() is not called on the
            // empty list of a successful run.
            ASSERT_FALSE(r.stopped) << r.boxes.back().text;
            EXPECT_EQ(column_of(r, "mg"), (std::vector<reading::Value>{*c.expected}));
        } else {
            ASSERT_TRUE(r.stopped);
            EXPECT_EQ(r.boxes.back().title, "Errore di Elaborazione");
            EXPECT_EQ(r.boxes.back().kind, common::MessageKind::Error);
            // rfind with position 0 can match at the start only, so this is a prefix test; the
            // detail after the line break is left open.
            EXPECT_EQ(r.boxes.back().text.rfind(
                          "Si è verificato un errore durante l'aggregazione/trasformazione:\n", 0),
                      0u);
        }
    }
    // A text in a row that belongs to no group does not matter.
    const preparation::GrouperTable g =
        loaded({"code", "drug_id", "mg"}, {{S("A"), S("d"), N(1)}, {E(), S("d"), S("x")}});
    // The second row has no code and is set aside before the sum reads its "x".
    EXPECT_FALSE(run_record_grouper(&g, ticked(g, {"code"}, {"drug_id"}, "mg")).stopped);
}

TEST(RecordGrouper, ColumnsTickedTwice) {
    const preparation::GrouperTable g =
        loaded({"code", "dos", "drug_id", "mg"},
               {{S("A"), N(1), S("d"), N(10)}, {S("A"), N(1), S("e"), N(20)}, {S("A"), N(2), S("d"), N(30)}});
    // code both grouped and maximum: only a key. mg also a maximum: summed.
    preparation::GrouperResult r =
        run_record_grouper(&g, ticked(g, {"code", "dos"}, {"code", "drug_id", "mg"}, "mg"));
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(output(r).columns,
              (std::vector<std::string>{"id", "id_oper", "code", "drug_id", "dos", "mg", "pdd"}));
    // Being ticked as a maximum too does not change mg: a maximum would give 20 for dos 1, not 30.
    EXPECT_EQ(column_of(r, "mg"),
              (std::vector<reading::Value>{N(30), N(30)}));  // dos 2 (30), dos 1 (10 + 20)
    EXPECT_EQ(column_of(r, "drug_id"), (std::vector<reading::Value>{S("d"), S("e")}));
    // The sum column grouped: a key, not summed.
    r = run_record_grouper(&g, ticked(g, {"code", "mg"}, {"drug_id"}, "mg"));
    ASSERT_FALSE(r.stopped);
    // With mg as a key the rows of 10, 20 and 30 form three groups. The output has no dos to sort
    // by, so within code A they stay in ascending key order.
    EXPECT_EQ(column_of(r, "mg"), (std::vector<reading::Value>{N(10), N(20), N(30)}));
}

TEST(RecordGrouper, DateLikeColumns) {
    // The piece may stand anywhere in the name and in any case: "update" counts because it ends in
    // "date". "dat" is too short, and "d_d_n" is not joined up into "ddn".
    for (const char* name : {"ddn", "data_di_nascita", "update", "DDN_x", "Date"})
        EXPECT_TRUE(preparation::is_date_like_column(name)) << name;
    for (const char* name : {"dos", "mg", "d_d_n", "dat"})
        EXPECT_FALSE(preparation::is_date_like_column(name)) << name;

    // Date cells are kept with their time, texts read day first (ISO year first), anything else is
    // empty. dos is not date-like: a text dos stays text.
    const preparation::GrouperTable g =
        loaded({"code", "dos", "ddn", "drug_id", "mg"},
               {{S("A"), S("05/03/2024"), S("05/03/1950"), S("d"), N(1)},
                {S("B"), S("x"), S("1950-03-05"), S("d"), N(1)},
                {S("C"), D(2024, 1, 1), S("31/31/1950"), S("d"), N(1)},
                {S("D"), N(3), reading::Value::time_of_day(1000), S("d"), N(1)},
                {S("E"), B(true), N(45000), S("d"), N(1)},
                {S("F"), E(), D(1950, 3, 5, 12, 30), S("d"), N(1)},
                {S("G"), E(), B(true), S("d"), N(1)}});
    const preparation::GrouperResult r =
        run_record_grouper(&g, ticked(g, {"code"}, {"dos", "ddn", "drug_id"}, "mg"));
    ASSERT_FALSE(r.stopped);
    // "05/03/1950" is 5 March, as is the ISO text of B. C's 31/31 is no date, and D's time of day,
    // E's 45000 and G's truth value are not turned into one: a number is not taken for a day
    // count. F keeps its 12:30.
    EXPECT_EQ(column_of(r, "ddn"), (std::vector<reading::Value>{D(1950, 3, 5), D(1950, 3, 5), E(), E(), E(),
                                                                D(1950, 3, 5, 12, 30), E()}));
    EXPECT_EQ(column_of(r, "dos"),
              (std::vector<reading::Value>{S("05/03/2024"), S("x"), D(2024, 1, 1), N(3), B(true), E(), E()}));

    // A date-like column taken for dos by containment is read as dates too, and its preview shows days.
    const preparation::GrouperTable h =
        loaded({"code", "dos_data", "drug_id", "mg"},
               {{S("A"), S("13/03/2024"), S("d"), N(1)}, {S("B"), N(45000), S("d"), N(1)}});
    // The conversion happens before the grouping, since it decides which rows have a complete key:
    // 45000 becomes an empty dos_data, and B drops out for lack of it.
    const preparation::GrouperResult s =
        run_record_grouper(&h, ticked(h, {"code", "dos_data"}, {"drug_id"}, "mg"));
    ASSERT_FALSE(s.stopped);
    EXPECT_EQ(column_of(s, "dos"),
              (std::vector<reading::Value>{D(2024, 3, 13)}));  // B's dos is empty: no group
    EXPECT_NE(s.preview.find("13/03/2024"), std::string::npos) << s.preview;
}

TEST(RecordGrouper, MissingDrugColumnStops) {
    const preparation::GrouperTable g = loaded(kRaw, {{S("A"), D(2024, 1, 10), E(), S("M"), S("d1"), N(1)}});
    // The file does have drug_id, but only ticked columns survive the grouping. Leaving it out of
    // both lists is enough to stop the run at the PDD step.
    const preparation::GrouperResult r = run_record_grouper(&g, ticked(g, {"code", "dos"}, {"sex"}, "mg"));
    ASSERT_TRUE(r.stopped);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0],
              (common::UserMessage{common::MessageKind::Error, "Errore Colonna",
                                   "La colonna 'drug_id' non è stata trovata. Assicurati di selezionarla nel "
                                   "Raggruppamento o nel Max."}));
}

TEST(RecordGrouper, PddLookUp) {
    // Drug texts as the panel lists them: " 101 " and "101" share the key "101" (the later entry in
    // the list wins); "ABC" and "abc" share "abc".
    const preparation::GrouperTable g = loaded({"code", "drug_id", "mg"}, {{S("A"), S(" 101 "), N(1)},
                                                                           {S("B"), S("101"), N(1)},
                                                                           {S("C"), S("ABC"), N(1)},
                                                                           {S("D"), S("abc"), N(1)}});
    ASSERT_EQ(g.pdd_drugs, (std::vector<std::string>{" 101 ", "101", "ABC", "abc"}));
    preparation::GrouperInputs in = ticked(g, {"code"}, {"drug_id"}, "mg");
    // Paired by position with the four listed texts: " 101 " gets 1, "101" gets 2, "ABC" gets 3
    // and "abc" gets 4. Trimming and ignoring case leave two keys, "101" ending with 2 and "abc"
    // with 4.
    in.pdd_entries = {"1", "2", "3", "4"};
    const preparation::GrouperResult r = run_record_grouper(&g, in);
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(column_of(r, "pdd"), (std::vector<reading::Value>{N(2), N(2), N(4), N(4)}));
}

TEST(RecordGrouper, PddLookUpKeepsTheLoadedDecimalForm) {
    // The loaded column is decimal (13.5), so the panel lists 12.0; only the rows of 12 are kept, so
    // the grouped values alone would print 12. The typed PDD still reaches them.
    const preparation::GrouperTable g = loaded(
        {"code", "drug_id", "mg"}, {{S("A"), N(12), N(1)}, {E(), N(13.5), N(1)}, {S("B"), N(12.0), N(1)}});
    ASSERT_EQ(g.pdd_drugs, (std::vector<std::string>{"12.0", "13.5"}));
    preparation::GrouperInputs in = ticked(g, {"code"}, {"drug_id"}, "mg");
    // 7.5 belongs to "12.0" and 1 to "13.5". The row of 13.5 has no code and joins no group, so
    // the 1 is not used.
    in.pdd_entries = {"7.5", "1"};
    const preparation::GrouperResult r = run_record_grouper(&g, in);
    ASSERT_FALSE(r.stopped);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(column_of(r, "pdd"), (std::vector<reading::Value>{N(7.5), N(7.5)}));
}

TEST(RecordGrouper, MissingPddWarningGoesOn) {
    // Six groups without a PDD: empty drugs (shown as the empty text) and drugs of another column than
    // the panel's (the panel lists drug_id; the grouped table takes the first containing column).
    const preparation::GrouperTable g =
        loaded({"code", "x_drug_id", "drug_id_panel", "mg"}, {{S("A"), S(" q "), S("p"), N(1)},
                                                              {S("B"), E(), S("p"), N(1)},
                                                              {S("C"), S("r"), S("p"), N(1)},
                                                              {S("D"), S("q"), S("p"), N(1)},
                                                              {S("E"), S("s"), S("p"), N(1)},
                                                              {S("F"), S("t"), S("p"), N(1)},
                                                              {S("G"), S("u"), S("p"), N(1)}});
    // Here the panel reads x_drug_id, the first name containing drug_id, as none matches exactly.
    // The empty cell of B is not listed, so no entry can be typed for it.
    ASSERT_EQ(g.pdd_drugs, (std::vector<std::string>{" q ", "q", "r", "s", "t", "u"}));
    const preparation::GrouperResult r = run_record_grouper(&g, ticked(g, {"code"}, {"x_drug_id"}, "mg"));
    ASSERT_FALSE(r.stopped);
    // Every listed drug has its entry (0.00): only B's empty drug has no PDD.
    ASSERT_EQ(r.boxes.size(), 1u);
    // The list of missing drugs holds one empty text, which is why the full stop directly follows
    // the line break.
    EXPECT_EQ(
        r.boxes[0].text,
        "Mancano i valori PDD per i seguenti Drug ID nel dizionario fornito:\n. Verrà assegnato NaN (Not a "
        "Number).");
    // Two results that must not be confused: 0 for a listed drug whose entry was left alone, an
    // empty cell for a drug that is not in the list.
    EXPECT_EQ(column_of(r, "pdd"), (std::vector<reading::Value>{N(0), E(), N(0), N(0), N(0), N(0), N(0)}));

    // Now the panel's column is not the grouped one.
    const preparation::GrouperTable h =
        loaded({"code", "drug_id", "drug_id_2", "mg"}, {{S("A"), S("p"), S(" q "), N(1)},
                                                        {S("B"), S("p"), E(), N(1)},
                                                        {S("C"), S("p"), S("r"), N(1)},
                                                        {S("D"), S("p"), S("q"), N(1)},
                                                        {S("E"), S("p"), S("s"), N(1)},
                                                        {S("F"), S("p"), S("t"), N(1)},
                                                        {S("G"), S("p"), S("u"), N(1)}});
    // The panel takes the exact drug_id and so lists "p" alone. The grouped table has just
    // drug_id_2, accepted because it contains the name, and none of its drugs is "p".
    const preparation::GrouperResult s = run_record_grouper(&h, ticked(h, {"code"}, {"drug_id_2"}, "mg"));
    ASSERT_FALSE(s.stopped);
    ASSERT_EQ(s.boxes.size(), 1u);
    // Missing drugs are named trimmed, once each, in order of appearance and at most five: " q "
    // and D's "q" count once, B's empty drug leaves the gap between two commas, and "u", the
    // sixth, is left out.
    EXPECT_EQ(s.boxes[0],
              (common::UserMessage{common::MessageKind::Warning, "Attenzione Mappatura PDD",
                                   "Mancano i valori PDD per i seguenti Drug ID nel dizionario fornito:\n"
                                   "q, , r, s, t. Verrà assegnato NaN (Not a Number)."}));
    // The warning does not stop the run: all seven rows come out, with an empty PDD and not a 0.
    EXPECT_EQ(column_of(s, "pdd"), std::vector<reading::Value>(7, E()));
}

TEST(RecordGrouper, OutputColumnsByNameAndContainment) {
    // Without dos and mg, dose_mg stands in for dos (the first containing "dos") and mg_del for mg;
    // a ticked id and pdd are replaced by the inserted ones; other columns are dropped.
    const preparation::GrouperTable g =
        loaded({"id", "code", "dose_mg", "mg_del", "drug_id", "pdd", "hospital"},
               {{N(77), S("A"), N(5), N(10), S("d"), N(9), S("H")},
                {N(78), S("A"), N(5), N(20), S("d"), N(9), S("H")},
                {N(79), S("A"), N(6), N(1), S("d"), N(9), S("H")}});
    // The old id is still a working key: it separates 77 from 78, which share the same code and
    // dose. Only afterwards do the new ids take its place in the output.
    preparation::GrouperInputs in =
        ticked(g, {"id", "code", "dose_mg"}, {"drug_id", "pdd", "hospital"}, "mg_del");
    in.pdd_entries = {"4"};
    const preparation::GrouperResult r = run_record_grouper(&g, in);
    ASSERT_FALSE(r.stopped);
    const Output o = output(r);
    EXPECT_EQ(o.columns, (std::vector<std::string>{"id", "id_oper", "code", "drug_id", "dos", "mg", "pdd"}));
    // Groups (77, A, 5), (78, A, 5), (79, A, 6) get ids 1, 2, 3; sorted by dose_mg descending.
    EXPECT_EQ(column_of(r, "id"), (std::vector<reading::Value>{N(3), N(1), N(2)}));
    // The group with 6 comes first, as dos sorts downwards; the two with 5 tie and keep their
    // group order, which gives the ids 3, 1, 2.
    EXPECT_EQ(column_of(r, "dos"), (std::vector<reading::Value>{N(6), N(5), N(5)}));
    EXPECT_EQ(column_of(r, "mg"), (std::vector<reading::Value>{N(1), N(10), N(20)}));
    // The typed 4, not the 9 of the file's own pdd column.
    EXPECT_EQ(column_of(r, "pdd"), (std::vector<reading::Value>{N(4), N(4), N(4)}));
}

TEST(RecordGrouper, SortPutsEmptyValuesLastInBothKeys) {
    const preparation::GrouperTable g =
        loaded({"code", "n", "drug_id", "mg", "dos"}, {{S("B"), N(1), S("d"), N(1), N(1)},
                                                       {S("A"), N(2), S("d"), N(1), E()},
                                                       {S("A"), N(3), S("d"), N(1), N(5)},
                                                       {S("A"), N(4), S("d"), N(1), N(9)},
                                                       {S("A"), N(5), S("d"), N(1), E()}});
    // code grouped with n; code is never empty here, dos (a maximum) is.
    const preparation::GrouperResult r =
        run_record_grouper(&g, ticked(g, {"code", "n"}, {"drug_id", "dos"}, "mg"));
    ASSERT_FALSE(r.stopped);
    // Within A the values run 9, 5 and then the two empty ones, although the order is descending;
    // B's 1 comes last because the code is compared first.
    EXPECT_EQ(column_of(r, "dos"), (std::vector<reading::Value>{N(9), N(5), E(), E(), N(1)}));
    // The group ids by key are (A, 2) 1, (A, 3) 2, (A, 4) 3, (A, 5) 4 and (B, 1) 5. The tie is
    // between 1 and 4, both without a dos.
    EXPECT_EQ(column_of(r, "id"),
              (std::vector<reading::Value>{N(3), N(2), N(1), N(4), N(5)}));  // ties keep group order
    // And an empty code (a maximum, not a key) after every code.
    const preparation::GrouperTable h =
        loaded({"k", "code", "drug_id", "mg"}, {{N(1), E(), S("d"), N(1)}, {N(2), S("Z"), S("d"), N(1)}});
    const preparation::GrouperResult s = run_record_grouper(&h, ticked(h, {"k"}, {"code", "drug_id"}, "mg"));
    EXPECT_EQ(column_of(s, "code"), (std::vector<reading::Value>{S("Z"), E()}));
}

// ---------------------------------------------------------------- the workbook

preparation::GrouperResult written_fixture() {
    // Picked for what a spreadsheet tends to alter: a text with leading zeros, a text that looks
    // like a formula, and numbers and digit texts together in one column.
    const preparation::GrouperTable g =
        loaded(kRaw, {{S("007"), D(2024, 1, 10), S("01/02/1950"), S("M"), N(101), N(100), S("x")},
                      {N(500115), D(2024, 2, 10), D(1960, 3, 4), S("=1+1"), S("12"), N(2.5), S("y")},
                      {S("007"), D(2024, 1, 10), E(), S("F"), N(101), N(50), S("z")}});
    preparation::GrouperInputs in = ticked(g, {"code", "dos"}, {"ddn", "sex", "drug_id"}, "mg");
    // The list is sorted as text, "101" before "12", so 150 goes to the number 101 and 2.5 to the
    // text "12".
    in.pdd_entries = {"150", "2,5"};
    return run_record_grouper(&g, in);
}

TEST(GroupedWorkbook, ReadBackAsWritten) {
    test::TempDir dir;
    const std::string path = dir.file("raggruppato.xlsx");
    const preparation::GrouperResult r = written_fixture();
    ASSERT_FALSE(r.stopped);
    preparation::write_grouped_workbook(path, r.table);

    const auto sheets = test::read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Sheet1");
    const reading::Table& t = sheets[0].table;
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"id", "id_oper", "code", "ddn", "sex", "drug_id",
                                                          "dos", "mg", "pdd"}));
    ASSERT_EQ(t.row_count(), 2u);
    // Numbers stay numbers ahead of texts: 500115 sorts before "007".
    EXPECT_EQ(t.value(0, 2), N(500115));
    EXPECT_EQ(t.value(0, 3), D(1960, 3, 4));
    EXPECT_EQ(t.value(0, 4), S("=1+1"));  // a text, not a formula
    // Still a text, while the drug in the next row is the number 101: each cell keeps its own kind
    // within a mixed column.
    EXPECT_EQ(t.value(0, 5), S("12"));
    EXPECT_EQ(t.value(0, 8), N(2.5));
    EXPECT_EQ(t.value(0, 0), N(1));  // numbers come first in the key order too
    EXPECT_EQ(t.value(1, 0), N(2));
    EXPECT_EQ(t.value(1, 2), S("007"));
    EXPECT_EQ(t.value(1, 3), D(1950, 2, 1));  // the text date, day first
    // The later of "M" and "F" in text order, taken from the two rows that share the code "007"
    // and the date.
    EXPECT_EQ(t.value(1, 4), S("M"));
    EXPECT_EQ(t.value(1, 5), N(101));
    EXPECT_EQ(t.value(1, 6), D(2024, 1, 10));
    EXPECT_EQ(t.value(1, 7), N(150));
    EXPECT_EQ(t.value(1, 8), N(150));

    // The first, a middle and the last of the nine header cells.
    for (const char* ref : {"A1", "E1", "I1"}) {
        SCOPED_TRACE(ref);
        const test::CellLook l = test::cell_look(path, ref);
        EXPECT_TRUE(l.bold);
        EXPECT_TRUE(l.thin_border);
    }
    EXPECT_FALSE(test::cell_look(path, "A2").bold);
    // E2 holds the "=1+1". The quote prefix marks the cell as text, so that editing it in a
    // spreadsheet does not turn it into a formula.
    EXPECT_TRUE(test::cell_look(path, "E2").quote_prefix);
    EXPECT_EQ(test::cell_look(path, "D2").number_format, "yyyy-mm-dd hh:mm:ss");
}

TEST(GroupedWorkbook, LibreOfficeReadsTheValues) {
    // The test needs a program that may not be installed, so it is skipped with the reason instead
    // of failing.
    if (auto why = test::consumer_missing("soffice")) GTEST_SKIP() << *why;
    test::TempDir dir;
    const std::string path = dir.file("raggruppato.xlsx");
    preparation::write_grouped_workbook(path, written_fixture().table);
    const auto rows = test::libreoffice_csv(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "id_oper", "code", "ddn", "sex", "drug_id", "dos",
                                                 "mg", "pdd"}));
    // The formula-like text comes out as written and not as 2, and both dates show their time
    // because the cell format includes it.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "OP_001", "500115", "1960-03-04 00:00:00", "=1+1", "12",
                                                 "2024-02-10 00:00:00", "2.5", "2.5"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"2", "OP_001", "007", "1950-02-01 00:00:00", "M", "101",
                                                 "2024-01-10 00:00:00", "150", "150"}));
}

TEST(GroupedWorkbook, FailedWriteLeavesNothing) {
    test::TempDir dir;
    const preparation::GrouperResult r = written_fixture();
    // The folder "manca" does not exist. The write must fail without creating it and without
    // leaving a temporary file in the directory, which is checked next.
    EXPECT_THROW(preparation::write_grouped_workbook(dir.file("manca/raggruppato.xlsx"), r.table),
                 std::exception);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // An earlier file at the target stays as it was.
    const std::string path = dir.file("raggruppato.xlsx");
    preparation::write_grouped_workbook(path, r.table);
    const std::string before = test::file_contents(path);
    reading::Table too_wide;
    // One column more than the 16384 a worksheet can have, so the write must fail after a good
    // file is already in place.
    for (int c = 0; c < 16385; ++c) too_wide.add_column("c" + std::to_string(c));
    EXPECT_THROW(preparation::write_grouped_workbook(path, too_wide), std::exception);
    EXPECT_EQ(test::file_contents(path), before);
}

// ---------------------------------------------------------------- orva-batch group

// A raw extract with headers to normalise, a drug written with "=" in it, a single delivery.
void write_extract(const std::string& path) {
    // In the normalised names the birth date becomes data_di_nascita, which is not the required
    // ddn, so loading this file gives the missing-columns warning. The last row has no quantity
    // and must sum to 0.
    test::write_workbook(path, {"Code", "DOS", "Data di Nascita", "Sex", "Drug ID", "MG", "Single Delivery"},
                         {{S("P1"), D(2024, 1, 10), S("02/01/1950"), S("M"), S("A=B"), N(100), S("no")},
                          {S("P1"), D(2024, 1, 10), E(), S("M"), S("A=B"), N(50), S("no")},
                          {S("P2"), D(2024, 2, 1), D(1960, 5, 6), S("F"), N(7), N(10), S("yes")},
                          {S("P1"), D(2024, 3, 1), E(), S("M"), N(7), E(), E()}});
}

TEST(BatchGroup, JsonOfTheWrittenWorkbook) {
    test::TempDir dir;
    const std::string in = dir.file("estratto.xlsx");
    write_extract(in);
    const std::string out = dir.file("raggruppato.xlsx");
    // "A=B=2,5" has to be split at its last "=", giving the drug "A=B" and the text "2,5". The
    // code is in both lists and counts as a key only, and the operation is given with spaces that
    // must be trimmed.
    const test::BatchRun r =
        test::run_batch(dir, {"group", in, "--group-by", "dos,code", "--max",
                              "data_di_nascita,sex,drug_id,code", "--sum", "mg", "--start", "10", "--oper",
                              " OP_X ", "--pdd", "A=B=2,5", "--pdd", "7=1e-1", "--out", out, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["pdd_drugs"], nlohmann::json({"7", "A=B"}));
    ASSERT_EQ(j["written"].size(), 1u);
    EXPECT_EQ(j["written"][0]["path"], out);
    const auto& sheet = j["written"][0]["sheets"];
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0]["name"], "Sheet1");
    // data_di_nascita is not a ddn by name: only the nine canonical columns that match are kept.
    EXPECT_EQ(sheet[0]["columns"],
              nlohmann::json({"id", "id_oper", "code", "sex", "drug_id", "dos", "mg", "pdd"}));
    // The keys are ordered as the columns stand in the table, code then dos, not as the option
    // lists them: P1 in January gets 10, P1 in March 11 and P2 12. With dos first, P2 in February
    // would have had 11. Sorting by descending dos then puts 11 ahead of 10.
    EXPECT_EQ(sheet[0]["rows"], nlohmann::json::parse(R"([
        [11, "OP_X", "P1", "M", 7, "2024-03-01T00:00:00", 0, 0.1],
        [10, "OP_X", "P1", "M", "A=B", "2024-01-10T00:00:00", 150, 2.5],
        [12, "OP_X", "P2", "F", 7, "2024-02-01T00:00:00", 10, 0.1]])"));
    // The load warning comes first and the question about opening the file last. Both texts go
    // through dump() so that their line breaks and quotes are escaped before they are pasted into
    // the JSON.
    EXPECT_EQ(
        j["messages"],
        nlohmann::json::parse(
            R"([
        {"kind": "warning", "title": "Campi Mancanti", "text": )" +
            nlohmann::json(
                grouper_load_box(loaded({"code", "dos", "data_di_nascita", "sex", "drug_id", "mg"}, {})).text)
                .dump() +
            R"(},
        {"kind": "question", "title": "Successo", "text": )" +
            nlohmann::json("File salvato correttamente:\n" + out + "\n\nVuoi aprire il file?").dump() +
            R"(}])"));
    EXPECT_EQ(j["console"], nlohmann::json::array());
    const reading::Table back = reading::read_workbook_table(out);
    EXPECT_EQ(back.value(1, 4), S("A=B"));

    // The single-delivery row of P2 is left out when FILE is the universal file with the switch on.
    const test::BatchRun sd = test::run_batch(dir, {"group", in, "--group-by", "code,dos", "--max", "drug_id",
                                                    "--sum", "mg", "--exclude-single-delivery", "--json"});
    ASSERT_EQ(sd.exit_code, 0) << sd.err;
    // Drug 7 is still listed because P1's March row also has it.
    EXPECT_EQ(nlohmann::json::parse(sd.out)["pdd_drugs"], nlohmann::json({"7", "A=B"}));
    EXPECT_EQ(nlohmann::json::parse(sd.out)["written"],
              nlohmann::json::array());  // no --out: nothing written
}

TEST(BatchGroup, StoppingBoxesAndUsageErrors) {
    test::TempDir dir;
    const std::string in = dir.file("estratto.xlsx");
    write_extract(in);
    const std::string no_drug = dir.file("senza_farmaco.xlsx");
    test::write_workbook(no_drug, {"code", "dos", "mg"}, {{S("P1"), D(2024, 1, 1), N(1)}});
    const std::string out = dir.file("raggruppato.xlsx");
    // A set of options that works on the extract; a case adds to it whatever makes the run fail.
    const std::vector<std::string> ok = {"--group-by", "code,dos", "--max", "drug_id",
                                         "--sum",      "mg",       "--out", out};
    auto args = [&](const std::string& file, std::vector<std::string> extra, bool with_ok = true) {
        std::vector<std::string> a = {"group", file};
        // The extra options go after these, so a case that repeats --out or --max relies on the
        // later value replacing the earlier one.
        if (with_ok) a.insert(a.end(), ok.begin(), ok.end());
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back("--json");
        return a;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        const char* title;  // the last box; empty for a usage error
        // Set where there is no list of drugs to give: the file could not be read, or it has no
        // drug column.
        bool pdd_drugs_null = false;
    };
    // Exit code 2 means the run ended in a message box, described in the JSON; exit code 1 means
    // the command line itself was refused. An unknown column name or drug is a usage error, while
    // a bad value such as "7=nan" reaches the ordinary checks.
    const Case cases[] = {
        {"unreadable file", args(dir.file("manca.xlsx"), {}), 2, "Errore", true},
        {"nothing ticked", args(in, {}, false), 2, "Attenzione"},
        {"bad start", args(in, {"--start", "0"}), 2, "Attenzione"},
        {"blank oper", args(in, {"--oper", "  "}), 2, "Attenzione"},
        {"PDD nan", args(in, {"--pdd", "7=nan"}), 2, "Errore PDD"},
        {"drug not grouped",
         {"group", in, "--group-by", "code", "--max", "sex", "--sum", "mg", "--out", out, "--json"},
         2,
         "Errore Colonna"},
        {"text in the sum column",
         {"group", in, "--group-by", "code", "--max", "drug_id", "--sum", "sex", "--out", out, "--json"},
         2,
         "Errore di Elaborazione"},
        {"out in a missing folder", args(in, {"--out", dir.file("manca/x.xlsx")}), 2,
         "Errore di Elaborazione"},
        {"no drug column: no panel", args(no_drug, {"--max", "mg"}), 2, "Errore Colonna", true},
        {"unknown grouping column", args(in, {"--group-by", "code,nessuna"}), 1, ""},
        {"unknown sum column", args(in, {"--sum", "Code"}), 1, ""},  // names are the normalised ones
        {"unknown drug", args(in, {"--pdd", "8=1"}), 1, ""},
        {"drug written as in the data, not as listed", args(in, {"--pdd", " 7 =1"}), 1, ""},
        {"PDD without =", args(in, {"--pdd", "7"}), 1, ""},
        {"PDD with no panel", args(no_drug, {"--pdd", "x=1"}), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each run, so that the check on the file below speaks for this case alone.
        std::filesystem::remove(out);
        const test::BatchRun r = test::run_batch(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        if (c.exit_code == 1) {
            EXPECT_EQ(r.out, "");  // no JSON
            EXPECT_NE(r.err.find("orva-batch group: "), std::string::npos) << r.err;
            // A usage error prints no JSON, and parsing the empty output would throw.
            continue;
        }
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["written"], nlohmann::json::array());
        EXPECT_EQ(j["pdd_drugs"].is_null(), c.pdd_drugs_null);
        ASSERT_FALSE(j["messages"].empty());
        // Earlier boxes may come first, such as the missing-columns warning from the load; the one
        // that stopped the run is the last.
        EXPECT_EQ(j["messages"].back()["title"], c.title);
        EXPECT_NE(r.err.find(std::string("[") + c.title + "] "), std::string::npos) << r.err;
    }
    // The case that writes into a missing folder must not have created it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("manca")));

    const test::BatchRun help = test::run_batch(dir, {"group", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--pdd DRUG=TEXT"), std::string::npos);
}

}  // namespace
}  // namespace orva
