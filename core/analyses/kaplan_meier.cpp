#include "core/analyses/kaplan_meier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace orva::analyses {
namespace {

// R's quantile tolerance: sqrt(.Machine$double.eps).
const double kTolerance = std::sqrt(std::numeric_limits<double>::epsilon());

// The quantile rule of R's survival package (its findq), for one curve given as the cumulative
// failure 1 - S at each time, with x[0] = 0 and y[0] = 0 in front; a missing y is a point with no
// limit (S = 0). Returns the time at which the curve reaches p, or none.
std::optional<double> find_quantile(const std::vector<double>& x, const std::vector<std::optional<double>>& y,
                                    double p) {
    double max_y = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const auto& v : y)
        if (v) {
            max_y = std::max(max_y, *v);
            any = true;
        }
    if (!any || max_y < p) return std::nullopt;
    const double xmax = x.back();

    // Only the first time at which each level is reached counts (one missing level at most). The
    // upper limit curve need not be monotone, so a level may come back after others.
    std::vector<double> kx;
    std::vector<std::optional<double>> ky;
    // The levels seen so far, kept sorted: a rising level is new at once, only a level that comes
    // back down needs looking up.
    std::vector<double> seen;
    seen.reserve(y.size());
    bool seen_missing = false;
    for (std::size_t i = 0; i < y.size(); ++i) {
        bool repeat = false;
        if (!y[i]) {
            repeat = std::exchange(seen_missing, true);
        } else if (seen.empty() || *y[i] > seen.back()) {
            seen.push_back(*y[i]);
        } else {
            const auto at = std::lower_bound(seen.begin(), seen.end(), *y[i]);
            repeat = *at == *y[i];
            if (!repeat) seen.insert(at, *y[i]);
        }
        if (repeat) continue;
        kx.push_back(x[i]);
        ky.push_back(y[i]);
    }
    // Constant interpolation of the point numbers over the levels shifted by `shift`, taking the
    // right end (R's approx with f = 1, which orders the points by level): the point with the
    // smallest shifted level that is at least p; none when p lies outside the shifted levels.
    const auto point_at = [&](double shift) -> std::optional<std::size_t> {
        std::optional<std::size_t> best;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t i = 0; i < ky.size(); ++i) {
            if (!ky[i]) continue;
            const double level = *ky[i] + shift;
            lo = std::min(lo, level);
            hi = std::max(hi, level);
            if (level >= p && (!best || level < *ky[*best] + shift)) best = i;
        }
        if (p < lo || p > hi) return std::nullopt;
        return best;
    };
    const auto i1 = point_at(kTolerance);
    const auto i2 = point_at(-kTolerance);
    std::optional<double> q;
    if (i1 && i2) q = (kx[*i1] + kx[*i2]) / 2;
    // A curve that ends exactly at p: the midpoint to the last time observed.
    if (ky.back() && std::abs(p - *ky.back()) < kTolerance)
        q = i1 ? std::optional<double>((kx[*i1] + xmax) / 2) : std::nullopt;
    return q;
}

std::optional<double> cumulative_failure(const std::optional<double>& s) {
    if (!s) return std::nullopt;
    return 1 - *s;
}

std::string one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

namespace {

// Events and censorings per distinct time. Durations are whole days over 30.44, so a cohort of
// thousands has a few hundred distinct times: counting them in a flat hash table and sorting only
// the distinct times is several times cheaper than sorting every patient.
struct TimeCount {
    double time = 0;
    std::int64_t events = 0, censored = 0;
};

// The usual case: every time is a whole number of days over 30.44 (as TTD makes them), counted
// by day in one array. Nothing when a time is not of that form or the days span too far. Each
// distinct day checks its time once (the patients' times of one day must all be the same double).
std::optional<std::vector<TimeCount>> count_by_day(const std::vector<TtdPatient>& patients) {
    struct Key {
        std::int64_t day_event;  // day * 2 + event
        double time;
    };
    std::vector<Key> keys;
    keys.reserve(patients.size());
    std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
    for (const TtdPatient& p : patients) {
        if (!p.durata_mesi) continue;
        const double t = *p.durata_mesi;
        if (!(std::abs(t) <= 1e9)) {
            if (std::isfinite(t)) return std::nullopt;
            continue;  // not a time
        }
        const auto day = static_cast<std::int64_t>(std::floor(t * kDaysPerMonth + 0.5));
        keys.push_back({day * 2 + (p.xkm == 1 ? 1 : 0), t});
        lo = std::min(lo, day);
        hi = std::max(hi, day);
    }
    std::vector<TimeCount> out;
    if (keys.empty()) return out;
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    if (span > 4 * keys.size() + 100'000) return std::nullopt;
    struct Day {
        std::int64_t counts[2] = {0, 0};  // censored, events
        double time = 0;
    };
    std::vector<Day> per_day(span);
    for (const Key& k : keys) {
        Day& d = per_day[static_cast<std::size_t>((k.day_event >> 1) - lo)];
        if (d.counts[0] + d.counts[1] == 0)
            d.time = k.time;
        else if (d.time != k.time)
            return std::nullopt;
        d.counts[k.day_event & 1]++;
    }
    for (std::size_t i = 0; i < span; ++i) {
        const Day& d = per_day[i];
        if (d.counts[0] + d.counts[1] == 0) continue;
        if (static_cast<double>(static_cast<std::int64_t>(i) + lo) / kDaysPerMonth != d.time)
            return std::nullopt;
        out.push_back({d.time, d.counts[1], d.counts[0]});
    }
    return out;
}

std::vector<TimeCount> count_by_time(const std::vector<TtdPatient>& patients) {
    if (auto by_day = count_by_day(patients)) return std::move(*by_day);
    std::size_t capacity = 64;
    while (capacity < patients.size() * 2) capacity <<= 1;
    std::vector<std::int32_t> slots(capacity, -1);
    std::vector<TimeCount> counts;
    const auto hash = [](std::uint64_t bits) {
        bits ^= bits >> 33;
        bits *= 0xff51afd7ed558ccdULL;
        bits ^= bits >> 33;
        return bits;
    };
    for (const TtdPatient& p : patients) {
        if (!p.durata_mesi || !std::isfinite(*p.durata_mesi)) continue;
        const double t = *p.durata_mesi == 0 ? 0.0 : *p.durata_mesi;  // -0 and +0 are one time
        std::uint64_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        std::size_t i = hash(bits) & (capacity - 1);
        while (slots[i] >= 0 && counts[static_cast<std::size_t>(slots[i])].time != t)
            i = (i + 1) & (capacity - 1);
        if (slots[i] < 0) {
            slots[i] = static_cast<std::int32_t>(counts.size());
            counts.push_back({t, 0, 0});
        }
        TimeCount& c = counts[static_cast<std::size_t>(slots[i])];
        (p.xkm == 1 ? c.events : c.censored)++;
    }
    std::sort(counts.begin(), counts.end(),
              [](const TimeCount& a, const TimeCount& b) { return a.time < b.time; });
    return counts;
}

}  // namespace

KaplanMeier kaplan_meier(const std::vector<TtdPatient>& patients) {
    KaplanMeier km;
    const std::vector<TimeCount> counts = count_by_time(patients);
    for (const TimeCount& c : counts) km.n += static_cast<std::size_t>(c.events + c.censored);
    if (counts.empty()) return km;

    double surv = 1, var = 0;
    std::size_t at_risk = km.n;
    for (const TimeCount& c : counts) {
        KmStep step;
        step.time = c.time;
        step.n_risk = static_cast<std::int64_t>(at_risk);
        step.n_event = c.events;
        step.n_censor = c.censored;
        km.events += static_cast<std::size_t>(step.n_event);
        if (step.n_event > 0) {
            const double n = static_cast<double>(step.n_risk), d = static_cast<double>(step.n_event);
            surv *= (n - d) / n;
            var = step.n_event == step.n_risk ? std::numeric_limits<double>::infinity()
                                              : var + d / (n * (n - d));
        }
        step.surv = surv;
        if (surv > 0) {
            const double se = std::sqrt(var);
            step.std_err = se;
            step.lower = std::exp(std::log(surv) - kKmZ975 * se);
            step.upper = std::min(1.0, std::exp(std::log(surv) + kKmZ975 * se));
        }
        km.steps.push_back(step);
        at_risk -= static_cast<std::size_t>(c.events + c.censored);
    }

    // The median on the curve and on its two limit curves.
    std::vector<double> x{0};
    std::vector<std::optional<double>> y_surv{0.0}, y_lower{0.0}, y_upper{0.0};
    for (const KmStep& s : km.steps) {
        x.push_back(s.time);
        y_surv.push_back(1 - s.surv);
        y_lower.push_back(cumulative_failure(s.lower));
        y_upper.push_back(cumulative_failure(s.upper));
    }
    km.median = KmMedian{find_quantile(x, y_surv, 0.5), find_quantile(x, y_lower, 0.5),
                         find_quantile(x, y_upper, 0.5)};

    for (int month : kKmAtRiskMonths) {
        KmAtRisk row;
        row.month = month;
        // Those at risk at the first step at or after the month; none past the last time.
        const auto next = std::lower_bound(km.steps.begin(), km.steps.end(), static_cast<double>(month),
                                           [](const KmStep& s, double m) { return s.time < m; });
        row.n_risk = next == km.steps.end() ? 0 : next->n_risk;
        const KmValue v = km_value_at(km, month);
        row.surv = v.surv;
        row.lower = v.lower;
        row.upper = v.upper;
        km.at_risk.push_back(row);
    }
    return km;
}

KmValue km_value_at(const KaplanMeier& km, double t) {
    const auto after = std::upper_bound(km.steps.begin(), km.steps.end(), t,
                                        [](double m, const KmStep& s) { return m < s.time; });
    if (after == km.steps.begin()) return {1.0, 1.0, 1.0};
    const KmStep& s = *(after - 1);
    return {s.surv, s.lower, s.upper};
}

std::string km_median_text(const KaplanMeier& km) {
    if (!km.median || !km.median->value) return "Mediana TTD non raggiunta";
    const auto limit = [](const std::optional<double>& v) {
        return v ? one_decimal(*v) : std::string("n.r.");
    };
    return "Mediana TTD: " + one_decimal(*km.median->value) + " mesi (IC 95%: " + limit(km.median->lower) +
           "\u2013" + limit(km.median->upper) + ")";
}

}  // namespace orva::analyses
