/*
 * Prepares deliveries for the period rule and decides when two PDDs count as the same dose.
 * Callers take the grouped slices patient by patient, in the order patient_order gives or in one
 * of their own. The 5 % limit appears twice: pdd_class_bases merges close values into classes, and
 * dose_changed compares a period's PDD with a new delivery's.
 */
#include "core/analyses/drug_timeline_periods.h"

#include <cmath>
#include <optional>

namespace orva::analyses {

namespace timeline_detail {

Grouped group_by_position(const TimelineData& data, const std::vector<std::size_t>& position_of,
                          std::size_t positions) {
    Grouped g;
    g.offsets.assign(positions + 1, 0);
    for (const TimelineDelivery& d : data.deliveries) {
        const std::size_t p = position_of[d.patient];
        // Counting into slot p + 1 makes the running sum yield start positions: counts 2, 0, 3
        // give offsets 0, 2, 2, 5, with position p owning offsets[p] up to offsets[p + 1].
        if (p != kNoPosition) ++g.offsets[p + 1];
    }
    std::partial_sum(g.offsets.begin(), g.offsets.end(), g.offsets.begin());
    g.deliveries.resize(g.offsets.back());
    std::vector<std::size_t> next(g.offsets.begin(), g.offsets.end() - 1);
    for (const TimelineDelivery& d : data.deliveries) {
        const std::size_t p = position_of[d.patient];
        if (p != kNoPosition) g.deliveries[next[p]++] = d;
    }
    for (std::size_t p = 0; p < positions; ++p)
        std::stable_sort(g.deliveries.begin() + static_cast<std::ptrdiff_t>(g.offsets[p]),
                         g.deliveries.begin() + static_cast<std::ptrdiff_t>(g.offsets[p + 1]),
                         [](const TimelineDelivery& a, const TimelineDelivery& b) {
                             return a.drug != b.drug ? a.drug < b.drug : a.date < b.date;
                         });
    return g;
}

Order patient_order(const TimelineData& data) {
    Order o;
    o.first.assign(data.codes.size(), std::numeric_limits<reading::Millis>::max());
    for (const TimelineDelivery& d : data.deliveries)
        o.first[d.patient] = std::min(o.first[d.patient], d.date);
    for (std::uint32_t p = 0; p < data.codes.size(); ++p)
        if (o.first[p] != std::numeric_limits<reading::Millis>::max()) o.patients.push_back(p);
    std::sort(o.patients.begin(), o.patients.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (o.first[a] != o.first[b]) return o.first[a] < o.first[b];
        // The code breaks ties between equal first dates, since std::sort does not keep their
        // order.
        return data.codes[a] < data.codes[b];
    });
    return o;
}

std::vector<double> distinct_pdds(const TimelineData& data) {
    std::vector<double> v;
    for (const TimelineDelivery& d : data.deliveries)
        if (!std::isnan(d.pdd)) v.push_back(d.pdd);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

std::size_t index_of(const std::vector<double>& sorted, double v) {
    // v must be a member of the list and not NaN; otherwise the result is a mere insertion point,
    // possibly the list's size.
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
}

}  // namespace timeline_detail

std::vector<double> pdd_class_bases(const std::vector<double>& sorted_values) {
    std::vector<double> bases;  // created in ascending order, so sorted
    std::vector<double> out;
    out.reserve(sorted_values.size());
    for (const double v : sorted_values) {
        // Every base so far is below v; only those within 5 % of themselves
        // from v can take it: b > v / 1.05 for positive values, b > v / 0.95
        // for negative ones. The scan starts a little lower and tests each
        // candidate with the rule itself.
        std::optional<double> found;
        if (v != 0) {
            double lo = v > 0 ? v / 1.05 : v / 0.95;
            lo -= std::fabs(lo) * 1e-6;
            for (auto it = std::lower_bound(bases.begin(), bases.end(), lo); it != bases.end() && *it <= v;
                 ++it) {
                const double b = *it;
                if (b != 0 && std::fabs(v - b) / std::fabs(b) < 0.05) {
                    found = b;
                    break;
                }
            }
        }
        // Values are measured against the base, not their neighbour: 100, 104, 108 give 100, 100,
        // 108, although 104 and 108 are less than 5 % apart.
        if (!found) {
            bases.push_back(v);
            found = v;
        }
        out.push_back(*found);
    }
    return out;
}

// The step is relative to the period's PDD: from 100, 104 is no change and 106 is one. Gaining or
// losing a PDD is a change; two missing ones are not.
bool dose_changed(double period_pdd, double new_pdd) {
    const bool has_period = !std::isnan(period_pdd), has_new = !std::isnan(new_pdd);
    if (has_period && has_new)
        return period_pdd != 0 && std::fabs(new_pdd - period_pdd) / std::fabs(period_pdd) >= 0.05;
    return has_period != has_new;
}

}  // namespace orva::analyses
