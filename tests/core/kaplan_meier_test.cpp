// The Kaplan-Meier estimate of time to discontinuation: small tables worked by hand, one large
// generated table against R's survival package step by step, the command's "km" object, the
// chart model and the workbook's second sheet.

#include "core/analyses/kaplan_meier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "batch_runner.h"
#include "consumers.h"
#include "core/analyses/km_chart.h"
#include "core/analyses/ttd_export.h"
#include "core/reading/workbook_reader.h"
#include "table_fixtures.h"

namespace orva {
namespace {

// Tolerance for values with a closed form, where only floating-point rounding may differ.
constexpr double kExact = 1e-12;

// Builds patients from pairs of months and event, where 1 is a discontinuation and 0 a censoring.
// The codes P0, P1 and so on come from the size before each insertion, so tied times still belong
// to different patients.
std::vector<analyses::TtdPatient> patients(const std::vector<std::pair<double, int>>& times_events) {
    std::vector<analyses::TtdPatient> out;
    for (const auto& [t, e] : times_events) {
        analyses::TtdPatient p;
        p.code = "P" + std::to_string(out.size());
        p.durata_mesi = t;
        p.xkm = e;
        out.push_back(p);
    }
    return out;
}

struct Step {
    double time;
    std::int64_t risk, event, censor;
    double surv;
    double se, lower, upper;  // NaN: none
};

void expect_near_or_none(const std::optional<double>& got, double want, const char* what) {
    if (std::isnan(want)) {
        // The message is evaluated only when the check fails, which is when a value is present, so
        // reading it there is valid.
        EXPECT_FALSE(got.has_value()) << what << " " << *got;
    } else {
        // An assertion leaves only this helper, not the calling test. That is enough to keep the
        // next line from reading an empty value.
        ASSERT_TRUE(got.has_value()) << what;
        EXPECT_NEAR(*got, want, 1e-12) << what;
    }
}

TEST(KaplanMeier, SmallTablesWorkedByHand) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<std::pair<double, int>> data;
        std::vector<Step> steps;
        double median, median_lower, median_upper;
    };
    // Survival is the product of 1 - events / at risk. The standard error is on the log scale: its
    // square sums events / (risk * (risk - events)), so 1 of 6 gives 1/30 and then 2 of 5 adds
    // 2/15. The limits are survival times exp(-z * se) and exp(z * se), the upper one cut at 1.
    // When all those at risk stop together the divisor is 0, so that step has no error and no
    // limits.
    const Case cases[] = {
        {"no event: the curve stays at 100 %",
         {{1, 0}, {2, 0}, {3, 0}},
         {{1, 3, 0, 1, 1, 0, 1, 1}, {2, 2, 0, 1, 1, 0, 1, 1}, {3, 1, 0, 1, 1, 0, 1, 1}},
         nan,
         nan,
         nan},
        {"every patient stops at one time: no limits at 0",
         {{2, 1}, {2, 1}, {2, 1}},
         {{2, 3, 3, 0, 0, nan, nan, nan}},
         2,
         nan,
         nan},
        // 5/6; then 5/6 * 3/5 = 1/2 with se^2 = 1/30 + 2/15; the censoring at 2 counts at risk at 2.
        {"events and a censoring tied at one time",
         {{1, 1}, {2, 1}, {2, 1}, {2, 0}, {3, 0}, {4, 1}},
         {{1, 6, 1, 0, 5.0 / 6, std::sqrt(1.0 / 30),
           5.0 / 6 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 30)), 1},
          {2, 5, 2, 1, 0.5, std::sqrt(1.0 / 30 + 2.0 / 15),
           0.5 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 30 + 2.0 / 15)), 1},
          {3, 2, 0, 1, 0.5, std::sqrt(1.0 / 30 + 2.0 / 15),
           0.5 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 30 + 2.0 / 15)), 1},
          {4, 1, 1, 0, 0, nan, nan, nan}},
         // 0.5 holds from 2 to the next drop at 4: the midpoint.
         3,
         2,
         nan},
        // 3/4, 1/2, 1/4, 0: at 0.5 from 2 to 3, median 2.5; the lower curve passes 0.5 at 1.
        {"a curve that ends at 0",
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}},
         {{1, 4, 1, 0, 0.75, std::sqrt(1.0 / 12), 0.75 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 12)),
           1},
          {2, 3, 1, 0, 0.5, std::sqrt(1.0 / 12 + 1.0 / 6),
           0.5 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 12 + 1.0 / 6)), 1},
          {3, 2, 1, 0, 0.25, std::sqrt(1.0 / 12 + 1.0 / 6 + 1.0 / 2),
           0.25 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 12 + 1.0 / 6 + 1.0 / 2)), 1},
          {4, 1, 1, 0, 0, nan, nan, nan}},
         2.5,
         1,
         nan},
        // The curve ends at exactly 0.5: the midpoint to the last time observed, (2 + 4) / 2.
        {"a median exactly at 0.5 to the end",
         {{1, 1}, {2, 1}, {3, 0}, {4, 0}},
         {{1, 4, 1, 0, 0.75, std::sqrt(1.0 / 12), 0.75 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 12)),
           1},
          {2, 3, 1, 0, 0.5, std::sqrt(1.0 / 12 + 1.0 / 6),
           0.5 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 12 + 1.0 / 6)), 1},
          {3, 2, 0, 1, 0.5, std::sqrt(1.0 / 12 + 1.0 / 6),
           0.5 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 12 + 1.0 / 6)), 1},
          {4, 1, 0, 1, 0.5, std::sqrt(1.0 / 12 + 1.0 / 6),
           0.5 * std::exp(-analyses::kKmZ975 * std::sqrt(1.0 / 12 + 1.0 / 6)), 1}},
         3,
         1,
         nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const analyses::KaplanMeier km = kaplan_meier(patients(c.data));
        EXPECT_EQ(km.n, c.data.size());
        // A different number of steps ends the test here, before the loop indexes both lists.
        ASSERT_EQ(km.steps.size(), c.steps.size());
        std::size_t events = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const analyses::KmStep& got = km.steps[i];
            const Step& want = c.steps[i];
            // Times are compared exactly, because they are passed through from the input and not
            // computed.
            EXPECT_EQ(got.time, want.time);
            EXPECT_EQ(got.n_risk, want.risk);
            EXPECT_EQ(got.n_event, want.event);
            EXPECT_EQ(got.n_censor, want.censor);
            EXPECT_NEAR(got.surv, want.surv, kExact);
            expect_near_or_none(got.std_err, want.se, "std_err");
            expect_near_or_none(got.lower, want.lower, "lower");
            expect_near_or_none(got.upper, want.upper, "upper");
            // The expected total is summed from the hand-worked steps, so km.events is checked
            // against the table and not against the code's own steps.
            events += static_cast<std::size_t>(want.event);
        }
        EXPECT_EQ(km.events, events);
        // The median object exists whenever there are patients, even if the curve never falls to
        // 0.5. In that case only its value is empty, as in the first case.
        ASSERT_TRUE(km.median);
        expect_near_or_none(km.median->value, c.median, "median");
        expect_near_or_none(km.median->lower, c.median_lower, "median lower");
        expect_near_or_none(km.median->upper, c.median_upper, "median upper");
    }
}

TEST(KaplanMeier, NoPatientAndPatientsWithoutDuration) {
    std::vector<analyses::TtdPatient> none_with_duration(2);  // no dates: no durata_mesi, xKM 1
    // Patients without a duration are left out of n, so two of them give the same result as an
    // empty list. They do not count as stopping at time 0.
    for (const auto& input : {std::vector<analyses::TtdPatient>{}, none_with_duration}) {
        const analyses::KaplanMeier km = kaplan_meier(input);
        EXPECT_EQ(km.n, 0u);
        EXPECT_EQ(km.events, 0u);
        EXPECT_TRUE(km.steps.empty());
        // With nobody to estimate from there is no median object at all, yet the text function
        // must still give its sentence.
        EXPECT_FALSE(km.median);
        EXPECT_TRUE(km.at_risk.empty());
        EXPECT_EQ(km_median_text(km), "Mediana TTD non raggiunta");
    }
}

TEST(KaplanMeier, AtRiskAndValuesAtTheMonths) {
    // The curve is 4/5 = 0.8 at 2.5, then 0.8 * 3/4 = 0.6 at 3, and 0.6 * 1/2 = 0.3 at 13, where
    // the censoring at 7 has left two at risk.
    const analyses::KaplanMeier km = kaplan_meier(patients({{2.5, 1}, {3, 1}, {7, 0}, {13, 1}, {30, 0}}));
    ASSERT_EQ(km.at_risk.size(), 9u);
    // A patient whose time equals the month still counts at risk, so month 3 has 4. After the last
    // time, 30, nobody is at risk but the curve keeps its last value of 0.3.
    const std::int64_t risk[] = {5, 4, 3, 2, 1, 0, 0, 0, 0};            // months 0, 3, 6, 12, 24, 36, ...
    const double surv[] = {1, 0.6, 0.6, 0.6, 0.3, 0.3, 0.3, 0.3, 0.3};  // a step at 3 counts at 3
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(analyses::kKmAtRiskMonths[i]);
        EXPECT_EQ(km.at_risk[i].month, analyses::kKmAtRiskMonths[i]);
        EXPECT_EQ(km.at_risk[i].n_risk, risk[i]);
        EXPECT_NEAR(km.at_risk[i].surv, surv[i], kExact);
    }
    // No step lies at or before month 0 here, so the curve starts at 1 with both limits exactly 1.
    EXPECT_EQ(km.at_risk[0].lower, 1.0);
    EXPECT_EQ(km.at_risk[0].upper, 1.0);
    // The curve first falls below 0.5 at 13. Its lower limit is about 0.52 at 2.5 and 0.29 at 3,
    // hence 3.0, while the upper limit never comes down to 0.5 and is printed as n.r.
    EXPECT_EQ(km_median_text(km), "Mediana TTD: 13.0 mesi (IC 95%: 3.0–n.r.)");
}

// A generated table the way TTD makes it (whole days over 30.44, ties, censorings), against R's
// survival package: every step, the median with its limits, and the values at the months.
TEST(KaplanMeier, MatchesRsSurvivalPackage) {
    if (auto why = test::consumer_missing("Rscript")) GTEST_SKIP() << *why;
    // The seed is fixed so that a failure can be repeated. Nothing depends on the exact numbers
    // drawn, as both programs get the same data.
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<int> days(0, 2400);
    std::bernoulli_distribution event(0.6);
    std::vector<std::pair<double, int>> data;
    for (int i = 0; i < 600; ++i) data.push_back({days(rng) / 30.44, event(rng) ? 1 : 0});
    const analyses::KaplanMeier km = kaplan_meier(patients(data));

    test::TempDir dir;
    {
        // The block closes the file before R opens it, so no rows are left in the buffer. The
        // script below is written the same way.
        std::ofstream out(dir.file("km.csv"));
        // Seventeen significant digits bring a double back unchanged. With fewer, the times R
        // reads would differ from those used here.
        out.precision(17);
        out << "time,event\n";
        for (const auto& [t, e] : data) out << t << "," << e << "\n";
    }
    {
        std::ofstream r(dir.file("km.R"));
        // The script prints lines tagged S for each step, M for the median with its limits, and A
        // for each month. Missing and infinite values both become NA, which stands for an empty
        // optional on this side. With extend = TRUE, R also reports months after the last observed
        // time.
        r << "suppressMessages(library(survival))\n"
             "d <- read.csv('"
          << dir.file("km.csv")
          << "')\n"
             "f <- survfit(Surv(time, event) ~ 1, data = d)\n"
             "o <- function(x) ifelse(is.na(x) | !is.finite(x), 'NA', formatC(x, digits = 17, format = "
             "'g'))\n"
             "cat(paste('S', o(f$time), f$n.risk, f$n.event, f$n.censor, o(f$surv), o(f$std.err), "
             "o(f$lower), "
             "o(f$upper)), sep = '\\n')\n"
             "q <- quantile(f, 0.5)\n"
             "cat('M', o(q$quantile), o(q$lower), o(q$upper), '\\n')\n"
             "s <- summary(f, times = c(0, 3, 6, 12, 24, 36, 48, 60, 72), extend = TRUE)\n"
             "cat(paste('A', s$time, s$n.risk, o(s$surv), o(s$lower), o(s$upper)), sep = '\\n')\n";
    }
    // Error output is joined to the normal output so that a failing R run shows its reason in the
    // assertion below.
    const test::CommandResult r =
        test::run_command("Rscript " + test::shell_quote(dir.file("km.R")) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;

    const auto parse = [](const std::string& s) -> std::optional<double> {
        if (s == "NA") return std::nullopt;
        return std::stod(s);
    };
    // Presence is compared before the value, so a number on one side only is a failure. The
    // tolerance is wider than for the hand-worked cases, because two programs add up hundreds of
    // steps and the numbers pass through text.
    const auto same = [&](const std::optional<double>& ours, const std::string& theirs,
                          const std::string& what) {
        const auto t = parse(theirs);
        EXPECT_EQ(ours.has_value(), t.has_value()) << what << " R: " << theirs;
        if (ours && t) {
            EXPECT_NEAR(*ours, *t, 1e-9) << what;
        }
    };
    std::istringstream in(r.out);
    std::string line;
    std::size_t step = 0, month = 0;
    bool median_seen = false;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        // Lines with another tag, such as a warning from R, are passed over.
        if (tag == "S") {
            // Values that can be NA are read as text, while the counts are always whole numbers
            // and are read directly.
            std::string time, surv, se, lo, hi;
            std::int64_t risk = 0, ev = 0, cens = 0;
            f >> time >> risk >> ev >> cens >> surv >> se >> lo >> hi;
            // This stops the test if R prints more steps than were computed. The count after the
            // loop catches the opposite case.
            ASSERT_LT(step, km.steps.size());
            const analyses::KmStep& s = km.steps[step];
            const std::string at = "step " + std::to_string(step);
            same(s.time, time, at + " time");
            EXPECT_EQ(s.n_risk, risk) << at;
            EXPECT_EQ(s.n_event, ev) << at;
            EXPECT_EQ(s.n_censor, cens) << at;
            same(s.surv, surv, at + " surv");
            same(s.std_err, se, at + " std_err");
            same(s.lower, lo, at + " lower");
            same(s.upper, hi, at + " upper");
            ++step;
        } else if (tag == "M") {
            std::string v, lo, hi;
            f >> v >> lo >> hi;
            ASSERT_TRUE(km.median);
            same(km.median->value, v, "median");
            same(km.median->lower, lo, "median lower");
            same(km.median->upper, hi, "median upper");
            median_seen = true;
        } else if (tag == "A") {
            std::string m, surv, lo, hi;
            std::int64_t risk = 0;
            f >> m >> risk >> surv >> lo >> hi;
            ASSERT_LT(month, km.at_risk.size());
            const analyses::KmAtRisk& a = km.at_risk[month];
            EXPECT_EQ(std::to_string(a.month), m);
            EXPECT_EQ(a.n_risk, risk) << "month " << m;
            same(a.surv, surv, "month " + m + " surv");
            same(a.lower, lo, "month " + m + " lower");
            same(a.upper, hi, "month " + m + " upper");
            ++month;
        }
    }
    // These closing checks matter because the comparisons run only for lines that were found.
    // Without them an empty output from R would pass.
    EXPECT_EQ(step, km.steps.size());
    EXPECT_TRUE(median_seen);
    EXPECT_EQ(month, km.at_risk.size());
}

TEST(KaplanMeierChart, CurveBandCensoringsAtRiskAndMedian) {
    const analyses::KaplanMeier km = kaplan_meier(patients({{2.5, 1}, {3, 1}, {7, 0}, {13, 1}, {30, 0}}));
    const charts::Chart c = build_km_chart(km);
    // The axis ends at the last observed time, 30, and not at the last month of the at-risk list.
    EXPECT_EQ(c.x.max, 30.0);
    EXPECT_EQ(c.y.min, 0.0);
    // The band is expected as the first series, so it is taken by position, while the lines below
    // are found by type.
    const auto* band = std::get_if<charts::BandSeries>(&c.series[0]);
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->steps);
    // The band is flagged as stepped and needs one point per time, plus the start at 0 and the end
    // repeated. The curve instead lists both corners of each drop.
    EXPECT_EQ(band->x, (std::vector<double>{0, 2.5, 3, 7, 13, 30, 30}));
    EXPECT_EQ(band->upper.front(), 100);
    const charts::LineSeries* curve = nullptr;
    const charts::LineSeries* marks = nullptr;
    // The curve and the censoring marks are both line series, told apart by whether the line is
    // drawn. The band is skipped, as get_if gives null for it.
    for (const auto& s : c.series)
        if (const auto* l = std::get_if<charts::LineSeries>(&s)) (l->line ? curve : marks) = l;
    ASSERT_TRUE(curve && marks);
    // Steps: down at each event time, flat at censorings.
    EXPECT_EQ(curve->x, (std::vector<double>{0, 2.5, 2.5, 3, 3, 7, 7, 13, 13, 30, 30}));
    // The chart uses percentages. Index 2 is the lower corner of the drop at 2.5, from 100 to 80,
    // and index 4 that of the drop at 3, from 80 to 60.
    EXPECT_NEAR(curve->y[2], 80, 1e-9);
    EXPECT_NEAR(curve->y[4], 60, 1e-9);
    // Marks stand only at censorings, so the event times 2.5, 3 and 13 have none.
    EXPECT_EQ(marks->x, (std::vector<double>{7, 30}));
    EXPECT_EQ(marks->marker.shape, charts::MarkerShape::Plus);

    // Month 3 has an entry in km.at_risk, with 4 patients, but gets no label in the chart.
    std::vector<std::string> texts;
    for (const auto& t : c.texts) texts.push_back(t.text);
    // At risk at 0, 6, 12, 24 (the axis ends at 30), the row's label, and the median.
    EXPECT_EQ(texts, (std::vector<std::string>{"A rischio", "5", "3", "2", "1",
                                               "Mediana TTD: 13.0 mesi (IC 95%: 3.0–n.r.)"}));
}

TEST(KaplanMeierExport, SecondSheetWithTheStepsAndTheMedian) {
    test::TempDir dir;
    const std::string path = dir.file("km.xlsx");
    // This is the table with the tied times worked by hand above, so its steps and its median of
    // 3, with a lower limit of 2, are already known.
    write_xkaplanm_workbook(path, patients({{1, 1}, {2, 1}, {2, 1}, {2, 0}, {3, 0}, {4, 1}}));
    const auto sheets = test::read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, analyses::kXKaplanMSheet);
    EXPECT_EQ(sheets[1].name, analyses::kKaplanMeierSheet);
    const reading::Table& t = sheets[1].table;
    EXPECT_EQ(t.column_names(),
              (std::vector<std::string>{"Tempo (mesi)", "A rischio", "Eventi", "Censurati", "Sopravvivenza",
                                        "IC 95% inferiore", "IC 95% superiore"}));
    ASSERT_EQ(t.row_count(), 8u);  // four steps, an empty row, three median lines
    // The sheet holds values rounded to four decimals: 5/6 becomes 0.8333, and its lower limit
    // 0.5827.
    EXPECT_EQ(t.value(0, 4), reading::Value::num(0.8333));
    EXPECT_EQ(t.value(0, 5), reading::Value::num(0.5827));
    EXPECT_EQ(t.value(1, 4), reading::Value::num(0.5));
    EXPECT_TRUE(t.is_empty(3, 5));  // no limits where the curve is at 0
    // Row 4 is the empty one, so the median lines start at row 5: the value, then the lower and
    // the upper limit.
    EXPECT_EQ(t.value(5, 0), reading::Value::str("Mediana TTD (mesi)"));
    EXPECT_EQ(t.value(5, 1), reading::Value::num(3));
    EXPECT_EQ(t.value(6, 1), reading::Value::num(2));
    // A limit that is not reached is written as a text, unlike the limits missing from a step,
    // which stay empty cells.
    EXPECT_EQ(t.value(7, 1), reading::Value::str("n.r."));

    // The skip comes after the checks with the project's own reader, so those run even where
    // LibreOffice is not installed.
    if (auto why = test::consumer_missing("soffice")) GTEST_SKIP() << *why;
    // Sheets are counted from 0, so 1 is the Kaplan-Meier sheet. The CSV keeps the header as row
    // 0, which moves each table row down by one: the median line is row 6 here and row 5 above.
    const auto rows = test::libreoffice_csv_sheet(path, 1);
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0][0], "Tempo (mesi)");
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "6", "1", "0", "0.8333", "0.5827", "1"}));
    EXPECT_EQ(rows[6][0], "Mediana TTD (mesi)");
    EXPECT_EQ(rows[6][1], "3");
}

TEST(BatchTtd, KmObjectAsTheContractGivesIt) {
    test::TempDir dir;
    const std::string input = dir.file("erogazioni.xlsx");
    // Three patients: A treated 2024-01-01..02-01, B 2024-01-01..06-15, C one delivery.
    test::write_workbook(input, {"code", "dos"},
                         {{test::S("A"), test::D(2024, 1, 1)},
                          {test::S("A"), test::D(2024, 2, 1)},
                          {test::S("B"), test::D(2024, 1, 1)},
                          {test::S("B"), test::D(2024, 6, 15)},
                          {test::S("C"), test::D(2024, 3, 1)}});
    // The cut-off is the closing date less the gap: 1 July minus 30 days is 1 June. With a cycle
    // of 0 nothing is added after the last delivery, so C, with one delivery, lasts 0 days.
    const test::BatchRun r = test::run_batch(
        dir, {"ttd", input, "--gap", "30", "--closing", "01-07-2024", "--cycle", "0", "--km", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.contains("km"));
    const auto& km = j["km"];
    // Durations 31, 166 and 0 days; B is censored (its last delivery is after the cut-off of 1 June).
    EXPECT_EQ(km["n"], 3);
    // A and C had their last delivery before the cut-off and count as events.
    EXPECT_EQ(km["events"], 2);
    ASSERT_EQ(km["steps"].size(), 3u);
    // Steps are ordered by time and not by patient: C at 0, A after 31 days, B after 166.
    EXPECT_EQ(km["steps"][0]["time"], 0.0);
    EXPECT_EQ(km["steps"][0]["n_risk"], 3);
    EXPECT_EQ(km["steps"][0]["n_event"], 1);
    EXPECT_NEAR(km["steps"][1]["time"].get<double>(), 31 / 30.44, 1e-12);
    // C's stop leaves 2/3 and A's, with two at risk, halves that to 1/3.
    EXPECT_NEAR(km["steps"][1]["surv"].get<double>(), 1.0 / 3, 1e-12);
    EXPECT_EQ(km["steps"][2]["n_censor"], 1);
    for (const char* key : {"time", "n_risk", "n_event", "n_censor", "surv", "std_err", "lower", "upper"})
        EXPECT_TRUE(km["steps"][0].contains(key)) << key;
    // The median is A's time, because the curve drops there from 2/3 to 1/3 and passes 0.5.
    EXPECT_NEAR(km["median"]["value"].get<double>(), 31 / 30.44, 1e-12);
    ASSERT_EQ(km["at_risk"].size(), 9u);
    // Month 0 takes the step at 0 (C's single delivery with a cycle of 0 days).
    EXPECT_EQ(km["at_risk"][0]["month"], 0);
    // C is still counted at risk at month 0, although the survival at the same month already
    // includes its stop.
    EXPECT_EQ(km["at_risk"][0]["n_risk"], 3);
    EXPECT_NEAR(km["at_risk"][0]["surv"].get<double>(), 2.0 / 3, 1e-12);
    // The computed limit, about 1.48, is cut at 1.
    EXPECT_EQ(km["at_risk"][0]["upper"], 1.0);
    EXPECT_EQ(km["at_risk"][8]["month"], 72);
    // By month 72 all three patients are past their last time, so nobody is at risk, but the
    // survival of the last step is carried on.
    EXPECT_EQ(km["at_risk"][8]["n_risk"], 0);
    EXPECT_NEAR(km["at_risk"][8]["surv"].get<double>(), 1.0 / 3, 1e-12);

    // Without --km the document has no "km".
    const test::BatchRun plain =
        test::run_batch(dir, {"ttd", input, "--gap", "30", "--closing", "01-07-2024", "--json"});
    // The parser throws on output that is not JSON, so a run that printed nothing cannot pass as a
    // document without the key.
    EXPECT_FALSE(nlohmann::json::parse(plain.out).contains("km"));
}

}  // namespace
}  // namespace orva
