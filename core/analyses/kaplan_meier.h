#pragma once
// The Kaplan-Meier estimate of time to treatment discontinuation, from the TTD per-patient table:
// time = durata_mesi, event = xKM 1 (stopped), censored = xKM 0 (still treated at the cut-off).
//
// Computed as the statistics program analysts and reviewers check it against computes it by
// default (R's survival package, survfit with conf.type "log"):
// - one step per distinct time (events and censorings), ascending; at each, the patients at risk
//   (time >= t), the events and the censorings at t;
// - survival S(t) = product over the steps so far of (1 - events / at risk);
// - the Greenwood-type standard error of log S: se = sqrt(sum events / (at risk (at risk - events)));
// - 95 % limits on the log scale: exp(log S -/+ 1.959963984540054 se), the upper capped at 1; no
//   limits (and no standard error) where S is 0;
// - the median by the rule of R's quantile(): the first time the curve is at or below 0.5, or the
//   midpoint to the next time when it is 0.5 there (within sqrt(machine epsilon)); its limits by the
//   same rule on the limit curves.
//
// Times are months as durations of whole days over 30.44, so two times are either bit for bit the
// same or at least 1/30.44 apart: they are told apart exactly.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/analyses/ttd.h"

namespace orva::analyses {

inline constexpr double kKmZ975 = 1.959963984540054;  // the normal quantile of 0.975
inline constexpr int kKmAtRiskMonths[] = {0, 3, 6, 12, 24, 36, 48, 60, 72};

struct KmStep {
    double time = 0;
    std::int64_t n_risk = 0, n_event = 0, n_censor = 0;
    double surv = 1;
    std::optional<double> std_err, lower, upper;  // none where S is 0
};

struct KmMedian {
    std::optional<double> value, lower, upper;  // none: not reached
};

struct KmAtRisk {
    int month = 0;
    std::int64_t n_risk = 0;  // patients with time >= month
    double surv = 1;          // the curve's value at the month (1 before the first step)
    std::optional<double> lower, upper;
};

struct KaplanMeier {
    std::size_t n = 0;       // patients with a duration
    std::size_t events = 0;  // of those, with xKM 1
    std::vector<KmStep> steps;
    std::optional<KmMedian> median;  // none when there is no patient
    std::vector<KmAtRisk> at_risk;   // one per kKmAtRiskMonths; empty when there is no patient
};

// The estimate over the patients that have `durata_mesi`. Never throws.
KaplanMeier kaplan_meier(const std::vector<TtdPatient>& patients);

// The curve's value and limits at time t (the step function, steps at times <= t included).
struct KmValue {
    double surv = 1;
    std::optional<double> lower, upper;
};
KmValue km_value_at(const KaplanMeier& km, double t);

// "Mediana TTD: {m} mesi (IC 95%: {l}–{u})" with one decimal, "n.r." for a limit not reached;
// "Mediana TTD non raggiunta" when the median itself is not reached (or there is no patient).
std::string km_median_text(const KaplanMeier& km);

}  // namespace orva::analyses
