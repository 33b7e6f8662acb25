#pragma once
// The period rule the drug timeline's window drawing, its page and the gap
// sensitivity share: deliveries grouped by patient, periods cut at the gap (and
// at a dose change), each patient's time cut into intervals with their active
// periods, and the patient order. Used only by the drug_timeline*.cpp files.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "core/analyses/drug_timeline.h"
#include "core/analyses/enrolment_curve.h"

namespace orva::analyses::timeline_detail {

inline constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();

inline reading::Millis add_days(reading::Millis at, std::int64_t days) {
    return at + days * reading::kMillisPerDay;
}

// The cleaned deliveries grouped by patient position, each patient's sorted by
// drug (text order) and date, ties in file order.
struct Grouped {
    std::vector<std::size_t> offsets;  // size positions + 1
    std::vector<TimelineDelivery> deliveries;
};

// The deliveries of the patients with a position (`position_of` per data
// patient; kNoPosition: left out), grouped by it.
Grouped group_by_position(const TimelineData& data, const std::vector<std::size_t>& position_of,
                          std::size_t positions);

// Where a period ends: a step of more than `gap` days between deliveries, or with
// `split_on_dose` a dose change; a period of one delivery date lasts `cycle` days.
struct PeriodRule {
    std::int64_t gap = kDefaultTimelineGap;
    int cycle = 28;
    bool split_on_dose = false;
};

// The periods of one patient (deliveries sorted by drug and date), appended
// to `out` in build order. `pdd_of` gives the PDD a delivery carries.
template <class PddOf>
void patient_periods(const TimelineDelivery* begin, const TimelineDelivery* end, std::size_t position,
                     const PeriodRule& rule, PddOf pdd_of, std::vector<TimelinePeriod>& out) {
    auto close = [&](TimelinePeriod p, reading::Millis last) {
        p.end = last;
        if (p.end == p.start) {
            p.end = add_days(p.start, rule.cycle);
            p.is_auto = true;
        }
        out.push_back(p);
    };
    for (const TimelineDelivery* d = begin; d != end;) {
        TimelinePeriod open;
        open.patient = position;
        open.drug = d->drug;
        open.start = d->date;
        open.pdd = pdd_of(*d);
        reading::Millis last = d->date;
        const std::uint32_t drug = d->drug;
        for (++d; d != end && d->drug == drug; ++d) {
            const std::int64_t days = whole_days(last, d->date);
            const double pdd = pdd_of(*d);
            if (days > rule.gap || (rule.split_on_dose && dose_changed(open.pdd, pdd))) {
                close(open, last);
                open.start = d->date;
                open.pdd = pdd;
            }
            last = d->date;
        }
        close(open, last);
    }
}

// Cuts a patient's time into the intervals between consecutive period
// boundaries and calls `emit(t0, t1, active)` for each, `active` holding the
// indexes (into `periods`, ascending, i.e. build order) of the periods with
// start <= t0 and end >= t1.
template <class Emit>
void patient_intervals(const std::vector<TimelinePeriod>& periods, std::size_t first, std::size_t last,
                       Emit emit) {
    if (first == last) return;
    std::vector<reading::Millis> bounds;
    bounds.reserve(2 * (last - first));
    for (std::size_t k = first; k < last; ++k) {
        bounds.push_back(periods[k].start);
        bounds.push_back(periods[k].end);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<std::size_t> by_start(last - first);
    std::iota(by_start.begin(), by_start.end(), first);
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::size_t a, std::size_t b) { return periods[a].start < periods[b].start; });

    // Every end is a boundary, so "end >= t1" is "end > t0" for the next
    // boundary t1 after t0.
    std::vector<std::size_t> active;
    std::size_t next = 0;
    for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
        const reading::Millis t0 = bounds[j], t1 = bounds[j + 1];
        for (; next < by_start.size() && periods[by_start[next]].start <= t0; ++next)
            active.insert(std::lower_bound(active.begin(), active.end(), by_start[next]), by_start[next]);
        active.erase(
            std::remove_if(active.begin(), active.end(), [&](std::size_t k) { return periods[k].end <= t0; }),
            active.end());
        emit(t0, t1, active);
    }
}

// Each patient's earliest delivery, and the patient order.
struct Order {
    std::vector<std::uint32_t> patients;  // data patient indexes, in chart order
    std::vector<reading::Millis> first;   // per data patient
};

Order patient_order(const TimelineData& data);

// The distinct non-empty PDDs of the deliveries, ascending.
std::vector<double> distinct_pdds(const TimelineData& data);

// The position of `v` in the ascending list `sorted`.
std::size_t index_of(const std::vector<double>& sorted, double v);

}  // namespace orva::analyses::timeline_detail
