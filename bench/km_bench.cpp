// The Kaplan-Meier estimate against the TTD computation it follows, side by side on the same
// curve: 20,000 patients (as the analysts' larger cohorts) with 1 to 30 deliveries each.
//
//   orva-bench-km [PATIENTS] [REPETITIONS]      (20000 and 51 by default)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/analyses/enrolment_curve.h"
#include "core/analyses/kaplan_meier.h"
#include "core/analyses/ttd.h"
#include "harness.h"

using Clock = std::chrono::steady_clock;

namespace {

// Draws the cohort from a fixed seed, so repeated runs of one build time the same deliveries.
// Patients start 0 to 1500 days after 1 January 2019, with 20 to 40 days between deliveries.
orva::analyses::EnrolmentCurve make_curve(int patients) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> start(0, 1500), deliveries(1, 30), gap(20, 40);
    orva::analyses::EnrolmentCurve curve;
    for (int i = 0; i < patients; ++i) {
        orva::analyses::EnrolmentPatient p;
        p.code = "PZ" + std::to_string(i);
        p.code_value = orva::reading::Value::str(p.code);
        orva::reading::Millis t =
            orva::reading::millis_from_civil(2019, 1, 1) +
            static_cast<orva::reading::Millis>(start(rng)) * orva::reading::kMillisPerDay;
        const int n = deliveries(rng);
        for (int k = 0; k < n; ++k) {
            p.dates.push_back(t);
            t += static_cast<orva::reading::Millis>(gap(rng)) * orva::reading::kMillisPerDay;
        }
        // At least one delivery is drawn and the gaps are positive, so dates is never empty and
        // ascends: front and back are the earliest and latest.
        p.dmin = p.dates.front();
        p.dmax = p.dates.back();
        p.diff_days = orva::analyses::whole_days(*p.dmin, *p.dmax);
        curve.patients.push_back(std::move(p));
    }
    curve.row_count = static_cast<std::size_t>(patients);
    return curve;
}

}  // namespace

int main(int argc, char** argv) {
    const int patients = argc > 1 ? std::atoi(argv[1]) : 20000;
    // atoi gives 0 for text that is not a number; the floor of 1 gives the medians a sample and
    // keeps the division by reps below defined.
    const int reps = std::max(1, argc > 2 ? std::atoi(argv[2]) : 51);
    const orva::analyses::EnrolmentCurve curve = make_curve(patients);
    orva::analyses::TtdInputs inputs;
    inputs.gap_days = 60;
    // This is day 2007 after the first possible start, while a course can reach day 1500 + 29 x 40
    // = 2660, so deliveries can fall on both sides of it.
    inputs.closing = orva::reading::millis_from_civil(2024, 6, 30);
    inputs.cycle_days = 28;

    std::vector<double> ttd, km;
    std::size_t sink = 0;
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        const orva::analyses::TtdAnalysis a = orva::analyses::run_ttd(curve, inputs);
        auto t1 = Clock::now();
        // Takes the patients of the TTD just computed, so the second interval holds only the extra
        // cost of the estimate.
        const orva::analyses::KaplanMeier k = orva::analyses::kaplan_meier(a.patients);
        auto t2 = Clock::now();
        ttd.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        km.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // The curve is the same in each pass, so this sum divided by reps gives the steps of one
        // estimate.
        sink += k.steps.size();
    }
    const double t = orva::bench::median_of(ttd), k = orva::bench::median_of(km);
    std::printf("%d patients (%zu steps): TTD %.2f ms, Kaplan-Meier %.2f ms, ratio %.3fx (goal <= 0.2x)\n",
                patients, sink / static_cast<std::size_t>(reps), t, k, k / t);
    return 0;
}
