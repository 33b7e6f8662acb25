/*
 * Turns each patient's first and last dates into a duration, a follow-up and an event flag, then
 * counts for each month of kTtdMonths how many of those followed long enough had stopped. run_ttd
 * makes the two passes in that order, because the counts read only the rows the first pass stored.
 * The other functions read the closing-date entries and format the result texts; no state is kept
 * between calls.
 */
#include "core/analyses/ttd.h"

#include <cmath>
#include <cstdio>

#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"

namespace orva::analyses {

reading::Millis cycle_duration(double cycle_days) {
    // Written as a negation so that NaN also gives 0 instead of reaching llround.
    if (!(cycle_days > 0)) return 0;
    if (cycle_days > kMaxCycleDays) cycle_days = kMaxCycleDays;
    return static_cast<reading::Millis>(
        std::llround(cycle_days * static_cast<double>(reading::kMillisPerDay)));
}

TtdAnalysis run_ttd(const EnrolmentCurve& curve, const TtdInputs& inputs) {
    TtdAnalysis a;
    a.cutoff = inputs.closing - static_cast<reading::Millis>(inputs.gap_days) * reading::kMillisPerDay;
    const reading::Millis cycle = cycle_duration(inputs.cycle_days);

    a.patients.reserve(curve.patients.size());
    for (const auto& p : curve.patients) {
        TtdPatient t;
        t.code = p.code;
        t.code_value = p.code_value;
        t.dmin = p.dmin;
        t.dmax = p.dmax;
        t.diff_days = p.diff_days;
        if (p.dmin && p.dmax) {
            t.dmax_c = *p.dmax + cycle;
            t.durata_mesi = static_cast<double>(whole_days(*p.dmin, *t.dmax_c)) / kDaysPerMonth;
            t.fup = static_cast<double>(whole_days(*p.dmin, inputs.closing)) / kDaysPerMonth;
            // With a gap of 60 days and a 28-day cycle, a last date 40 days before closing ends 12
            // days before it, past the cut-off: 0. One 100 days before ends 72 days before: 1.
            // Ending exactly on the cut-off gives 1.
            t.xkm = *t.dmax_c > a.cutoff ? 0 : 1;
        }
        a.patients.push_back(std::move(t));
    }

    for (int m : kTtdMonths) {
        TtdResultRow row;
        row.mese = m;
        for (const auto& t : a.patients) {
            // Patients without dates have no fup and drop out here, so their default xkm of 1 is
            // not counted as a stop. A follow-up of 10 months counts at 3 and 6 but not at 12.
            if (!t.fup || *t.fup < m) continue;
            ++row.totale;
            if (t.durata_mesi && *t.durata_mesi < m && t.xkm == 1) ++row.chiusi;
        }
        row.pct_chiusi =
            row.totale > 0 ? static_cast<double>(row.chiusi) / static_cast<double>(row.totale) * 100.0 : 0.0;
        row.pct_aperti = 100.0 - row.pct_chiusi;
        a.result.push_back(row);
    }
    return a;
}

std::optional<reading::Millis> parse_closing_date(std::string_view text) {
    return parse_date_text(text, reading::DateOrder::DayFirst);
}

std::string closing_date_text(std::string_view day, std::string_view month, std::string_view year) {
    auto pad = [](std::string_view s) {
        std::string t(reading::trim_blanks(s));
        // "5" becomes "05" and an empty entry "00", so the test for "00" below catches both empty
        // and zero entries.
        if (t.size() < 2) t.insert(0, 2 - t.size(), '0');
        return t;
    };
    const std::string y(reading::trim_blanks(year));
    const std::string d = pad(day), m = pad(month);
    if (y.empty() || d == "00" || m == "00") return {};
    return d + "-" + m + "-" + y;
}

std::string ttd_heading(int gap) {
    return "Analisi percentuale a Tempo (gap=" + std::to_string(gap) + ")";
}

std::string ttd_percent_text(double pct) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f%%", pct);
    return buf;
}

}  // namespace orva::analyses
