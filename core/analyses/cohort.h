#pragma once
// The cohort description of a dispensing workbook, in one pass: treated
// patients, their split by sex, the mean age at the first delivery (overall
// and by sex), the dose intensity (milligrams received against those the
// starting daily dose gives over the treatment span plus one cycle), the
// number of distinct daily doses per patient, and year by year the patients
// treated, split into incident (first treated that year) and prevalent.
//
// Each measure is computed only when its columns exist (exact normalised
// names `code`, `sex`, `dos`, `ddn`, `pdd`, `mg_del`); the others stay "N/D"
// or empty. Tables per patient are in code order (analyses/patient_codes.h).
// The window (CohortApp) and `orva-batch cohort` both start from
// `load_cohort`; the charts come from analyses/cohort_chart.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"

namespace orva::analyses {

// An analysis that cannot be completed (a text where the dose intensity needs
// a number). what() is Italian.
class CohortError : public std::runtime_error {
public:
    explicit CohortError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr double kSecondsPerYear = 31'557'600.0;  // 365.25 days

struct CohortPatientSex {
    reading::Value code;
    std::optional<std::string> sex;  // the smallest normalised sex text; none without any
};

struct CohortAge {
    reading::Value code;
    double age = 0;  // years at the earliest delivery, from the earliest birth date
};

struct CohortPddVar {
    reading::Value code;
    std::size_t pdd_var = 0;  // distinct non-empty pdd cells among the patient's rows
};

struct CohortPddCount {
    std::size_t pdd_var = 0;
    std::size_t count = 0;  // patients
    double percent = 0;     // count / total of the counts x 100
};

struct CohortDose {
    reading::Value code;
    double pdds = 0;                 // pdd of the earliest delivery (the first in file order on that day)
    std::int64_t gg_diff = 0;        // whole days, earliest to latest delivery (rounded down)
    std::int64_t gg_tr = 0;          // gg_diff + gciclo
    double mg_stand = 0;             // pdds x gg_tr
    double mg_rec = 0;               // sum of mg_del
    std::optional<double> rapporto;  // mg_rec / mg_stand; none when mg_stand is 0
};

struct CohortYear {
    int anno = 0;
    std::int64_t totali = 0;      // patients with a delivery in the year
    std::int64_t incidenti = 0;   // patients whose first delivery falls in the year
    std::int64_t prevalenti = 0;  // totali - incidenti
};

struct CohortResults {
    int gciclo = 28;

    std::optional<std::size_t> nr_tratt;  // none: "N/D" (no `code`)
    std::optional<std::size_t> nr_f, nr_m;
    std::optional<double> age_all, age_f, age_m;  // years; none: "N/D"
    std::optional<double> dose_intensity;         // per cent; none: "N/D"

    // The tables; each flag says whether its measure ran (its columns exist).
    bool has_sexes = false, has_pdd = false, has_ages = false, has_doses = false, has_yearly = false;
    std::vector<CohortPatientSex> sexes;          // `df_sesso_minimo`: every patient
    std::vector<CohortAge> ages;                  // `df_eta_per_code`
    std::vector<CohortPddVar> pdd_vars;           // `df_pdd_var`: every patient
    std::vector<CohortPddCount> pdd_variability;  // `PDD_Variability` with `frequenza_pddvar_percent`
    std::vector<CohortDose> doses;                // per patient with a kept row
    std::vector<CohortYear> yearly;               // `df_casi_annuali`, ascending years
};

// Normalised sex of one cell: its text (as the column shows it) without the
// blanks around it, upper-cased; "NAN", "NONE", "N/A", "NULL", "UNDEFINED"
// and "" give none.
std::optional<std::string> normalized_sex(const reading::Table& table, std::size_t row, std::size_t col,
                                          bool decimal);

// The whole description of a table whose names are normalised, with the
// cycle length `gciclo` in days. Dates: date cells as they are, texts read
// day first (ISO forms year first), anything else no date. Throws CohortError
// when a starting dose or a kept mg_del is not a number; `progress` is only
// checked for a cancel (Cancelled).
CohortResults compute_cohort(const reading::Table& table, int gciclo,
                             const common::ProgressState* progress = nullptr);

// What the tool does when it opens: reads the first sheet of `path` through
// read_workbook_table (`options` with the single-delivery switch and the
// progress), normalises the names and computes. Throws ReadError, CohortError
// or Cancelled.
CohortResults load_cohort(const std::string& path, int gciclo, const reading::ReadOptions& options = {});

// ---------------------------------------------------------------- texts

inline constexpr const char* kNotAvailable = "N/D";

std::string cohort_count_text(const std::optional<std::size_t>& n);  // "12" or "N/D"
std::string cohort_age_text(const std::optional<double>& age);       // "{:.2f} anni" or "N/D"
std::string cohort_dose_text(const std::optional<double>& percent);  // "{:.2f} %" or "N/D"

// One section of the "Statistiche Chiave" box.
struct KeyStatSection {
    std::string heading;
    std::vector<std::string> lines;
};
// The four sections: "Dati Generali e Sesso", "Età Media al Trattamento",
// "Dose Intensity PDD Inizio e (gciclo={gciclo})", "Variabilità PDD".
std::vector<KeyStatSection> cohort_key_stats(const CohortResults& results);
inline constexpr std::size_t kDoseIntensitySection = 2;

// A pie of the distribution box and page.
struct CohortPie {
    std::vector<std::string> labels;
    std::vector<double> values;       // counts (sex) or percentages (pdd)
    std::vector<std::string> texts;   // shown on the slices in the window
    std::vector<std::string> colors;  // "#rrggbb"
};

// One slice per patient-sex value, largest count first (equal counts by
// value), texts "{pct:.1f}%\n({n})", colours #ff9999 and #66b3ff in turn;
// none when no patient has a sex.
std::optional<CohortPie> cohort_sex_pie(const CohortResults& results);
// One slice per PDDvar value, "var={value}", the percentages, texts
// "{pct:.1f}%", the ColorBrewer Set3 colours in order; none without
// percentages or when all are 0.
std::optional<CohortPie> cohort_pdd_pie(const CohortResults& results);

// The yearly table as plain text: header `anno Totali Incidenti Prevalenti`
// and one line per year, each column right-aligned to its widest entry,
// columns two blanks apart, every line starting with a blank. None without
// yearly rows.
std::optional<std::string> cohort_yearly_text(const CohortResults& results);

inline constexpr const char* kCohortOpenTitle = "Seleziona il file Excel da analizzare";
inline constexpr const char* kCohortResultsTitle = "Risultati dell'Analisi Finale";
inline constexpr const char* kCohortNoYearlyTable = "Non è stato possibile calcolare i casi annuali.";
inline constexpr const char* kCohortNoYearlyChart =
    "Dati annuali non disponibili o insufficienti per il grafico.";
inline constexpr const char* kCohortZeroYearlyChart = "I conteggi annuali sono tutti pari a zero.";

// The label the yearly chart's frame shows instead of the chart, or none
// when the chart is drawn.
std::optional<std::string> cohort_yearly_chart_label(const CohortResults& results);

inline constexpr const char* kCohortAnalysisErrorTitle = "Errore Analisi";
std::string cohort_analysis_error_text(std::string_view error);
// "Si è verificato un errore critico durante l'analisi: {error}"
inline constexpr const char* kCohortCriticalErrorTitle = "Errore Critico";
std::string cohort_critical_error_text(std::string_view error);  // "Errore imprevisto: {error}"

inline constexpr const char* kCohortNoYearlyExport = "Nessun dato annuale da esportare.";
inline constexpr const char* kCohortNoDistributionExport = "Nessun dato di distribuzione da esportare.";

}  // namespace orva::analyses
