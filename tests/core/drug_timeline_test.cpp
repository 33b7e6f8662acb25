// The drug timeline's computations: the entry and cell rules, the periods
// (gap, cycle, dose classes and changes), the placement of concurrent
// periods, colours and texts, the page's variant, the gap table, the label
// tables and the coverage check.

#include "core/analyses/drug_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/analyses/timeline_tool.h"
#include "core/charts/palette.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test::cells;

// pdd stands last because many rows below give just the first three cells and leave the dose out.
const std::vector<std::string> kColumns = {"code", "drug_id", "dos", "pdd"};

// Stops after the cleaning step, for tests that look at codes, drugs and deliveries before any
// period is built. Passing other columns is how a table without pdd is made.
analyses::TimelineData data_of(const test::Rows& rows, const std::vector<std::string>& columns = kColumns) {
    return analyses::clean_timeline_table(test::make_table(columns, rows));
}

// Cleans and builds in one go. With the default settings the cases below get a gap of 60 days, a
// cycle of 28 and colours by drug.
analyses::TimelineDrawing draw(const test::Rows& rows, analyses::TimelineSettings settings = {},
                               const analyses::DrugLabels& labels = {}) {
    return build_timeline(data_of(rows), settings, labels);
}

// "code drug dd-mm-yyyy..dd-mm-yyyy[ auto][ pdd=X]" per period, in build order.
std::vector<std::string> periods_of(const analyses::TimelineDrawing& d) {
    std::vector<std::string> out;
    // patient and drug are positions in d.codes and d.drugs, not the ids themselves.
    for (const analyses::TimelinePeriod& p : d.periods) {
        std::string s = d.codes[p.patient] + " " + d.drugs[p.drug] + " " +
                        reading::format_date_dmy(p.start, '-') + ".." + reading::format_date_dmy(p.end, '-');
        if (p.is_auto) s += " auto";
        // Asks the drawing for its mode and not the settings, since a table without a pdd column
        // is drawn by drug even when the switch is on.
        if (d.mode == analyses::TimelineColorMode::Pdd) s += " pdd=" + analyses::pdd_text(p.pdd);
        out.push_back(s);
    }
    return out;
}

TEST(TimelineEntry, GapText) {
    // A whole number is taken as it stands, with its sign and with blanks around it, so a negative
    // gap is accepted. Other texts fall back to 60 without an error: 30.5 gives 60, not 30. A
    // number too long for 64 bits is still a number, so it is held at the nearest limit and does
    // not fall back.
    const struct {
        const char* text;
        std::int64_t gap;
    } cases[] = {
        {"60", 60},
        {" 90 ", 90},
        {"\t30\n", 30},
        {"+45", 45},
        {"-5", -5},
        {"007", 7},
        {"0", 0},
        {"", 60},
        {"   ", 60},
        {"30.5", 60},
        {"1e3", 60},
        {"3 0", 60},
        {"abc", 60},
        {"+", 60},
        {"1_000", 60},
        {"\u0663", 60},  // an Arabic-Indic digit is no ASCII digit
        {"99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999999", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(analyses::timeline_gap(c.text), c.gap) << "'" << c.text << "'";
}

TEST(TimelineEntry, PddText) {
    // The two ends of the range are treated differently: 1e400 is no value at all, while 1e-999 is
    // simply 0. The decimal comma is refused, so 12,5 is not read as 12.5.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5}, {" 10 ", 10.0}, {"-3", -3.0},   {"+2.5", 2.5}, {".5", 0.5},
        {"5.", 5.0},    {"1e2", 100.0}, {"1E-2", 0.01}, {"-0", 0.0},   {"1e-999", 0.0},
        {"12,5", {}},   {"abc", {}},    {"inf", {}},    {"nan", {}},   {"1e400", {}},
        {"", {}},       {".", {}},      {"1e", {}},     {"0x10", {}},  {"1_000", {}},
    };
    for (const auto& c : cases) {
        const auto v = analyses::timeline_pdd_text(c.text);
        EXPECT_EQ(v.has_value(), c.value.has_value()) << c.text;
        // The check above has already reported a mismatch; this guard keeps the loop from
        // dereferencing an empty optional and lets the remaining texts run.
        if (v && c.value) {
            EXPECT_EQ(*v, *c.value) << c.text;
            // -0 and 0 compare equal, so the check above would pass with either; the sign bit has
            // to be looked at by itself.
            EXPECT_FALSE(std::signbit(*v) && *v == 0) << c.text << ": -0 reads as 0";
        }
    }
    // Which way a value left the range is told by its digits as well as by its exponent's sign.
    const std::string many_zeros(400, '0');
    // The first text is 1e390 despite its negative exponent and the second is 1e-396 despite its
    // positive one. Judging by the exponent's sign alone would swap the two answers.
    EXPECT_EQ(analyses::timeline_pdd_text("1" + many_zeros + "e-10"), std::nullopt) << "too large";
    EXPECT_EQ(analyses::timeline_pdd_text("0." + many_zeros + "1e+5"), 0.0) << "too small";
}

TEST(TimelineEntry, PddInTexts) {
    // Doses are written out without an exponent and with at least one decimal: 10 becomes 10.0 and
    // 1e-5 becomes 0.00001. NaN, which stands for a missing dose, becomes N/D.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {10, "10.0"},
        {10.4, "10.4"},
        {0.1, "0.1"},
        {1e-5, "0.00001"},
        {1e16, "10000000000000000.0"},
        {-2.5, "-2.5"},
        {0, "0.0"},
        {123456.789, "123456.789"},
        {charts::kNaN, "N/D"},
    };
    for (const auto& c : cases) EXPECT_EQ(analyses::pdd_text(c.value), c.text) << c.value;
}

TEST(TimelineColumns, MissingColumnsInTheirOrder) {
    // The message lists the missing names in the fixed order code, drug_id, dos, whatever the file
    // holds. pdd is optional and is not asked for, as the last case shows.
    const struct {
        std::vector<std::string> columns;
        const char* text;
    } cases[] = {
        {{"dos", "x"}, "Pannello richiede le colonne: ['code', 'drug_id']"},
        {{"drug_id"}, "Pannello richiede le colonne: ['code', 'dos']"},
        {{"code", "drug_id"}, "Pannello richiede le colonne: ['dos']"},
        {{}, "Pannello richiede le colonne: ['code', 'drug_id', 'dos']"},
    };
    for (const auto& c : cases) {
        try {
            analyses::clean_timeline_table(test::make_table(c.columns, {}));
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the other column sets are still tried.
            ADD_FAILURE() << c.text;
        } catch (const analyses::TimelineColumnsError& e) {
            EXPECT_STREQ(e.what(), c.text);
            // The box comes from the missing names the error carries.
            EXPECT_EQ(analyses::missing_columns_text(e.missing), c.text);
            // The error's own text becomes the text of the box; kind and title are compared along
            // with it.
            EXPECT_EQ(timeline_load_failure(e),
                      (common::UserMessage{common::MessageKind::Error, "Errore", c.text}));
        }
    }
}

TEST(TimelineCleaning, CleanedCopy) {
    // A row survives when it has a code, a drug id and a readable date. Ids that are finite
    // numbers are brought to one form, so 12, 12.0 and 0012 meet as "12", while inf and 1e400 are
    // not finite and stay as texts.
    const analyses::TimelineData d = data_of(
        {
            {N(12), N(12), D(2024, 1, 1)},            // kept
            {S("12"), N(12.0), D(2024, 1, 2)},        // the same patient and drug
            {S(" P1 "), S("0012"), S("05/03/2024")},  // day first; 0012 is drug 12
            {S("P2"), S("inf"), D(2024, 1, 3)},       // keeps its text
            {S("P3"), S(" 1e400 "), D(2024, 1, 4)},   // keeps its trimmed text
            {S("P4"), N(9), D(2024, 1, 5)},
            {S("P5"), N(10), D(2024, 1, 6)},
            {S("P6"), S("A"), S("not a date")},  // dropped: no date, but listed for coverage
            {E(), S("B"), D(2024, 1, 7)},        // dropped: no code
            {S("   "), S("C"), D(2024, 1, 7)},   // dropped: blank code
            {S("P7"), S("  "), D(2024, 1, 8)},   // dropped: blank drug id
            {S("P8"), E(), D(2024, 1, 9)},       // dropped: no drug id
            {S("P9"), N(45), N(45000)},          // dropped: a plain number is no date
        },
        {"code", "drug_id", "dos"});
    EXPECT_EQ(d.codes, (std::vector<std::string>{"12", "P1", "P2", "P3", "P4", "P5"}));
    // Text order: 10 before 9, "1e400" before "9", "inf" last.
    EXPECT_EQ(d.drugs, (std::vector<std::string>{"10", "12", "1e400", "9", "inf"}));
    // Thirteen rows less the six dropped. The assertion also guards the indexing below.
    ASSERT_EQ(d.deliveries.size(), 7u);
    EXPECT_EQ(d.deliveries[2].date, test::at(2024, 3, 5));
    EXPECT_EQ(d.drugs[d.deliveries[2].drug], "12");
    // Ids are collected before rows are dropped: 45, A, B and C come from rows that gave no
    // delivery. The coverage check can thus name a drug that is in the file but not in the
    // drawing. Blank and empty ids add nothing.
    EXPECT_EQ(d.file_drug_ids,
              (std::vector<std::string>{"10", "12", "1e400", "45", "9", "A", "B", "C", "inf"}));
    EXPECT_FALSE(d.has_pdd_column);
}

TEST(TimelineCleaning, PddCells) {
    // An unreadable dose does not cost the delivery: all six rows stay, and the ones without a
    // number carry NaN.
    const analyses::TimelineData d = data_of({
        {S("A"), N(1), D(2024, 1, 1), N(10)},
        {S("A"), N(1), D(2024, 1, 2), S(" 12.5 ")},
        {S("A"), N(1), D(2024, 1, 3), S("dieci")},
        {S("A"), N(1), D(2024, 1, 4), E()},
        {S("A"), N(1), D(2024, 1, 5), B(true)},
        {S("A"), N(1), D(2024, 1, 6), D(2024, 1, 1)},
    });
    ASSERT_TRUE(d.has_pdd_column);
    EXPECT_EQ(d.deliveries[0].pdd, 10);
    EXPECT_EQ(d.deliveries[1].pdd, 12.5);
    // NaN is unequal to itself, so these doses cannot be checked with EXPECT_EQ.
    for (std::size_t r = 2; r < 6; ++r) EXPECT_TRUE(std::isnan(d.deliveries[r].pdd)) << r;
}

TEST(TimelinePdd, Classes) {
    // A value joins the current class while it lies less than 5 % above the class's base, and
    // otherwise becomes a new base. With 100, 104.9, 109.9, 110.3 the second joins 100, the third
    // is 9.9 % above 100 and opens a class, and the fourth joins that one. For negative values the
    // size of the base counts: -10 is 0.6 above -10.6, about 5.7 %, so it stands apart.
    const struct {
        const char* name;
        // Given in ascending order; bases holds, position by position, the base of the class each
        // value falls in.
        std::vector<double> values;
        std::vector<double> bases;
    } cases[] = {
        {"10.6 is compared with the base 10, not with 10.4", {10, 10.4, 10.6, 20}, {10, 10, 10.6, 20}},
        {"exactly 5 % above opens a class", {10, 10.5}, {10, 10.5}},
        {"just under 5 % joins", {10, 10.49}, {10, 10}},
        {"a class of 0 takes no value", {0, 0.001}, {0, 0.001}},
        {"negative values", {-10.6, -10.4, -10}, {-10.6, -10.6, -10}},
        {"a later value joins the class just below it", {100, 104.9, 109.9, 110.3}, {100, 100, 109.9, 109.9}},
        {"no values", {}, {}},
    };
    // Exact comparison works because a base is one of the input values and not an average.
    for (const auto& c : cases) EXPECT_EQ(analyses::pdd_class_bases(c.values), c.bases) << c.name;
}

TEST(TimelinePdd, DoseChange) {
    const double nd = charts::kNaN;
    const struct {
        // The order of the two matters, as the change is measured against the period's dose. From
        // 10 to 10.5 is 5 % of 10 and counts; from 10.5 to 10 is about 4.8 % of 10.5 and does not.
        // From 0 no number counts as a change. A missing dose differs from every number here, but
        // not from another missing one.
        double period, next;
        bool changed;
    } cases[] = {
        {10, 10.5, true}, {10.5, 10, false}, {10, 20, true}, {10, 9.5, true}, {10, 9.51, false},
        {0, 5, false},    {0, nd, true},     {nd, 5, true},  {nd, nd, false}, {10, nd, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyses::dose_changed(c.period, c.next), c.changed) << c.period << " -> " << c.next;
}

TEST(TimelinePeriods, FromGapCycleAndDose) {
    const analyses::TimelineSettings by_drug{};
    // Gap, cycle length and the switch to PDD mode, in that order.
    const analyses::TimelineSettings by_pdd{60, 28, true};
    // A period breaks when more whole days than the gap lie between two neighbouring deliveries: 1
    // January to 1 March 2024 is 31 + 29 = 60 days and holds, 2 March makes 61 and splits. A
    // period with deliveries on several dates ends on the last of them. One with a single date has
    // no length of its own, so the cycle is added: 1 January plus 28 days is 29 January, marked
    // auto.
    const struct {
        const char* name;
        test::Rows rows;
        // In PDD mode a change of dose splits as well. Doses are first replaced by their class
        // bases, so 10, 10.4, 10.6 become 10, 10, 10.6: the second stays in the period and the
        // third, 6 % above its opening dose, starts another.
        analyses::TimelineSettings settings;
        // Drugs come in text order, so 10 precedes 9, and the periods of one drug come by date.
        std::vector<std::string> periods;
    } cases[] = {
        {"a single delivery is extended by the cycle",
         {{S("A"), N(1), D(2024, 1, 1)}},
         by_drug,
         {"A 1 01-01-2024..29-01-2024 auto"}},
        {"with another cycle length",
         {{S("A"), N(1), D(2024, 1, 1)}},
         {60, 35, false},
         {"A 1 01-01-2024..05-02-2024 auto"}},
        {"several deliveries on one day are a single date",
         {{S("A"), N(1), D(2024, 1, 1)}, {S("A"), N(1), D(2024, 1, 1)}},
         by_drug,
         {"A 1 01-01-2024..29-01-2024 auto"}},
        {"60 days apart stay in one period, ending on the last delivery",
         {{S("A"), N(1), D(2024, 1, 1)}, {S("A"), N(1), D(2024, 3, 1)}, {S("A"), N(1), D(2024, 3, 10)}},
         by_drug,
         {"A 1 01-01-2024..10-03-2024"}},
        {"61 days apart start a new period",
         {{S("A"), N(1), D(2024, 1, 1)}, {S("A"), N(1), D(2024, 3, 2)}},
         by_drug,
         {"A 1 01-01-2024..29-01-2024 auto", "A 1 02-03-2024..30-03-2024 auto"}},
        {"whole days are rounded down: 60 days and 23 hours is 60",
         {{S("A"), N(1), D(2024, 1, 1, 0)}, {S("A"), N(1), D(2024, 3, 1, 23)}},
         by_drug,
         {"A 1 01-01-2024..01-03-2024"}},
        {"a negative gap splits at every delivery",
         {{S("A"), N(1), D(2024, 1, 1)}, {S("A"), N(1), D(2024, 1, 1)}, {S("A"), N(1), D(2024, 1, 3)}},
         {-1, 28, false},
         {"A 1 01-01-2024..29-01-2024 auto", "A 1 01-01-2024..29-01-2024 auto",
          "A 1 03-01-2024..31-01-2024 auto"}},
        {"drugs in text order, each by date; file order does not matter",
         {{S("A"), N(9), D(2024, 2, 1)},
          {S("A"), N(10), D(2024, 3, 1)},
          {S("A"), N(9), D(2024, 1, 1)},
          {S("A"), N(10), D(2024, 1, 15)}},
         by_drug,
         {"A 10 15-01-2024..01-03-2024", "A 9 01-01-2024..01-02-2024"}},
        {"12, 12.0 and 0012 are one drug",
         {{S("A"), N(12), D(2024, 1, 1)},
          {S("A"), N(12.0), D(2024, 1, 20)},
          {S("A"), S("0012"), D(2024, 2, 1)}},
         by_drug,
         {"A 12 01-01-2024..01-02-2024"}},
        {"drug mode: the dose plays no part",
         {{S("A"), N(1), D(2024, 1, 1), N(10)}, {S("A"), N(1), D(2024, 1, 30), N(20)}},
         by_drug,
         {"A 1 01-01-2024..30-01-2024"}},
        {"PDD mode: a clear change of dose starts a period",
         {{S("A"), N(1), D(2024, 1, 1), N(10)}, {S("A"), N(1), D(2024, 1, 30), N(20)}},
         by_pdd,
         {"A 1 01-01-2024..29-01-2024 auto pdd=10.0", "A 1 30-01-2024..27-02-2024 auto pdd=20.0"}},
        {"from 10.5 down to 10 is below 5 % of 10.5; from 10 up to 10.5 is not",
         {{S("A"), N(1), D(2024, 1, 1), N(10.5)},
          {S("A"), N(1), D(2024, 1, 20), N(10)},
          {S("B"), N(1), D(2024, 1, 1), N(10)},
          {S("B"), N(1), D(2024, 1, 20), N(10.5)}},
         by_pdd,
         {"A 1 01-01-2024..20-01-2024 pdd=10.5", "B 1 01-01-2024..29-01-2024 auto pdd=10.0",
          "B 1 20-01-2024..17-02-2024 auto pdd=10.5"}},
        {"the comparison is with the PDD at the start, after classing",
         {{S("A"), N(1), D(2024, 1, 1), N(10)},
          {S("A"), N(1), D(2024, 1, 10), N(10.4)},
          {S("A"), N(1), D(2024, 1, 20), N(10.6)}},
         by_pdd,
         {"A 1 01-01-2024..10-01-2024 pdd=10.0", "A 1 20-01-2024..17-02-2024 auto pdd=10.6"}},
        {"a period starting with PDD 0 is not split by a dose, but by an empty PDD",
         {{S("A"), N(1), D(2024, 1, 1), N(0)},
          {S("A"), N(1), D(2024, 1, 10), N(50)},
          {S("A"), N(1), D(2024, 1, 20), E()}},
         by_pdd,
         {"A 1 01-01-2024..10-01-2024 pdd=0.0", "A 1 20-01-2024..17-02-2024 auto pdd=N/D"}},
        {"a period starting with an empty PDD is split by the first delivery with one",
         {{S("A"), N(1), D(2024, 1, 1), E()},
          {S("A"), N(1), D(2024, 1, 10), E()},
          {S("A"), N(1), D(2024, 1, 20), N(5)}},
         by_pdd,
         {"A 1 01-01-2024..10-01-2024 pdd=N/D", "A 1 20-01-2024..17-02-2024 auto pdd=5.0"}},
        {"deliveries on one date keep their file order: the first opens the period",
         {{S("A"), N(1), D(2024, 1, 1), N(20)}, {S("A"), N(1), D(2024, 1, 1), N(10)}},
         by_pdd,
         {"A 1 01-01-2024..29-01-2024 auto pdd=20.0", "A 1 01-01-2024..29-01-2024 auto pdd=10.0"}},
    };
    // Comparing whole lists also catches a period too many or too few.
    for (const auto& c : cases) EXPECT_EQ(periods_of(draw(c.rows, c.settings)), c.periods) << c.name;
}

TEST(TimelinePeriods, PatientOrder) {
    // Patients are ordered by their first delivery of any drug. "late" opens the file with a
    // delivery in May, but its January delivery of drug 2 puts it ahead of everyone.
    const analyses::TimelineDrawing d = draw({
        {S("late"), N(1), D(2024, 5, 1)},
        {S("b"), N(1), D(2024, 2, 1)},
        {S("B"), N(2), D(2024, 2, 1)},
        {S("late"), N(2), D(2024, 1, 1)},  // its earliest delivery over all drugs
        {N(12.0), N(1), D(2024, 3, 1)},
    });
    // Same first date: codes as text (character codes, so "B" before "b").
    EXPECT_EQ(d.codes, (std::vector<std::string>{"late", "B", "b", "12"}));
    // Runs parallel to d.codes, so it ascends; the 1 May delivery of "late" leaves no trace here.
    EXPECT_EQ(d.first, (std::vector<reading::Millis>{test::at(2024, 1, 1), test::at(2024, 2, 1),
                                                     test::at(2024, 2, 1), test::at(2024, 3, 1)}));
}

TEST(TimelineLines, ConcurrentPeriodsSideBySide) {
    // Concurrent periods are spread evenly around the patient's position, 0.4 / n apart: for two
    // around 3 that gives 2.9 and 3.1. The line width is 8 / n but not below 2, so five lines are
    // 2 wide and not 1.6. A bar takes 0.9 of the step, 0.18 for two, except that a lone bar is 0.3
    // wide.
    const struct {
        std::size_t n;
        std::vector<double> x;
        double width, bar_width;
    } cases[] = {
        {1, {3}, 8, 0.3},
        {2, {2.9, 3.1}, 4, 0.18},
        {3, {3 - 0.4 / 3, 3, 3 + 0.4 / 3}, 8.0 / 3, 0.12},
        {4, {2.85, 2.95, 3.05, 3.15}, 2, 0.09},
        {5, {2.84, 2.92, 3, 3.08, 3.16}, 2, 0.072},
    };
    for (const auto& c : cases) {
        // The arguments are the centre, the place among the concurrent periods and their number.
        // The tolerance absorbs the rounding of sums such as 3 - 0.4 / 3.
        for (std::size_t k = 0; k < c.n; ++k)
            EXPECT_NEAR(analyses::concurrent_x(3, k, c.n), c.x[k], 1e-12) << c.n << " " << k;
        EXPECT_DOUBLE_EQ(analyses::concurrent_line_width(c.n), c.width) << c.n;
        EXPECT_DOUBLE_EQ(analyses::concurrent_bar_width(c.n), c.bar_width) << c.n;
    }
}

TEST(TimelineLines, IntervalsOfAPatient) {
    // Patient 0 (A): drug 1 from 01/01 to 01/03, drug 2 from 01/02 to 01/04,
    // then drug 1 again from 01/07 (single delivery, to 29/07).
    // Patient 1 (B): three drugs over the same days.
    const analyses::TimelineDrawing d = draw({
        {S("A"), N(1), D(2024, 1, 1)},
        {S("A"), N(1), D(2024, 3, 1)},
        {S("A"), N(2), D(2024, 2, 1)},
        {S("A"), N(2), D(2024, 4, 1)},
        {S("A"), N(1), D(2024, 7, 1)},
        {S("B"), N(1), D(2024, 8, 1)},
        {S("B"), N(2), D(2024, 8, 1)},
        {S("B"), N(3), D(2024, 8, 1)},
    });
    // Pins the order of the periods first, because the expected lines below refer to them by
    // position.
    ASSERT_EQ(periods_of(d), (std::vector<std::string>{
                                 "A 1 01-01-2024..01-03-2024", "A 1 01-07-2024..29-07-2024 auto",
                                 "A 2 01-02-2024..01-04-2024", "B 1 01-08-2024..29-08-2024 auto",
                                 "B 2 01-08-2024..29-08-2024 auto", "B 3 01-08-2024..29-08-2024 auto"}));
    // One drawn segment, not one period: a period is cut into several segments where other periods
    // of the same patient start or end beside it.
    struct Expected {
        std::size_t patient;
        reading::Millis start, end;
        double x, width;
        bool dashed;
        // Empty for the dashed line, which bridges two periods and belongs to neither.
        std::optional<std::size_t> period;
    };
    // Patient A's dates cut the time into pieces. In February drugs 1 and 2 overlap, so both move
    // aside to -0.1 and 0.1 at width 4; before and after that a single drug sits on the centre at
    // width 8. From 1 April to 1 July nothing runs and a thin dashed line fills the gap. The
    // centre is the patient's position, 0 for A and 1 for B.
    const Expected expected[] = {
        {0, test::at(2024, 1, 1), test::at(2024, 2, 1), 0, 8, false, 0},
        {0, test::at(2024, 2, 1), test::at(2024, 3, 1), -0.1, 4, false, 0},
        {0, test::at(2024, 2, 1), test::at(2024, 3, 1), 0.1, 4, false, 2},
        {0, test::at(2024, 3, 1), test::at(2024, 4, 1), 0, 8, false, 2},
        {0, test::at(2024, 4, 1), test::at(2024, 7, 1), 0, 0.5, true, std::nullopt},
        {0, test::at(2024, 7, 1), test::at(2024, 7, 29), 0, 8, false, 1},
        {1, test::at(2024, 8, 1), test::at(2024, 8, 29), 1 - 0.4 / 3, 8.0 / 3, false, 3},
        {1, test::at(2024, 8, 1), test::at(2024, 8, 29), 1, 8.0 / 3, false, 4},
        {1, test::at(2024, 8, 1), test::at(2024, 8, 29), 1 + 0.4 / 3, 8.0 / 3, false, 5},
    };
    // Has to hold before the loop, which indexes expected by the number of lines drawn.
    ASSERT_EQ(d.lines.size(), std::size(expected));
    for (std::size_t k = 0; k < d.lines.size(); ++k) {
        SCOPED_TRACE(k);
        const analyses::TimelineLine& l = d.lines[k];
        EXPECT_EQ(l.patient, expected[k].patient);
        EXPECT_EQ(l.start, expected[k].start);
        EXPECT_EQ(l.end, expected[k].end);
        EXPECT_NEAR(l.x, expected[k].x, 1e-12);
        EXPECT_DOUBLE_EQ(l.width, expected[k].width);
        EXPECT_EQ(l.dashed, expected[k].dashed);
        EXPECT_EQ(l.period, expected[k].period);
        if (l.dashed) {
            // With no period there is no drug to take a colour from.
            EXPECT_EQ(l.color, analyses::kTimelineGrey);
        }
    }
    // Drug colours: category20 sampled over three drugs (entries 0, 10 and 19).
    EXPECT_EQ(d.lines[0].color, charts::Color::hex("#1f77b4"));
    EXPECT_EQ(d.lines[2].color, charts::Color::hex("#8c564b"));
    EXPECT_EQ(d.lines[8].color, charts::Color::hex("#9edae5"));
}

TEST(TimelineColours, DrugsAndPddClasses) {
    // Ten drugs on one day, one period each, with the doses out of order. 10.4 falls in the class
    // of 10 and drug 4 has no dose, so ten drugs leave eight classes.
    const test::Rows rows = {
        {S("A"), N(1), D(2024, 1, 1), N(20)},   {S("A"), N(2), D(2024, 1, 1), N(10)},
        {S("A"), N(3), D(2024, 1, 1), N(10.4)}, {S("A"), N(4), D(2024, 1, 1), E()},
        {S("A"), N(5), D(2024, 1, 1), N(30)},   {S("A"), N(6), D(2024, 1, 1), N(40)},
        {S("A"), N(7), D(2024, 1, 1), N(50)},   {S("A"), N(8), D(2024, 1, 1), N(60)},
        {S("A"), N(9), D(2024, 1, 1), N(70)},   {S("A"), S("10"), D(2024, 1, 1), N(80)},
    };
    const analyses::TimelineDrawing by_drug = draw(rows);
    ASSERT_EQ(by_drug.drugs.size(), 10u);
    // The palette is sampled over the number of drugs and not taken from its start, so the tenth
    // of ten drugs lands on the last colour.
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(by_drug.drug_colors[k], charts::kCategory20[charts::category20_index(k, 10)]) << k;
    EXPECT_EQ(by_drug.drug_colors[9], charts::Color::hex("#9edae5"));
    // Classes are left out in drug mode even though this table has doses.
    EXPECT_TRUE(by_drug.pdd_classes.empty());

    const analyses::TimelineDrawing by_pdd = draw(rows, {60, 28, true});
    // Ascending, and without 10.4, which its base 10 stands for.
    EXPECT_EQ(by_pdd.pdd_classes, (std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80}));
    // Periods in drug text order: 1, 10, 2, 3, 4, ...
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"1", "#2ca02c"}, {"10", "#1f77b4"}, {"2", "#1f77b4"}, {"3", "#1f77b4"}, {"4", "#808080"},
        {"5", "#d62728"}, {"6", "#9467bd"},  {"7", "#ff7f0e"}, {"8", "#17becf"}, {"9", "#e377c2"},
    };
    ASSERT_EQ(by_pdd.periods.size(), expected.size());
    // A period's colour follows the rank of its dose class, not the drug: drugs 2 and 3 share the
    // first colour through 10 and 10.4, while drug 1 with dose 20 takes the second.
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(by_pdd.drugs[by_pdd.periods[k].drug], expected[k].first);
        EXPECT_EQ(period_color(by_pdd, by_pdd.periods[k]).hex_string(), expected[k].second)
            << expected[k].first;
    }
    // The eighth class (80, of drug 10) cycles back to the first colour.
    EXPECT_EQ(timeline_legend(by_pdd)[8].text, "PDD: 80.0");
    // Entry 0 of the legend is the enrolment curve, so the classes start at 1 and the eighth is at
    // index 8. The entry for missing doses follows them all.
    EXPECT_EQ(timeline_legend(by_pdd)[8].color.hex_string(), "#1f77b4");
    EXPECT_EQ(timeline_legend(by_pdd).back().text, "PDD: N/D");
    EXPECT_EQ(timeline_legend(by_pdd).back().color.hex_string(), "#808080");

    // Without a pdd column the switch draws by drug.
    const analyses::TimelineDrawing no_column = build_timeline(
        data_of({{S("A"), N(1), D(2024, 1, 1)}}, {"code", "drug_id", "dos"}), {60, 28, true}, {});
    // The mode in the drawing is the one really used, which here differs from the one asked for.
    EXPECT_EQ(no_column.mode, analyses::TimelineColorMode::Drug);
}

TEST(TimelineTexts, HoverAndLegend) {
    const test::Rows rows = {
        {S("P1"), N(101), D(2024, 3, 1), N(10)},
        {S("P1"), N(101), D(2024, 3, 20), N(10)},
        {S("P1"), N(202), D(2024, 3, 5), E()},
    };
    // Three situations: 101 has a label, 202 has an empty one and 999 is not in the data. The last
    // must not add a legend entry.
    const analyses::DrugLabels labels = {{"101", "Humira"}, {"202", ""}, {"999", "Altro"}};
    const analyses::TimelineDrawing d = draw(rows, {}, labels);
    // The period has deliveries on two dates, so it ends on the second. The next one has a single
    // delivery on 5 March and ends 28 days later, on 2 April, which the text has to mark as
    // extended.
    EXPECT_EQ(period_hover(d, d.periods[0]),
              "Paziente: P1\nFarmaco: Humira\nInizio: 01-03-2024\nFine: 20-03-2024");
    EXPECT_EQ(period_hover(d, d.periods[1]),
              "Paziente: P1\nFarmaco: 202\nInizio: 05-03-2024\nFine: 02-04-2024 (Auto-Estensione)");
    const auto legend = timeline_legend(d);
    // The curve and two drugs; the entries are indexed right after.
    ASSERT_EQ(legend.size(), 3u);
    EXPECT_EQ(legend[0].text, "Curva di Arruolamento");
    EXPECT_EQ(legend[0].color.hex_string(), "#ff0000");
    EXPECT_EQ(legend[1].text, "Humira");
    EXPECT_EQ(legend[2].text, "202");  // an empty label falls back to the id

    // The same data in PDD mode: the dose joins the drug's name in the period's text, and the
    // legend lists classes where it listed drugs.
    const analyses::TimelineDrawing p = draw(rows, {60, 28, true}, labels);
    EXPECT_EQ(period_text(p, p.periods[0]), "Humira (PDD: 10.0)");
    EXPECT_EQ(period_text(p, p.periods[1]), "202 (PDD: N/D)");
    EXPECT_EQ(timeline_legend(p)[1].text, "PDD: 10.0");
}

TEST(TimelinePage, DiffersFromTheWindow) {
    // The window classes the doses and splits periods on them; the page keeps the raw doses and
    // splits on the gap alone. A's two deliveries, 30 days apart with doses 10 and 20, show the
    // second difference and B's 10.4 the first.
    const test::Rows rows = {
        {S("A"), N(1), D(2024, 3, 1), N(10)},
        {S("A"), N(1), D(2024, 3, 31), N(20)},   // one period on the page, two in the window
        {S("B"), N(1), D(2024, 1, 1), N(10.4)},  // a legend entry of its own on the page
        {S("B"), N(2), D(2024, 1, 1), E()},
        {S("C"), N(2), D(2024, 2, 1), N(10)},
    };
    const analyses::TimelineData data = data_of(rows);
    const analyses::TimelineSettings settings{60, 28, true};
    const analyses::TimelineDrawing window = build_timeline(data, settings, {});
    // Periods follow the patient order B, C, A. B has two and C one, so index 3 is the first of
    // A's.
    EXPECT_EQ(periods_of(window)[3], "A 1 01-03-2024..29-03-2024 auto pdd=10.0");
    // 10.4 has been absorbed by the class of 10 in the window.
    EXPECT_EQ(window.pdd_classes, (std::vector<double>{10, 20}));

    const analyses::TimelinePage page =
        build_timeline_page(data, window.codes, settings, {{"1", "Farmaco <1>"}});
    ASSERT_EQ(page.codes, (std::vector<std::string>{"B", "C", "A"}));
    std::vector<std::string> groups;
    // Colours go by the rank of the raw dose, but the groups stand in the order in which the bars
    // first use them: B's 10.4 and N/D, then C's 10.0. The dose 20 takes a rank and yet gets no
    // group, as no period on the page starts with it.
    for (const auto& g : page.groups) groups.push_back(g.group + "|" + g.name + "|" + g.color.hex_string());
    // Raw values in ascending order: 10 (#1f77b4), 10.4 (#2ca02c), 20; empty is N/D.
    EXPECT_EQ(groups, (std::vector<std::string>{"10.4|PDD: 10.4|#2ca02c", "N/D|PDD: N/D|#808080",
                                                "10.0|PDD: 10.0|#1f77b4"}));
    // Two bars for B, one for C and one for A, whose two deliveries form a single period here.
    ASSERT_EQ(page.bars.size(), 4u);
    const analyses::TimelinePageBar& b0 = page.bars[0];
    // B is at position 0 with two concurrent drugs, so its first bar sits half a step of 0.2 to
    // the left.
    EXPECT_DOUBLE_EQ(b0.x, -0.1);
    EXPECT_DOUBLE_EQ(b0.width, 0.9 * 0.4 / 2);
    EXPECT_TRUE(b0.show_legend);
    // Bars of a group share one legend entry, which the first of them carries; a second flag would
    // list the group twice.
    EXPECT_TRUE(page.bars[1].show_legend);
    EXPECT_TRUE(page.bars[2].show_legend);   // C: the first bar of group 10.0
    EXPECT_FALSE(page.bars[3].show_legend);  // A: the same group again
    EXPECT_DOUBLE_EQ(page.bars[3].width, 0.3);
    // Without escaping the label goes in as it was given, angle brackets included.
    EXPECT_EQ(page_bar_hover(page, page.bars[3], false),
              "<b>Paziente:</b> A<br><b>Farmaco:</b> Farmaco <1> (PDD: 10.0)<br><b>Inizio:</b> 01-03-2024"
              "<br><b>Fine:</b> 31-03-2024<br><b>Durata:</b> 31 gg<br><b>Auto-Estensione:</b> No");
    // The duration counts both the first and the last day: 1 to 29 January is 29, although the
    // extension added 28.
    EXPECT_EQ(page_bar_hover(page, page.bars[1], true),
              "<b>Paziente:</b> B<br><b>Farmaco:</b> 2 (PDD: N/D)<br><b>Inizio:</b> 01-01-2024"
              "<br><b>Fine:</b> 29-01-2024<br><b>Durata:</b> 29 gg<br><b>Auto-Estensione:</b> Sì");
    // With the flag on, the brackets of the label are escaped while the tags of the hover text
    // itself stay as they are.
    EXPECT_NE(page_bar_hover(page, page.bars[3], true).find("Farmaco &lt;1&gt; (PDD: 10.0)"),
              std::string::npos);
    // None of the three patients has time without a drug between two periods.
    EXPECT_TRUE(page.gaps.empty());
    // First deliveries in the order of page.codes, so the curve rises from patient to patient.
    EXPECT_EQ(page.curve, (std::vector<reading::Millis>{test::at(2024, 1, 1), test::at(2024, 2, 1),
                                                        test::at(2024, 3, 1)}));

    // Drug mode: groups are drug ids named by their labels; gaps between periods.
    const analyses::TimelinePage by_drug = build_timeline_page(
        data_of({{S("A"), N(7), D(2024, 1, 1)}, {S("A"), N(7), D(2024, 6, 1)}}), {"A"}, {}, {{"7", "Sette"}});
    ASSERT_EQ(by_drug.groups.size(), 1u);
    EXPECT_EQ(by_drug.groups[0].group, "7");
    EXPECT_EQ(by_drug.groups[0].name, "Sette");
    // The gap starts where the extended first period ends, 1 January plus 28 days, and not at the
    // delivery itself.
    ASSERT_EQ(by_drug.gaps.size(), 1u);
    EXPECT_EQ(by_drug.gaps[0].start, test::at(2024, 1, 29));
    EXPECT_EQ(by_drug.gaps[0].end, test::at(2024, 6, 1));
    EXPECT_TRUE(by_drug.bars[0].show_legend);
    EXPECT_FALSE(by_drug.bars[1].show_legend);
}

TEST(TimelineSensitivity, PeriodsPerGap) {
    // Drug 1: A delivered on days 0, 45, 130 (gaps 45 and 85); B once.
    // Drug 2: A on days 0 and 200.
    const reading::Millis day0 = test::at(2024, 1, 1);
    // Makes the date cell lying n days after day0.
    auto day = [&](int n) { return reading::Value::datetime(day0 + n * reading::kMillisPerDay); };
    const analyses::TimelineData data = data_of({
        {S("A"), N(1), day(0)},
        {S("A"), N(1), day(45)},
        {S("A"), N(1), day(130)},
        {S("B"), N(1), day(10)},
        {S("A"), N(2), day(0)},
        {S("A"), N(2), day(200)},
    });
    // The 28 is the cycle length used to extend single deliveries. No gap is passed: the table
    // tries 30, 60, 90 and 180 by itself.
    const auto rows = gap_sensitivity(data, 28);
    // For drug 1 at gap 60 the 85 days split A into 45 days and an extended 28, and B adds 28, so
    // the median is 28. At 90 A becomes one period of 130 days, and the median of 130 and 28 is
    // 79. Drug 2's deliveries are 200 days apart, beyond even the largest gap, so its figures do
    // not move.
    const struct {
        std::int64_t gap;
        const char* drug;
        std::size_t patients, periods;
        double median;
    } expected[] = {
        {30, "1", 2, 4, 28}, {30, "2", 1, 2, 28}, {60, "1", 2, 3, 28},  {60, "2", 1, 2, 28},
        {90, "1", 2, 2, 79}, {90, "2", 1, 2, 28}, {180, "1", 2, 2, 79}, {180, "2", 1, 2, 28},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[k].gap, expected[k].gap);
        EXPECT_EQ(rows[k].drug, expected[k].drug);
        EXPECT_EQ(rows[k].patients, expected[k].patients);
        EXPECT_EQ(rows[k].periods, expected[k].periods);
        // Lengths are end minus start here, one day less than the page's duration; counting both
        // days would give 80 instead of 79.
        EXPECT_DOUBLE_EQ(rows[k].median_days, expected[k].median);
    }
}

TEST(TimelineLabels, LabelTable) {
    // Ids are brought to the same form as in the data, so 0102 matches drug 102. An empty label
    // cell falls back to the id, but a text of blanks is trimmed to an empty label, which is what
    // sets 103 and 104 apart.
    const reading::Table t = test::make_table({"drug_id", "label"}, {
                                                                        {N(101), S(" Humira ")},
                                                                        {S("0102"), N(5)},
                                                                        {E(), S("skipped")},
                                                                        {S("103"), E()},
                                                                        {S("104"), S("   ")},
                                                                        {N(101.0), S("Humira 40")},
                                                                    });
    const analyses::LabelTable labels = analyses::read_label_table(t);
    // Counts the row without an id too, although it yields no entry.
    EXPECT_EQ(labels.rows, 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"101", "Humira"}, {"102", "5"}, {"103", "103"}, {"104", ""}, {"101", "Humira 40"}};
    // Both entries for 101 are kept in file order; which one wins is settled when the table is
    // applied.
    EXPECT_EQ(labels.entries, expected);

    analyses::DrugLabels map = {{"999", "Altro"}, {"101", "vecchio"}};
    // Entries are applied in order over the existing map: 101 goes from "vecchio" to "Humira" to
    // "Humira 40". Ids the table does not mention, such as 999, keep their label.
    apply_label_table(labels, map);
    EXPECT_EQ(map, (analyses::DrugLabels{
                       {"101", "Humira 40"}, {"102", "5"}, {"103", "103"}, {"104", ""}, {"999", "Altro"}}));
    // An id counts as unmapped when the map lacks it, as with 105, or when its label is empty, as
    // with 104.
    EXPECT_EQ(analyses::unmapped_drug_ids({"101", "104", "105", "999"}, map),
              (std::vector<std::string>{"104", "105"}));
    EXPECT_EQ(
        analyses::unmapped_text({"104", "105"}),
        "Errore Mapping: I seguenti drug_id presenti nel file dati non hanno una corrispondenza nel mapping "
        "caricato:\n\n104, 105");

    // A label column of numbers with an empty cell shows its whole numbers as decimals.
    const analyses::LabelTable numbers = analyses::read_label_table(
        test::make_table({"drug_id", "label"}, {{N(1), N(5)}, {N(2), E()}, {N(3), N(7.5)}}));
    // The 5 that read as "5" in the mixed column above is "5.0" here. The fallback for drug 2 is
    // its id, so it stays "2" without a decimal.
    EXPECT_EQ(numbers.entries,
              (std::vector<std::pair<std::string, std::string>>{{"1", "5.0"}, {"2", "2"}, {"3", "7.5"}}));

    // One table without label, one without drug_id and one without either.
    for (const auto& columns :
         std::vector<std::vector<std::string>>{{"drug_id"}, {"label"}, {"id", "etichetta"}}) {
        try {
            analyses::read_label_table(test::make_table(columns, {}));
            ADD_FAILURE() << columns.front();
        } catch (const analyses::LabelTableError& e) {
            // The text is the same whichever column is missing, unlike the timeline's message,
            // which names the missing ones.
            EXPECT_STREQ(e.what(), "La tabella deve contenere le colonne 'drug_id' e 'label'.");
        }
    }
}

}  // namespace
}  // namespace orva
