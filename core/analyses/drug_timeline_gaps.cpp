/*
 * Measures how much the choice of gap changes the result: for each gap in kSensitivityGaps it
 * rebuilds the periods and takes, per drug, the number of patients, the number of periods and
 * their median length. gap_sensitivity returns flat rows, gap by gap and drug by drug;
 * gap_sensitivity_table turns them into one line per drug with three columns per gap. Both rely on
 * the order of kSensitivityGaps.
 */
#include "core/analyses/drug_timeline.h"

// The gap sensitivity: the drug-mode periods at each gap, and their table.

#include <algorithm>
#include <numeric>

#include "core/analyses/drug_timeline_periods.h"

namespace orva::analyses {

using namespace timeline_detail;

// ---------------------------------------------------------------- gap sensitivity

std::vector<GapSensitivityRow> gap_sensitivity(const TimelineData& data, int cycle) {
    std::vector<std::size_t> position_of(data.codes.size());
    std::iota(position_of.begin(), position_of.end(), 0);
    // Grouping does not depend on the gap, so one pass serves all of them; data patients keep
    // their own index as position.
    const Grouped grouped = group_by_position(data, position_of, data.codes.size());
    auto no_pdd = [](const TimelineDelivery&) { return charts::kNaN; };

    std::vector<GapSensitivityRow> out;
    std::vector<TimelinePeriod> periods;
    for (const std::int64_t gap : kSensitivityGaps) {
        periods.clear();
        const PeriodRule rule{gap, cycle, false};
        for (std::size_t p = 0; p < data.codes.size(); ++p)
            patient_periods(grouped.deliveries.data() + grouped.offsets[p],
                            grouped.deliveries.data() + grouped.offsets[p + 1], p, rule, no_pdd, periods);
        std::vector<std::vector<std::int64_t>> days(data.drugs.size());
        std::vector<std::size_t> patients(data.drugs.size(), 0);
        std::vector<std::size_t> last_patient(data.drugs.size(), kNoPosition);
        for (const TimelinePeriod& q : periods) {
            // A period with a single delivery date ends cycle days after its start, so with a
            // cycle of 28 it enters the median as 28 days.
            days[q.drug].push_back(whole_days(q.start, q.end));
            // Periods arrive patient by patient, so remembering the last patient per drug is
            // enough to count a patient once.
            if (last_patient[q.drug] != q.patient) {
                last_patient[q.drug] = q.patient;
                ++patients[q.drug];
            }
        }
        for (std::size_t k = 0; k < data.drugs.size(); ++k) {
            GapSensitivityRow row;
            row.gap = gap;
            row.drug = data.drugs[k];
            row.patients = patients[k];
            row.periods = days[k].size();
            std::vector<std::int64_t>& v = days[k];
            if (!v.empty()) {
                std::sort(v.begin(), v.end());
                // Lengths 28, 30, 50, 90 give m = 2 and a median of (30 + 50) / 2 = 40; 28, 30, 50
                // give m = 1 and 30. A drug without periods leaves median_days at its initial
                // value.
                const std::size_t m = v.size() / 2;
                row.median_days = v.size() % 2
                                      ? static_cast<double>(v[m])
                                      : (static_cast<double>(v[m - 1]) + static_cast<double>(v[m])) / 2.0;
            }
            out.push_back(std::move(row));
        }
    }
    return out;
}

reading::Table gap_sensitivity_table(const std::vector<GapSensitivityRow>& rows, const DrugLabels& labels) {
    reading::Table t;
    t.add_column("Farmaco");
    for (const std::int64_t gap : kSensitivityGaps) {
        const std::string g = std::to_string(gap);
        for (const char* what : {"Pazienti ", "Periodi ", "Mediana "}) t.add_column(what + g + " gg");
    }
    std::vector<std::string> drugs;
    for (const auto& r : rows)
        if (std::find(drugs.begin(), drugs.end(), r.drug) == drugs.end()) drugs.push_back(r.drug);
    t.resize_rows(drugs.size());
    for (std::size_t d = 0; d < drugs.size(); ++d) {
        const std::string label = drug_label(labels, drugs[d]);
        t.set_text(d, 0, label == drugs[d] ? label : label + " (" + drugs[d] + ")");
    }
    for (const auto& r : rows) {
        const auto d =
            static_cast<std::size_t>(std::find(drugs.begin(), drugs.end(), r.drug) - drugs.begin());
        const auto g = static_cast<std::size_t>(
            std::find(kSensitivityGaps.begin(), kSensitivityGaps.end(), r.gap) - kSensitivityGaps.begin());
        if (g >= kSensitivityGaps.size()) continue;
        // Column 0 holds the drug, so gap index g owns columns 1 + 3g to 3 + 3g: 4, 5 and 6 for
        // the second gap.
        t.set_number(d, 1 + 3 * g, static_cast<double>(r.patients));
        t.set_number(d, 2 + 3 * g, static_cast<double>(r.periods));
        t.set_number(d, 3 + 3 * g, r.median_days);
    }
    return t;
}

}  // namespace orva::analyses
