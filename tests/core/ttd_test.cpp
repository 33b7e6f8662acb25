/*
 * Feeds small delivery tables through build_enrolment_curve and run_ttd, then compares the
 * cut-off, the per-patient values and the monthly counts with dates worked out by hand. A
 * patient's cover ends at the last delivery plus the cycle, and xKM is 0 when that end lies past
 * the cut-off. The monthly table is built from those patient values, so an error in them shows up
 * there too. The closing date has its own test, from separate day, month and year texts to a
 * parsed date.
 */
#include "core/analyses/ttd.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test::cells;

// Takes whole days, matching the analysis, which drops part days before converting. The results
// are compared exactly, so the quotient must stay unrounded.
double months(std::int64_t days) {
    return static_cast<double>(days) / 30.44;
}

analyses::EnrolmentCurve curve_of(const test::Rows& rows) {
    return analyses::build_enrolment_curve(test::make_table({"code", "dos"}, rows));
}

// An expected nullopt means the field must be empty, not zero. The patient under test has code
// "A".
struct PatientCase {
    const char* name;
    test::Rows rows;  // one patient
    analyses::TtdInputs inputs;
    std::optional<reading::Millis> dmax_c;
    std::optional<double> durata, fup;
    int xkm;
};

// The first two cases fix the boundary: 2024-12-04 plus 28 days is 2025-01-01, equal to the
// cut-off, so xKM is 1; one day later gives 0. In the gap case the cut-off is 2024-12-02, and
// cover to 2024-12-03 passes it. In the closing-day case the follow-up is minus 12 hours, which
// floors to -1 day where truncation would give 0.
TEST(Ttd, PerPatientTable) {
    const PatientCase cases[] = {
        {"cover ending exactly on the cut-off is discontinued",
         {{S("A"), D(2024, 1, 1)}, {S("A"), D(2024, 12, 4)}},
         {0, at(2025, 1, 1), 28},
         at(2025, 1, 1),
         months(366),
         months(366),
         1},
        {"one day later is censored",
         {{S("A"), D(2024, 1, 1)}, {S("A"), D(2024, 12, 5)}},
         {0, at(2025, 1, 1), 28},
         at(2025, 1, 2),
         months(367),
         months(366),
         0},
        {"the gap moves the cut-off back",
         {{S("A"), D(2024, 1, 1)}, {S("A"), D(2024, 11, 5)}},
         {30, at(2025, 1, 1), 28},
         at(2024, 12, 3),
         months(337),
         months(366),
         0},
        {"cycle 0: dmaxTc is dmaxT",
         {{S("A"), D(2024, 1, 1)}, {S("A"), D(2024, 3, 1)}},
         {0, at(2025, 1, 1), 0},
         at(2024, 3, 1),
         months(60),
         months(366),
         1},
        {"cycle 28.5 adds 28 days and 12 hours; the half day is not counted",
         {{S("A"), D(2024, 1, 1)}},
         {0, at(2025, 1, 1), 28.5},
         at(2024, 1, 29, 12),
         months(28),
         months(366),
         1},
        {"closing date before the first delivery gives a negative follow-up",
         {{S("A"), D(2025, 3, 1)}},
         {0, at(2025, 1, 1), 28},
         at(2025, 3, 29),
         months(28),
         months(-59),
         0},
        {"a first delivery later in the closing day floors to -1 day",
         {{S("A"), D(2025, 1, 1, 12)}},
         {0, at(2025, 1, 1), 0},
         at(2025, 1, 1, 12),
         months(0),
         months(-1),
         0},
        {"a patient without dates has empty values and xKM 1",
         {{S("A"), S("??")}, {S("B"), D(2024, 1, 1)}},
         {0, at(2025, 1, 1), 28},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const analyses::TtdAnalysis a = run_ttd(curve_of(c.rows), c.inputs);
        // Only the closing date and the gap set the cut-off; the cycle extends the patient's cover
        // instead.
        EXPECT_EQ(a.cutoff, c.inputs.closing - c.inputs.gap_days * reading::kMillisPerDay);
        // Looked up by code because the last case also holds a patient B, so A's position is not
        // assumed.
        const auto it = std::find_if(a.patients.begin(), a.patients.end(),
                                     [](const analyses::TtdPatient& p) { return p.code == "A"; });
        ASSERT_NE(it, a.patients.end());
        EXPECT_EQ(it->dmax_c, c.dmax_c);
        EXPECT_EQ(it->durata_mesi, c.durata);
        EXPECT_EQ(it->fup, c.fup);
        EXPECT_EQ(it->xkm, c.xkm);
    }
}

TEST(Ttd, ResultTableCountsEachMonthOverAllPatients) {
    // closing 2025-01-01, gap 0, cycle 28:
    //   A 2020-01-01..2020-03-01: durata 88 d (2.9 m), fup 1827 d (60.0 m), xKM 1
    //   B 2024-06-01..2024-12-20: covered past the cut-off, fup 214 d (7.0 m), xKM 0
    //   C starts after the closing date (negative follow-up), D has no date.
    const auto curve = curve_of({{S("A"), D(2020, 1, 1)},
                                 {S("A"), D(2020, 3, 1)},
                                 {S("B"), D(2024, 6, 1)},
                                 {S("B"), D(2024, 12, 20)},
                                 {S("C"), D(2025, 2, 1)},
                                 {S("D"), E()}});
    const analyses::TtdAnalysis a = run_ttd(curve, {0, at(2025, 1, 1), 28});
    struct Row {
        int mese;
        std::int64_t totale, chiusi;
        double pct_chiusi, pct_aperti;
    };
    // Totale counts patients followed for at least that many months. A's 1827 days are 60.02
    // months, just enough for the 60 row; 1826 days would be 59.99 and fall out. B's 7.03 months
    // count at 3 and 6 only, and always as open. C and D never enter a total, and the empty 72 row
    // reads 0 closed and 100 open.
    const Row expected[] = {
        {3, 2, 1, 50, 50},  {6, 2, 1, 50, 50},  {12, 1, 1, 100, 0}, {24, 1, 1, 100, 0},
        {36, 1, 1, 100, 0}, {48, 1, 1, 100, 0}, {60, 1, 1, 100, 0}, {72, 0, 0, 0, 100},
    };
    ASSERT_EQ(a.result.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(expected[i].mese);
        EXPECT_EQ(a.result[i].mese, expected[i].mese);
        EXPECT_EQ(a.result[i].totale, expected[i].totale);
        EXPECT_EQ(a.result[i].chiusi, expected[i].chiusi);
        EXPECT_DOUBLE_EQ(a.result[i].pct_chiusi, expected[i].pct_chiusi);
        EXPECT_DOUBLE_EQ(a.result[i].pct_aperti, expected[i].pct_aperti);
    }
    // Patient order is the enrolment order.
    ASSERT_EQ(a.patients.size(), 4u);
    EXPECT_EQ(a.patients[0].code, "A");
    EXPECT_EQ(a.patients[3].code, "D");
}

TEST(Ttd, ShortButStillCoveredCountsAsOpen) {
    // Cut-off 200 days before closing: 2024-06-15. Cover ends 2024-06-17, so
    // xKM is 0 although the duration (47 days) is under 3 months.
    const auto curve = curve_of({{S("E"), D(2024, 5, 1)}, {S("E"), D(2024, 5, 20)}});
    const analyses::TtdAnalysis a = run_ttd(curve, {200, at(2025, 1, 1), 28});
    EXPECT_EQ(a.cutoff, at(2024, 6, 15));
    ASSERT_EQ(a.patients.size(), 1u);
    EXPECT_EQ(a.patients[0].xkm, 0);
    EXPECT_LT(*a.patients[0].durata_mesi, 3);
    // Follow-up from 2024-05-01 to closing is 245 days, about 8 months, so E is in the 3-month
    // total. The 100% open here comes from a real patient, not from an empty total.
    EXPECT_EQ(a.result[0].totale, 1);
    EXPECT_EQ(a.result[0].chiusi, 0);
    EXPECT_EQ(analyses::ttd_percent_text(a.result[0].pct_aperti), "100.00%");
    EXPECT_EQ(analyses::ttd_percent_text(a.result[0].pct_chiusi), "0.00%");
}

// Composing the text only rejects blank or "00" parts, pads day and month to two digits and trims
// the year. Whether the result is a real date is left to the parser, so 31-02-2024 and ab-cd-efgh
// are composed first and refused afterwards.
TEST(Ttd, ClosingDate) {
    struct Case {
        const char* day;
        const char* month;
        const char* year;
        const char* text;
        std::optional<reading::Millis> date;
    };
    const Case cases[] = {
        {"5", "3", "2024", "05-03-2024", at(2024, 3, 5)},
        {"15", "12", " 2023 ", "15-12-2023", at(2023, 12, 15)},
        {"", "3", "2024", "", std::nullopt},
        {"5", "00", "2024", "", std::nullopt},
        {"00", "3", "2024", "", std::nullopt},
        {"5", "3", "", "", std::nullopt},
        {"31", "02", "2024", "31-02-2024", std::nullopt},
        {"ab", "cd", "efgh", "ab-cd-efgh", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = analyses::closing_date_text(c.day, c.month, c.year);
        EXPECT_EQ(text, c.text);
        // An empty text means the parts were incomplete, and there is nothing to parse.
        if (!text.empty()) {
            EXPECT_EQ(analyses::parse_closing_date(text), c.date);
        }
    }
    EXPECT_EQ(analyses::ttd_heading(30), "Analisi percentuale a Tempo (gap=30)");
    // The half day survives here as 12 hours; it is dropped only when durations are counted in
    // days.
    EXPECT_EQ(analyses::cycle_duration(28.5), 28 * reading::kMillisPerDay + reading::kMillisPerDay / 2);
}

}  // namespace
}  // namespace orva
