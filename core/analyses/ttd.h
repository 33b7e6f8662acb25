#pragma once
// Time to treatment discontinuation, from the patient table of the enrolment
// curve: the cut-off point, the per-patient table (`df_calc`) with duration,
// follow-up and event flag, and the share of patients who stopped before each
// of the fixed follow-up times.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analyses/enrolment_curve.h"
#include "core/reading/table.h"

namespace orva::analyses {

inline constexpr double kDaysPerMonth = 30.44;
inline constexpr std::array<int, 8> kTtdMonths = {3, 6, 12, 24, 36, 48, 60, 72};

struct TtdInputs {
    int gap_days = 0;             // `gapTTD`, >= 0
    reading::Millis closing = 0;  // `dchius`
    double cycle_days = 28;       // `mciclo`, >= 0; a fraction of a day adds hours
};

// One row of `df_calc`: the patient-table row and the four added columns.
// A patient without dates has no dmaxTc, durata_mesi or fup and xKM 1.
struct TtdPatient {
    std::string code;
    reading::Value code_value;  // the code cell as read
    std::optional<reading::Millis> dmin, dmax;
    std::optional<std::int64_t> diff_days;
    std::optional<reading::Millis> dmax_c;  // `dmaxTc` = dmaxT + cycle
    std::optional<double> durata_mesi;      // whole days dminT -> dmaxTc, / 30.44
    std::optional<double> fup;              // whole days dminT -> closing date, / 30.44
    int xkm = 1;                            // 0 when dmaxTc is after the cut-off (censored)
};

struct TtdResultRow {
    int mese = 0;             // `Mese`
    std::int64_t totale = 0;  // fup >= Mese
    std::int64_t chiusi = 0;  // of those, durata_mesi < Mese and xKM == 1
    double pct_chiusi = 0;    // chiusi / totale * 100, 0 when totale is 0
    double pct_aperti = 100;  // 100 - pct_chiusi
};

struct TtdAnalysis {
    reading::Millis cutoff = 0;        // `puntoxKM`: closing date minus the gap
    std::vector<TtdPatient> patients;  // patient order
    std::vector<TtdResultRow> result;  // one row per kTtdMonths entry
};

// Longest cycle length accepted (days): far beyond any therapy, and small
// enough that every date stays on the calendar.
inline constexpr double kMaxCycleDays = 1e6;

// The cycle length as a duration, to the millisecond (28.5 -> 28 days 12
// hours); lengths outside 0..kMaxCycleDays are taken as the nearest bound.
reading::Millis cycle_duration(double cycle_days);

// Runs the analysis on the patient table of `curve`. Never throws for data;
// the inputs are the ones the dialogs accept (gap >= 0, cycle >= 0 and finite).
TtdAnalysis run_ttd(const EnrolmentCurve& curve, const TtdInputs& inputs);

// The closing date typed as "DD-MM-YYYY" (any date text, read day first);
// none when it is not a date.
std::optional<reading::Millis> parse_closing_date(std::string_view text);

// The text of the closing-date dialog from its three entries: day and month
// padded with zeros to two digits, year trimmed, joined by "-" (05-03-2024);
// empty (the dialog counts as cancelled) when the year is empty or the day or
// the month is empty or 00.
std::string closing_date_text(std::string_view day, std::string_view month, std::string_view year);

// Texts of the result window.
std::string ttd_heading(int gap);          // "Analisi percentuale a Tempo (gap={gap})"
std::string ttd_percent_text(double pct);  // two decimals and "%": "12.50%"

inline constexpr const char* kTtdNoTable = "Carica prima un file ed elabora i dati.";
inline constexpr const char* kTtdDateError = "Formato data non valido.";
inline constexpr const char* kTtdDateErrorTitle = "Errore Data";

}  // namespace orva::analyses
