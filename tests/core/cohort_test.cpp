// The cohort description: each measure on the cases that tell it apart, the
// texts of the results window, the pies and the yearly table, and the chart
// models of the window and of the two pages.

#include "core/analyses/cohort.h"

#include <gtest/gtest.h>

#include "core/analyses/cohort_chart.h"
#include "core/export/plotly_figure.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test::cells;

// The order matters: describe matches cells to columns by position, so a row built on kAll gives
// code, sex, dos, ddn, pdd, mg_del. A row may stop early, as P6 does with two cells, and the
// columns it doesn't reach then count as empty.
const std::vector<std::string> kAll = {"code", "sex", "dos", "ddn", "pdd", "mg_del"};

// Builds a table from literal rows and runs the whole analysis on it. gciclo is the cycle length
// in days: it is added to the days between the first and last delivery to get the days a patient
// should be covered for, so the default of 28 enters the dose intensity expectations.
analyses::CohortResults describe(const std::vector<std::string>& columns, const test::Rows& rows,
                                 int gciclo = 28) {
    return analyses::compute_cohort(test::make_table(columns, rows), gciclo);
}

// Keeps the order of the results, so a comparison with a literal list checks the order of the
// patients as well as who is in.
std::vector<std::string> codes_of(const std::vector<analyses::CohortPatientSex>& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.push_back(value_text(s.code));
    return out;
}

// The rule for one sex cell: trim, change to upper case, then treat blanks and the usual words for
// a missing value as no sex. Anything else is kept as its own value, so "x" gives "X" and doesn't
// become missing.
TEST(CohortSex, Normalisation) {
    struct Case {
        const char* name;
        reading::Value cell;
        std::optional<std::string> sex;
    };
    // The missing-value words come in different letter cases on purpose, since the match must
    // ignore case. Numbers and truth values go through their text (1 gives "1", true gives
    // "TRUE"), and the accented case needs an upper-casing that goes beyond ASCII.
    const Case cases[] = {
        {"upper case", S("F"), "F"},
        {"lower case, blanks", S(" f "), "F"},
        {"other value", S("x"), "X"},
        {"nan", S("nan"), std::nullopt},
        {"None", S("None"), std::nullopt},
        {"n/a", S("n/a"), std::nullopt},
        {"NULL", S("NULL"), std::nullopt},
        {"undefined", S("Undefined"), std::nullopt},
        {"blank", S("   "), std::nullopt},
        {"empty", E(), std::nullopt},
        {"number", N(1), "1"},
        {"truth value", B(true), "TRUE"},
        {"accented", S("è"), "È"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const reading::Table t = test::make_table({"sex"}, {{c.cell}});
        EXPECT_EQ(analyses::normalized_sex(t, 0, 0, false), c.sex);
    }
}

TEST(Cohort, SexSplitAndAges) {
    const analyses::CohortResults r = describe(
        kAll,
        {
            {S("P1"), S("f"), D(2024, 1, 10), D(1960, 1, 10)},
            {S("P1"), S("M"), D(2023, 1, 10), D(1950, 1, 10)},  // F and M: F; aged from the earliest dates
            {S("P2"), S("F"), D(2024, 1, 1), D(1980, 1, 1)},
            {S("P3"), S(" "), D(2024, 1, 1), D(1990, 1, 1)},    // no sex
            {S("P4"), S("X"), D(2024, 1, 1), D(2000, 1, 1)},    // its own value
            {S("P5"), S("m"), S("05/03/2024"), D(1974, 3, 5)},  // a text date is read day first
            {S("P6"), S("F")},                                  // no dates: no age
            {E(), S("F"), D(2024, 1, 1), D(1900, 1, 1)},        // no code: no patient
        });
    // P1 has two rows but counts once, and the row without a code adds nobody, which leaves P1 to
    // P6. The three F are P1, P2 and P6; P6 counts here even though it has no age. P3 and P4
    // belong to neither nr_f nor nr_m.
    EXPECT_EQ(r.nr_tratt, 6u);
    EXPECT_EQ(r.nr_f, 3u);
    EXPECT_EQ(r.nr_m, 1u);
    EXPECT_EQ(codes_of(r.sexes), (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5", "P6"}));
    EXPECT_EQ(r.sexes[0].sex, "F");
    EXPECT_EQ(r.sexes[2].sex, std::nullopt);
    EXPECT_EQ(r.sexes[3].sex, "X");

    // P6 has no dates and so no entry. ages can therefore be shorter than sexes, and an index into
    // one fits the other here only because the patient without an age comes last.
    ASSERT_EQ(r.ages.size(), 5u);
    // The factor 1000 turns the year into milliseconds, the unit of the test::at differences
    // below.
    const double year = analyses::kSecondsPerYear * 1000;
    // Both dates come from P1's second row, the earlier one for dos as well as for ddn: 2023 less
    // 1950 gives about 73 years. Taking the first row in file order would give about 64.
    const double p1 = double(test::at(2023, 1, 10) - test::at(1950, 1, 10)) / year;
    const double p5 = double(test::at(2024, 3, 5) - test::at(1974, 3, 5)) / year;
    EXPECT_DOUBLE_EQ(r.ages[0].age, p1);
    EXPECT_DOUBLE_EQ(r.ages[4].age, p5);
    EXPECT_NEAR(p5, 50, 0.01);
    double all = 0;
    for (const auto& a : r.ages) all += a.age;
    // The overall mean covers the five patients with an age, including P3 without a sex and P4
    // with X. The mean for F divides by 2, not by nr_f, because P6 is F but has no age.
    EXPECT_DOUBLE_EQ(*r.age_all, all / 5);
    EXPECT_DOUBLE_EQ(*r.age_f, (r.ages[0].age + r.ages[1].age) / 2);
    EXPECT_DOUBLE_EQ(*r.age_m, p5);
    EXPECT_EQ(analyses::cohort_age_text(r.age_m), "50.00 anni");

    // The sex pie: counts of patients with a sex, largest first, equal counts by value.
    const auto pie = cohort_sex_pie(r);
    ASSERT_TRUE(pie);
    EXPECT_EQ(pie->labels, (std::vector<std::string>{"F", "M", "X"}));
    // P3 has no sex and is left out of the whole, so the percentages are over 5 patients and not
    // 6: 3 / 5 is 60%. M and X tie at 1 and are ordered by their value.
    EXPECT_EQ(pie->values, (std::vector<double>{3, 1, 1}));
    EXPECT_EQ(pie->texts, (std::vector<std::string>{"60.0%\n(3)", "20.0%\n(1)", "20.0%\n(1)"}));
    EXPECT_EQ(pie->colors, (std::vector<std::string>{"#ff9999", "#66b3ff", "#ff9999"}));
}

// Drops one column at a time and checks that just the measures depending on it go missing. The
// texts must read N/D for a measure that can't be computed, which is different from a count of 0.
TEST(Cohort, MeasuresNeedTheirColumns) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        std::string nr_tratt, nr_f, age_all, age_f, dose;
        // These flags say whether a measure could be attempted with the columns present. Without
        // code they are all false, even for pdd, whose own column is there, because each measure
        // is worked out per patient.
        bool sexes, pdd, ages, doses, yearly;
    };
    const Case cases[] = {
        {"no code: everything N/D",
         {"sex", "dos", "ddn", "pdd", "mg_del"},
         "N/D",
         "N/D",
         "N/D",
         "N/D",
         "N/D",
         false,
         false,
         false,
         false,
         false},
        {"no sex: the ages are still computed",
         {"code", "dos", "ddn", "pdd", "mg_del"},
         "1",
         "N/D",
         "44.00 anni",
         "N/D",
         "50.00 %",
         false,
         true,
         true,
         true,
         true},
        {"no dos: no age, no dose intensity, no years",
         {"code", "sex", "ddn", "pdd", "mg_del"},
         "1",
         "1",
         "N/D",
         "N/D",
         "N/D",
         true,
         true,
         false,
         false,
         false},
        {"no mg_del: no dose intensity",
         {"code", "sex", "dos", "ddn", "pdd"},
         "1",
         "1",
         "44.00 anni",
         "44.00 anni",
         "N/D",
         true,
         true,
         true,
         false,
         true},
        {"everything", kAll, "1", "1", "44.00 anni", "44.00 anni", "50.00 %", true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One patient of sex F, born 1980-01-01, one delivery on 2024-01-01 of 14 mg at 1 mg a day.
        test::Rows rows = {{}};
        // Cells are added in the order of the case's own column list, so they stay lined up when a
        // column is dropped. With one delivery the expected amount is 1 mg x (0 + 28) days = 28
        // mg, and 14 / 28 gives the 50.00 % of the table.
        for (const auto& col : c.columns) {
            if (col == "code") rows[0].push_back(S("P1"));
            if (col == "sex") rows[0].push_back(S("F"));
            if (col == "dos") rows[0].push_back(D(2024, 1, 1));
            if (col == "ddn") rows[0].push_back(D(1980, 1, 1));
            if (col == "pdd") rows[0].push_back(N(1));
            if (col == "mg_del") rows[0].push_back(N(14));
        }
        const analyses::CohortResults r = describe(c.columns, rows);
        EXPECT_EQ(analyses::cohort_count_text(r.nr_tratt), c.nr_tratt);
        EXPECT_EQ(analyses::cohort_count_text(r.nr_f), c.nr_f);
        // The only patient is F, so the males are a true 0 when the sex column exists and N/D when
        // it doesn't.
        EXPECT_EQ(analyses::cohort_count_text(r.nr_m), c.nr_f == "N/D" ? "N/D" : "0");
        EXPECT_EQ(analyses::cohort_age_text(r.age_all), c.age_all);
        EXPECT_EQ(analyses::cohort_age_text(r.age_f), c.age_f);
        EXPECT_EQ(analyses::cohort_dose_text(r.dose_intensity), c.dose);
        EXPECT_EQ(r.has_sexes, c.sexes);
        EXPECT_EQ(r.has_pdd, c.pdd);
        EXPECT_EQ(r.has_ages, c.ages);
        EXPECT_EQ(r.has_doses, c.doses);
        EXPECT_EQ(r.has_yearly, c.yearly);
        EXPECT_EQ(r.sexes.empty(), !c.sexes);
        // The sex pie exists exactly when the sexes could be read; callers have to test the
        // optional before using it.
        EXPECT_EQ(cohort_sex_pie(r).has_value(), c.sexes);
    }
}

// The measure is the number of different pdd values per patient, then how many patients share each
// number. A has 100 and 200, so 2; B, C and D have one each. That makes 3 of 4 patients at 1 (75%)
// and 1 of 4 at 2 (25%).
TEST(Cohort, DoseVariability) {
    const analyses::CohortResults r =
        describe({"code", "pdd"}, {
                                      {S("A"), N(100)},
                                      {S("A"), N(200)},
                                      {S("A"), N(100.0)},  // the same dose again
                                      {S("B"), N(100)},
                                      {S("C"), N(100)},
                                      {S("D"), S("100")},  // a text: one dose of its own
                                  });
    ASSERT_EQ(r.pdd_variability.size(), 2u);
    EXPECT_EQ(r.pdd_variability[0].pdd_var, 1u);
    EXPECT_EQ(r.pdd_variability[0].count, 3u);
    EXPECT_DOUBLE_EQ(r.pdd_variability[0].percent, 75);
    EXPECT_EQ(r.pdd_variability[1].pdd_var, 2u);
    EXPECT_DOUBLE_EQ(r.pdd_variability[1].percent, 25);
    // The sections of the key statistics are found by position, and index 3 is the variability of
    // the dose. Reordering them breaks these checks.
    const auto sections = cohort_key_stats(r);
    EXPECT_EQ(sections[3].lines,
              (std::vector<std::string>{"- PDDvar=1: 3 codici (75.00%)", "- PDDvar=2: 1 codici (25.00%)"}));
    const auto pie = cohort_pdd_pie(r);
    ASSERT_TRUE(pie);
    EXPECT_EQ(pie->labels, (std::vector<std::string>{"var=1", "var=2"}));
    // This pie carries percentages as its values, while the sex pie carries counts.
    EXPECT_EQ(pie->values, (std::vector<double>{75, 25}));
    EXPECT_EQ(pie->texts, (std::vector<std::string>{"75.0%", "25.0%"}));
    EXPECT_EQ(pie->colors, (std::vector<std::string>{"#8dd3c7", "#ffffb3"}));

    // A patient without any dose counts under 0.
    const analyses::CohortResults none =
        describe({"code", "pdd"}, {{S("A"), E()}, {S("B"), N(5)}, {S("C"), N(5)}});
    // pdd_vars holds one entry per patient, unlike pdd_variability, which groups them. A stays in
    // with 0 and so counts in the whole: 1 of 3 is 33.33%.
    EXPECT_EQ(none.pdd_vars[0].pdd_var, 0u);
    EXPECT_EQ(cohort_key_stats(none)[3].lines,
              (std::vector<std::string>{"- PDDvar=0: 1 codici (33.33%)", "- PDDvar=1: 2 codici (66.67%)"}));
    // Without the column the section says N/D and there is no pie.
    const analyses::CohortResults without = describe({"code"}, {{S("A")}});
    EXPECT_EQ(cohort_key_stats(without)[3].lines, (std::vector<std::string>{"N/D"}));
    EXPECT_FALSE(cohort_pdd_pie(without));
}

// The ratio per patient is the mg received over the starting dose times (days from first to last
// delivery + gciclo). The rows of A are in reverse date order, so the start has to come from the
// earliest date (10) and not from the first row (20).
TEST(Cohort, DoseIntensity) {
    const std::vector<std::string> cols = {"code", "dos", "pdd", "mg_del"};
    const analyses::CohortResults r =
        describe(cols,
                 {
                     // A: 2024-01-01 to 2024-01-31 (30 days), start 10 mg/day: expected 10 x (30 + 28) = 580,
                     // received 290.
                     {S("A"), D(2024, 1, 31), N(20), N(145)},
                     {S("A"), D(2024, 1, 1), N(10), N(145)},
                     // B: a single delivery: 28 days of the starting dose expected.
                     {S("B"), D(2024, 2, 1), N(5), N(140)},
                     // C: starting dose 0: no ratio.
                     {S("C"), D(2024, 3, 1), N(0), N(100)},
                     // D: two deliveries on the first day: the first in file order gives the start (2).
                     {S("D"), D(2024, 4, 1, 12), N(2), N(28)},
                     {S("D"), D(2024, 4, 1, 12), N(4), N(28)},
                     // E: half a day apart rounds down to 0 days; a later row without mg_del is left out.
                     {S("E"), D(2024, 5, 1), N(1), N(28)},
                     {S("E"), D(2024, 5, 1, 12), N(1), N(0)},
                     {S("E"), D(2024, 5, 20), N(1), E()},
                     // F: a text dose in a later row does not matter; a text date is read day first.
                     {S("F"), S("02/01/2024"), N(1), N(28)},
                     {S("F"), D(2024, 1, 3), S("uno"), N(28)},
                 },
                 28);
    // C keeps its entry although it has no ratio, so there are six entries but five ratios.
    ASSERT_EQ(r.doses.size(), 6u);
    struct Expect {
        const char* code;
        double pdds;
        std::int64_t gg_diff;
        double mg_rec;
        std::optional<double> rapporto;
    };
    // For E the row of 20 May has no mg_del; if it were kept, gg_diff would be 19 and not 0. F
    // runs from 2 to 3 January, one day, so 29 mg are expected against 56 received.
    const Expect expected[] = {
        {"A", 10, 30, 290, 0.5}, {"B", 5, 0, 140, 1.0}, {"C", 0, 0, 100, std::nullopt},
        {"D", 2, 0, 56, 1.0},    {"E", 1, 0, 28, 1.0},  {"F", 1, 1, 56, 56.0 / 29},
    };
    double sum = 0;
    for (std::size_t i = 0; i < r.doses.size(); ++i) {
        SCOPED_TRACE(expected[i].code);
        const analyses::CohortDose& d = r.doses[i];
        EXPECT_EQ(value_text(d.code), expected[i].code);
        EXPECT_EQ(d.pdds, expected[i].pdds);
        EXPECT_EQ(d.gg_diff, expected[i].gg_diff);
        // The 28 here is the gciclo passed to describe above; the two have to change together.
        EXPECT_EQ(d.gg_tr, expected[i].gg_diff + 28);
        EXPECT_EQ(d.mg_stand, expected[i].pdds * double(expected[i].gg_diff + 28));
        EXPECT_EQ(d.mg_rec, expected[i].mg_rec);
        ASSERT_EQ(d.rapporto.has_value(), expected[i].rapporto.has_value());
        if (d.rapporto) {
            EXPECT_DOUBLE_EQ(*d.rapporto, *expected[i].rapporto);
            sum += *d.rapporto;
        }
    }
    // The dose intensity is the plain mean of the patients' ratios, not total received over total
    // expected. C is out of both the sum and the divisor: (0.5 + 1 + 1 + 1 + 56/29) / 5 is about
    // 1.0862, or 108.62 %.
    EXPECT_DOUBLE_EQ(*r.dose_intensity, sum / 5 * 100);
    // The cycle length counts: 14 days for B doubles its ratio.
    EXPECT_DOUBLE_EQ(*describe(cols, {{S("B"), D(2024, 2, 1), N(5), N(140)}}, 14).doses[0].rapporto, 2.0);

    // Without any ratio the dose intensity stays N/D.
    const analyses::CohortResults zero = describe(cols, {{S("C"), D(2024, 3, 1), N(0), N(100)}});
    // A starting dose of 0 leaves nothing to average, and the text must then be N/D, not 0.
    EXPECT_EQ(analyses::cohort_dose_text(zero.dose_intensity), "N/D");
    EXPECT_EQ(cohort_key_stats(zero)[2].lines, (std::vector<std::string>{"• Dose Intensity: N/D"}));
}

// A dose that isn't a number stops the analysis only where it would enter the sum: pdd in the row
// that gives the starting dose, and mg_del in a row that is kept. The text pdd in a later row of
// F, in the test above, passes for this reason.
TEST(Cohort, TextDosesFailTheAnalysis) {
    const std::vector<std::string> cols = {"code", "dos", "pdd", "mg_del"};
    struct Case {
        const char* name;
        test::Rows rows;
        const char* column;
    };
    const Case cases[] = {
        {"a text starting dose",
         {{S("A"), D(2024, 1, 1), S("dieci"), N(10)}, {S("A"), D(2024, 2, 1), N(10), N(10)}},
         "pdd"},
        {"a truth value as starting dose", {{S("A"), D(2024, 1, 1), B(true), N(10)}}, "pdd"},
        {"a text mg_del in a kept row",
         {{S("A"), D(2024, 1, 1), N(10), N(10)}, {S("A"), D(2024, 2, 1), N(10), S("10")}},
         "mg_del"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The exception is caught by hand because its message has to be looked at: it must name
        // the column in single quotes.
        try {
            describe(cols, c.rows);
            // Reached only if describe returned normally, which is the failure this test looks
            // for.
            ADD_FAILURE() << "no error";
        } catch (const analyses::CohortError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + c.column + "'"), std::string::npos)
                << e.what();
            // rfind with position 0 can match only at the start, so this checks that the fixed
            // Italian sentence comes first in the text shown to the user.
            EXPECT_EQ(analyses::cohort_analysis_error_text(e.what()).rfind(
                          "Si è verificato un errore critico durante l'analisi: ", 0),
                      0u);
        }
    }
    // A text mg_del in a row left out (no date) is no failure.
    EXPECT_NO_THROW(
        describe(cols, {{S("A"), D(2024, 1, 1), N(10), N(10)}, {S("A"), S("mai"), N(10), S("10")}}));
}

// A patient is incident in the year of the first delivery and prevalent in later years with a
// delivery. A counts once in 2023 despite two deliveries. C is incident in 2024 through the text
// date, although the 2025 row comes first in the file.
TEST(Cohort, YearlyCases) {
    const analyses::CohortResults r =
        describe({"code", "dos"}, {
                                      {S("A"), D(2022, 3, 1)},
                                      {S("A"), D(2023, 1, 5)},
                                      {S("A"), D(2023, 6, 5)},
                                      {S("B"), D(2023, 2, 1)},
                                      {S("C"), D(2025, 7, 1)},  // 2024 has nobody
                                      {S("C"), S("31/12/2024")},
                                      {S("D"), S("not a date")},
                                      {E(), D(2020, 1, 1)},
                                  });
    // There is no row for 2020, whose only delivery has no code, and D, without a readable date,
    // adds to no year.
    ASSERT_EQ(r.yearly.size(), 4u);
    // The fields are year, total, incident, prevalent; in each row the total is the sum of the
    // other two.
    const analyses::CohortYear expected[] = {
        {2022, 1, 1, 0}, {2023, 2, 1, 1}, {2024, 1, 1, 0}, {2025, 1, 0, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].anno);
        EXPECT_EQ(r.yearly[i].anno, expected[i].anno);
        EXPECT_EQ(r.yearly[i].totali, expected[i].totali);
        EXPECT_EQ(r.yearly[i].incidenti, expected[i].incidenti);
        EXPECT_EQ(r.yearly[i].prevalenti, expected[i].prevalenti);
    }
    // The columns are right-aligned to their headings and the last row has no line break after it.
    EXPECT_EQ(*cohort_yearly_text(r),
              " anno  Totali  Incidenti  Prevalenti\n"
              " 2022       1          1           0\n"
              " 2023       2          1           1\n"
              " 2024       1          1           0\n"
              " 2025       1          0           1");
    // No label means that there is a chart to draw; otherwise the label holds the message to show
    // in its place.
    EXPECT_EQ(cohort_yearly_chart_label(r), std::nullopt);

    const analyses::CohortResults none = describe({"code", "dos"}, {{S("A"), S("mai")}});
    // The flag depends on the columns, not on the data: both are there, so the measure was
    // attempted, and the result is merely empty.
    EXPECT_TRUE(none.has_yearly);
    EXPECT_FALSE(cohort_yearly_text(none));
    EXPECT_EQ(cohort_yearly_chart_label(none), analyses::kCohortNoYearlyChart);
}

TEST(Cohort, KeyStatistics) {
    const analyses::CohortResults r =
        describe(kAll, {{S("P1"), S("F"), D(2024, 1, 1), D(1980, 1, 1), N(1), N(28)}}, 30);
    const auto s = cohort_key_stats(r);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].heading, "Dati Generali e Sesso");
    EXPECT_EQ(s[0].lines, (std::vector<std::string>{"• Code unici (Nr_tratt): 1", "• Femmine (Nr_F): 1",
                                                    "• Maschi (Nr_M): 0"}));
    EXPECT_EQ(s[1].heading, "Età Media al Trattamento");
    // No male has an age, so the mean is N/D, while the count of males above is a real 0.
    EXPECT_EQ(s[1].lines, (std::vector<std::string>{"• Totale (Avg): 44.00 anni", "• Femmine: 44.00 anni",
                                                    "• Maschi: N/D"}));
    EXPECT_EQ(s[2].heading, "Dose Intensity PDD Inizio e (gciclo=30)");
    // 28 mg received over 1 x (0 + 30) expected is 93.33 %. The heading shows the same gciclo, 30.
    EXPECT_EQ(s[2].lines, (std::vector<std::string>{"• Dose Intensity: 93.33 %"}));
    EXPECT_EQ(s[3].heading, "Variabilità PDD");
}

TEST(Cohort, TheSexPieRoundsItsCounts) {
    // 1 of 3 is 33.333...%: the count shown is the percentage times the total, rounded.
    const analyses::CohortResults r =
        describe({"code", "sex"}, {{S("A"), S("F")}, {S("B"), S("M")}, {S("C"), S("M")}});
    // M comes first with 2 of 3 patients. Computing back from 66.67% of 3 must give 2 again, so
    // the product has to be rounded and not cut off.
    EXPECT_EQ(cohort_sex_pie(r)->texts, (std::vector<std::string>{"66.7%\n(2)", "33.3%\n(1)"}));
    // The column exists but no patient has a readable sex, so there is no pie.
    EXPECT_FALSE(cohort_sex_pie(describe({"code", "sex"}, {{S("A"), S("nan")}})));
}

// ---------------------------------------------------------------- charts

analyses::CohortResults yearly_fixture() {
    // Gives two years with a gap: 2021 has A as incident, 2023 has A as prevalent and B as
    // incident. 2022 has no row, which is where the window's chart and the page's chart differ.
    return describe({"code", "dos"},
                    {{S("A"), D(2021, 1, 1)}, {S("A"), D(2023, 1, 1)}, {S("B"), D(2023, 5, 1)}});
}

TEST(CohortChart, WindowYearlyChart) {
    const charts::Chart c = build_cohort_yearly_chart(yearly_fixture());
    EXPECT_EQ(c.title, "Casistica Annuale (Incidenti + Prevalenti = Totali)");
    EXPECT_EQ(c.width_inches, 8);
    EXPECT_EQ(c.height_inches, 4);
    ASSERT_EQ(c.series.size(), 2u);
    // The order of the series is part of the contract, prevalent first and incident second.
    // std::get throws if a series isn't a bar series.
    const auto& prevalent = std::get<charts::BarSeries>(c.series[0]);
    const auto& incident = std::get<charts::BarSeries>(c.series[1]);
    EXPECT_EQ(prevalent.name, "Prevalenti");
    EXPECT_EQ(prevalent.color, charts::Color::hex("#4CAF50"));
    EXPECT_EQ(prevalent.height, (std::vector<double>{0, 1}));
    EXPECT_EQ(incident.name, "Incidenti");
    EXPECT_EQ(incident.color, charts::Color::hex("#81C784"));
    EXPECT_EQ(incident.height, (std::vector<double>{1, 1}));
    // Sharing one stack name that isn't empty is what puts the bars on top of each other.
    EXPECT_EQ(prevalent.stack, incident.stack);
    EXPECT_FALSE(prevalent.stack.empty());
    EXPECT_EQ(prevalent.width, 0.8);
    EXPECT_EQ(prevalent.x, (std::vector<double>{0, 1}));  // years as categories: 2022 is not there
    ASSERT_EQ(c.x.ticks.size(), 2u);
    EXPECT_EQ(c.x.ticks[1].label, "2023");
    EXPECT_EQ(c.y.label, "Conteggio Code");
    EXPECT_TRUE(c.y.grid.visible);
    EXPECT_EQ(c.y.grid.line.dash, charts::LineDash::Dash);
    ASSERT_EQ(c.texts.size(), 2u);
    // The text over a bar is the yearly total, 1 prevalent + 1 incident, placed at x = 1 (the
    // second category) and y = 2, the top of the stack.
    EXPECT_EQ(c.texts[1].text, "2");
    EXPECT_EQ(c.texts[1].at.x, 1);
    EXPECT_EQ(c.texts[1].at.y, 2);
    EXPECT_EQ(c.texts[1].style.font_size, 8);
    EXPECT_EQ(c.texts[1].style.v_align, charts::VAlign::Bottom);
}

TEST(CohortChart, YearlyPageFigure) {
    const nlohmann::json fig = exports::plotly_figure(build_cohort_yearly_page_chart(yearly_fixture()));
    const auto& layout = fig["layout"];
    EXPECT_EQ(layout["title"]["text"], "Casistica Annuale (Prevalenti + Incidenti)");
    EXPECT_EQ(layout["height"], 600);
    EXPECT_EQ(layout["barmode"], "stack");
    EXPECT_EQ(layout["xaxis"]["title"]["text"], "Anno");
    // Here x is the year itself, not a category index, so 2022 gets a tick but no bar: the bars
    // below have x values 2021 and 2023 only.
    EXPECT_EQ(layout["xaxis"]["tickvals"], nlohmann::json({2021, 2022, 2023}));  // every year
    EXPECT_EQ(layout["yaxis"]["title"]["text"], "Conteggio Code");
    ASSERT_EQ(fig["data"].size(), 2u);
    EXPECT_EQ(fig["data"][0]["name"], "Prevalenti");
    EXPECT_EQ(fig["data"][0]["x"], nlohmann::json({2021, 2023}));
    EXPECT_EQ(fig["data"][0]["marker"]["color"], "#4caf50");
    EXPECT_EQ(fig["data"][1]["name"], "Incidenti");
    EXPECT_EQ(fig["data"][1]["y"], nlohmann::json({1, 1}));
    const auto& notes = layout["annotations"];
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1]["text"], "2");
    EXPECT_EQ(notes[1]["x"], 2023);
    EXPECT_EQ(notes[1]["y"], 2);
    // Lifts the total a few pixels above the top of the stack, in place of the bottom alignment
    // used in the window's chart.
    EXPECT_EQ(notes[1]["yshift"], 5);
    EXPECT_EQ(notes[1]["showarrow"], false);
    EXPECT_EQ(notes[1]["font"]["size"], 12);
    EXPECT_EQ(notes[1]["xanchor"], "center");
}

TEST(CohortChart, DistributionPageFigure) {
    const analyses::CohortResults r = describe(
        {"code", "sex", "pdd"}, {{S("A"), S("F"), N(1)}, {S("B"), S("M"), N(1)}, {S("C"), S("F"), N(2)}});
    const nlohmann::json fig = exports::plotly_figure(build_cohort_distribution_page_chart(r));
    EXPECT_EQ(fig["layout"]["title"]["text"], "Analisi Distribuzione (Sesso e PDD)");
    EXPECT_EQ(fig["layout"]["height"], 500);
    EXPECT_FALSE(fig["layout"]["xaxis"]["visible"].get<bool>());
    ASSERT_EQ(fig["data"].size(), 2u);
    const auto& sex = fig["data"][0];
    EXPECT_EQ(sex["type"], "pie");
    EXPECT_EQ(sex["name"], "Sesso");
    EXPECT_EQ(sex["labels"], nlohmann::json({"F", "M"}));
    EXPECT_EQ(sex["values"], nlohmann::json({2, 1}));
    EXPECT_EQ(sex["marker"]["colors"], nlohmann::json({"#ff9999", "#66b3ff"}));
    // Plotly would otherwise sort the slices by size; the order given by the analysis must stay.
    EXPECT_EQ(sex["sort"], false);
    EXPECT_EQ(sex["domain"]["x"], nlohmann::json({0, 0.45}));
    const auto& pdd = fig["data"][1];
    EXPECT_EQ(pdd["name"], "PDD Var");
    EXPECT_EQ(pdd["labels"], nlohmann::json({"var=1"}));
    // All three patients have a single dose value, so one slice takes the whole 100%.
    EXPECT_EQ(pdd["values"], nlohmann::json({100}));
    EXPECT_EQ(pdd["domain"]["x"], nlohmann::json({0.55, 1}));
    const auto& titles = fig["layout"]["annotations"];
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0]["text"], "Distribuzione Sesso");
    EXPECT_EQ(titles[0]["xref"], "paper");
    // The middle of the left pie's domain, 0.45 / 2, so the subtitle is centred over its pie.
    EXPECT_EQ(titles[0]["x"], 0.225);
    EXPECT_EQ(titles[1]["text"], "Variabilità PDD");

    // Without a sex column the left pie is its subtitle alone.
    const nlohmann::json half = exports::plotly_figure(
        build_cohort_distribution_page_chart(describe({"code", "pdd"}, {{S("A"), N(1)}})));
    ASSERT_EQ(half["data"].size(), 1u);
    EXPECT_EQ(half["data"][0]["name"], "PDD Var");
    // Both subtitles remain even though one pie has no data.
    EXPECT_EQ(half["layout"]["annotations"].size(), 2u);
}

// Thin neighbouring slices of a page's pie never write their texts over one another: the first
// thin one goes outside, the next thin one too close to it (round the circle as well) inside.
TEST(CohortChart, PageSliceTextsKeepApart) {
    using charts::PieTextPosition;
    constexpr auto In = PieTextPosition::Inside;
    constexpr auto Out = PieTextPosition::Outside;
    // In {3, 94, 3} the middles of the thin slices are 3% apart across the start, so the second
    // goes inside. In {3, 90, 3, 4} the first and third are 7% apart and both go outside, while
    // the last sits 3.5% from each and goes inside. Zero, NaN and an empty list must not upset the
    // division by the whole.
    const struct {
        const char* name;
        std::vector<double> values;
        std::vector<PieTextPosition> expected;
    } cases[] = {
        {"wide slices inside", {50, 30, 20}, {In, In, In}},
        {"two thin neighbours", {50, 45, 3, 2}, {In, In, Out, In}},
        {"a thin one after a tiny one", {96.8, 3, 0.2}, {In, Out, In}},
        {"thin ones far apart", {3, 45, 3, 49}, {Out, In, Out, In}},
        {"too close across the start", {3, 94, 3}, {Out, In, In}},
        {"apart across the start, the next too close", {3, 90, 3, 4}, {Out, In, Out, In}},
        {"nothing or not a number", {0, charts::kNaN, 100}, {In, In, In}},
        {"no whole", {0, 0}, {In, In}},
        {"no slice", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(charts::pie_text_positions(c.values), c.expected) << c.name;

    test::Rows rows;
    // Sixty patients with one dose and two (X and Y) with two doses give slices of about 96.8% and
    // 3.2%, so the page really has a thin slice to place.
    for (int i = 0; i < 60; ++i) rows.push_back({S("P" + std::to_string(i)), N(10)});
    rows.push_back({S("X"), N(10)});
    rows.push_back({S("X"), N(30)});
    rows.push_back({S("Y"), N(10)});
    rows.push_back({S("Y"), N(11)});
    const nlohmann::json fig =
        exports::plotly_figure(build_cohort_distribution_page_chart(describe({"code", "pdd"}, rows)));
    ASSERT_EQ(fig["data"].size(), 1u);
    const auto& pdd = fig["data"][0];
    ASSERT_EQ(pdd["textposition"].size(), pdd["values"].size());
    std::vector<double> values;
    for (const auto& v : pdd["values"]) values.push_back(v.get<double>());
    nlohmann::json expected = nlohmann::json::array();
    // The expected positions come from the same function the table above pins down. This part
    // checks only that the page writes them out, one per slice and in the order of the values.
    for (PieTextPosition p : charts::pie_text_positions(values))
        expected.push_back(p == Out ? "outside" : "inside");
    EXPECT_EQ(pdd["textposition"], expected);
}

TEST(CohortChart, WindowPies) {
    const analyses::CohortResults r = describe({"code", "sex"}, {{S("A"), S("F")}, {S("B"), S("M")}});
    const charts::Chart c = build_cohort_pie_chart(*cohort_sex_pie(r), analyses::kCohortSexPieTitle);
    EXPECT_EQ(c.title, "Sesso");
    EXPECT_EQ(c.width_inches, 4);
    EXPECT_EQ(c.height_inches, 3);
    EXPECT_FALSE(c.x.visible);
    EXPECT_FALSE(c.y.visible);
    ASSERT_EQ(c.pies.size(), 1u);
    EXPECT_EQ(c.pies[0].start_angle, 90);
    EXPECT_TRUE(c.pies[0].counter_clockwise);
    // F and M tie at one patient each, so the order comes from the value, F first, and the second
    // colour below is the one of M.
    EXPECT_EQ(c.pies[0].texts, (std::vector<std::string>{"50.0%\n(1)", "50.0%\n(1)"}));
    EXPECT_EQ(c.pies[0].colors[1], charts::Color::hex("#66b3ff"));
}

}  // namespace
}  // namespace orva
