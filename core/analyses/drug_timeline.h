#pragma once
// The drug timeline: for every patient of a dispensing table, the treatment
// periods of each drug on a date axis, patients side by side in the order of
// their first delivery, concurrent periods side by side.
//
// The pieces, in the order the tool uses them:
//   clean_timeline_table   the cleaned copy of the delivery table (codes and
//                          drug ids cleaned, dates read, PDD read as numbers)
//   build_timeline         one drawing of the window: patient order, colours,
//                          PDD classes, periods and the lines drawn per interval
//   build_timeline_page    the interactive page's variant (no dose split, raw
//                          PDD, bars), for the window's patient order
//   gap_sensitivity        the periods recomputed at 30, 60, 90 and 180 days
//   read_label_table       a label table (drug_id, label) for the drug labels
//   unmapped_drug_ids      the coverage check of the labels
// Each concern has its own source file: drug_timeline.cpp (entry, cleaned copy,
// settings, texts), drug_timeline_periods.* (the period rule they all share),
// drug_timeline_drawing.cpp (window and page), drug_timeline_gaps.cpp and
// drug_timeline_labels.cpp.
// The tool's state machine is analyses/timeline_tool.h, the chart models
// analyses/timeline_chart.h.
//
// Nothing here holds process-wide state: the labels come in as a map.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/charts/chart_model.h"
#include "core/common/progress.h"
#include "core/reading/missing_columns.h"
#include "core/reading/table.h"

namespace orva::analyses {

// Drug labels: cleaned drug id -> label (the process-wide map of the shell).
using DrugLabels = std::map<std::string, std::string>;

inline constexpr std::int64_t kDefaultTimelineGap = 60;  // days, when the window opens
inline constexpr const char* kDefaultTimelineGapText = "60";
inline constexpr std::array<std::int64_t, 4> kSensitivityGaps = {30, 60, 90, 180};

// The gap the entry "Gap Giorni:" stands for: blanks around it allowed, an
// optional sign and ASCII decimal digits; anything else counts as 60. Values
// beyond the 64-bit range are held at its ends (no period is ever that long).
std::int64_t timeline_gap(std::string_view entry);

// "Pannello richiede le colonne: ['code', 'drug_id']".
std::string missing_columns_text(const reading::MissingColumns& missing);

// A table without one of the required columns; `missing` names them, and
// what() is missing_columns_text of them.
class TimelineColumnsError : public std::runtime_error {
public:
    explicit TimelineColumnsError(reading::MissingColumns columns)
        : std::runtime_error(missing_columns_text(columns)), missing(std::move(columns)) {}
    reading::MissingColumns missing;
};

// The required columns (code, drug_id, dos) the table lacks, in that order.
reading::MissingColumns missing_timeline_columns(const reading::Table& table);

// ---------------------------------------------------------------- cleaned copy

// One row of the cleaned copy.
struct TimelineDelivery {
    std::uint32_t patient = 0;  // index into TimelineData::codes
    std::uint32_t drug = 0;     // index into TimelineData::drugs
    reading::Millis date = 0;   // `dos` (time of day kept)
    double pdd = charts::kNaN;  // the PDD cell as a number; NaN: empty or unreadable
};

// The cleaned copy of a delivery table. Rows with an unreadable date, an
// empty cleaned code or an empty cleaned drug id are left out; the others
// keep their file order.
struct TimelineData {
    std::vector<std::string> codes;  // cleaned patient codes, in order of first appearance
    std::vector<std::string> drugs;  // cleaned drug ids of the kept rows, sorted as text
    std::vector<TimelineDelivery> deliveries;
    bool has_pdd_column = false;
    // The coverage list: the distinct cleaned ids of every non-empty
    // `drug_id` cell of the table (rows without a readable date included),
    // without "", sorted as text.
    std::vector<std::string> file_drug_ids;
};

// The cleaned copy of `table`, whose columns are already normalised. Codes,
// drug ids (and label ids) are cleaned by clean_id (reading/clean_id.h);
// `dos` date cells are used as they are, texts read day first, anything else
// is no date; `pdd` reads as a number when it is a finite number cell or a
// text that, trimmed, is a decimal number ("12.5", "-3", "1e2"). Throws
// TimelineColumnsError when a required column is missing; with `progress`,
// Cancelled once a cancel was asked.
TimelineData clean_timeline_table(const reading::Table& table,
                                  const common::ProgressState* progress = nullptr);

// The PDD a text stands for under the rule above, or nullopt.
std::optional<double> timeline_pdd_text(std::string_view text);

// ---------------------------------------------------------------- settings, colours, texts

enum class TimelineColorMode { Drug, Pdd };

struct TimelineSettings {
    std::int64_t gap = kDefaultTimelineGap;
    int cycle = 28;             // GLOBAL_GCICLO: days added to a single-delivery period
    bool color_by_pdd = false;  // the switch "Colora per PDD"
};

// By PDD when the switch is on and the table has a `pdd` column.
TimelineColorMode timeline_color_mode(const TimelineData& data, const TimelineSettings& settings);

inline constexpr charts::Color kTimelineGrey = charts::colors::kGrey;  // "#808080"
inline constexpr charts::Color kTimelineCurveRed = charts::colors::kRed;
// The seven colours of the PDD classes (window) and PDD values (page), by position, cycling.
inline constexpr std::array<charts::Color, 7> kPddColors = {
    charts::Color::hex("#1f77b4"), charts::Color::hex("#2ca02c"), charts::Color::hex("#d62728"),
    charts::Color::hex("#9467bd"), charts::Color::hex("#ff7f0e"), charts::Color::hex("#17becf"),
    charts::Color::hex("#e377c2")};

// The label of a drug: its non-empty entry in `labels`, else the id itself.
std::string drug_label(const DrugLabels& labels, const std::string& drug);

// A PDD in texts: the shortest decimal text that reads back as the same
// double, in plain notation, with ".0" when it has no decimal point (10 ->
// "10.0", 10.4 -> "10.4", 1e-5 -> "0.00001"); NaN (empty) -> "N/D".
std::string pdd_text(double pdd);

// The PDD classes of the distinct values `sorted_values` (ascending, no
// repeats): each value joins the first class, in order of creation, whose
// base b is not 0 and |v - b| / |b| < 0.05, or opens a class with itself as
// base. Returns the base of each value, in the same order; the distinct
// bases are ascending.
std::vector<double> pdd_class_bases(const std::vector<double>& sorted_values);

// ---------------------------------------------------------------- periods

// One period of one drug of one patient.
struct TimelinePeriod {
    std::size_t patient = 0;  // position in the patient order
    std::uint32_t drug = 0;   // index into the drawing's drugs
    reading::Millis start = 0, end = 0;
    bool is_auto = false;       // single delivery date: end = start + cycle ("Auto-Estensione")
    double pdd = charts::kNaN;  // window, PDD mode: class base of the first delivery; page: its raw
                                // PDD; NaN: empty (always NaN in drug mode)
};

// Whether the dose changed enough to start a new period: both present, the
// period's not 0 and fabs(new - p) / fabs(p) >= 0.05; or exactly one empty.
bool dose_changed(double period_pdd, double new_pdd);

// One line the window draws: an interval of a patient's time with its active
// periods side by side, or a dashed grey line where none is active.
struct TimelineLine {
    std::size_t patient = 0;
    reading::Millis start = 0, end = 0;  // the interval (t0, t1)
    double x = 0;
    double width = 0;     // points
    bool dashed = false;  // no active period
    charts::Color color = kTimelineGrey;
    std::optional<std::size_t> period;  // index into the drawing's periods
};

// Where period k of n active ones stands around x = i, and how wide its
// window line is: x = i + (k - (n - 1) / 2) * (0.4 / n), width max(2, 8 / n);
// x = i and width 8 when n = 1.
double concurrent_x(std::size_t i, std::size_t k, std::size_t n);
double concurrent_line_width(std::size_t n);
// The page's bar width: 0.9 * 0.4 / n, or 0.3 when n = 1.
double concurrent_bar_width(std::size_t n);

// One drawing of the window (the state of the chart after process_and_plot).
struct TimelineDrawing {
    TimelineColorMode mode = TimelineColorMode::Drug;
    std::int64_t gap = kDefaultTimelineGap;
    int cycle = 28;
    // The patient order (`min_per_code`): cleaned codes by earliest delivery,
    // patients starting on the same date by code as text.
    std::vector<std::string> codes;
    std::vector<reading::Millis> first;  // each patient's earliest delivery
    std::vector<std::string> drugs;
    std::vector<std::string> labels;         // per drug (drug_label)
    std::vector<charts::Color> drug_colors;  // per drug: category20 sampled over the drugs
    std::vector<double> pdd_classes;         // PDD mode: class bases ascending; else empty
    std::vector<TimelinePeriod> periods;     // per patient in order; drug id ascending, then by date
    std::vector<TimelineLine> lines;         // per patient, interval by interval, active in build order
};

// Builds one drawing. `data` must have at least one delivery.
TimelineDrawing build_timeline(const TimelineData& data, const TimelineSettings& settings,
                               const DrugLabels& labels);

// Colour of a period: its drug's (drug mode), its class's (PDD mode), grey
// for an empty PDD.
charts::Color period_color(const TimelineDrawing& d, const TimelinePeriod& p);
// The drug text: the label, or in PDD mode "{label} (PDD: {pdd})".
std::string period_text(const TimelineDrawing& d, const TimelinePeriod& p);
// "Paziente: {code}\nFarmaco: {text}\nInizio: dd-mm-yyyy\nFine: dd-mm-yyyy[ (Auto-Estensione)]".
std::string period_hover(const TimelineDrawing& d, const TimelinePeriod& p);

// The legend of the window: "Curva di Arruolamento" in red, then one entry
// per drug (label, colour) or per PDD class ("PDD: {base}") and "PDD: N/D" in grey.
struct TimelineLegendEntry {
    std::string text;
    charts::Color color;
};
std::vector<TimelineLegendEntry> timeline_legend(const TimelineDrawing& d);

inline constexpr const char* kTimelineCurveLegend = "Curva di Arruolamento";

// ---------------------------------------------------------------- the page

struct TimelinePageGroup {
    std::string group;  // drug id, PDD text or "N/D"
    std::string name;   // label or "PDD: {group}"
    charts::Color color;
};

struct TimelinePageBar {
    std::size_t patient = 0;
    double x = 0, width = 0;             // width in x units
    reading::Millis start = 0, end = 0;  // the interval
    std::size_t period = 0;              // index into TimelinePage::periods
    std::size_t group = 0;               // index into TimelinePage::groups
    bool show_legend = false;            // the first bar of its group
};

struct TimelinePageGap {
    std::size_t patient = 0;
    double x = 0;
    reading::Millis start = 0, end = 0;
};

// The interactive page: the window's patient order, gap-only periods with the
// raw PDD of their first delivery, one bar per active period and interval.
struct TimelinePage {
    TimelineColorMode mode = TimelineColorMode::Drug;
    std::vector<std::string> codes;   // the window's patient order
    std::vector<std::string> drugs;   // as in the data
    std::vector<std::string> labels;  // per drug
    std::vector<TimelinePeriod> periods;
    std::vector<TimelinePageGroup> groups;  // in order of first bar
    std::vector<TimelinePageBar> bars;
    std::vector<TimelinePageGap> gaps;
    std::vector<reading::Millis> curve;  // i-th earliest first delivery, i < codes.size()
};

// Builds the page for the patient order `codes` (the window's last drawing).
TimelinePage build_timeline_page(const TimelineData& data, const std::vector<std::string>& codes,
                                 const TimelineSettings& settings, const DrugLabels& labels);

// The hover text of a bar: "<b>Paziente:</b> {code}<br><b>Farmaco:</b> {text}
// <br><b>Inizio:</b> {start}<br><b>Fine:</b> {end}<br><b>Durata:</b> {days} gg
// <br><b>Auto-Estensione:</b> Sì|No", days being the interval's whole days
// plus 1. With `escape` the code and the drug text are written with
// markup_escape (the page); without, as they are.
std::string page_bar_hover(const TimelinePage& page, const TimelinePageBar& bar, bool escape);

inline constexpr const char* kTimelinePageTitle = "Timeline Interattiva dei Trattamenti";
inline constexpr const char* kTimelinePageCurve = "Curva Arruolamento";

// ---------------------------------------------------------------- gap sensitivity

struct GapSensitivityRow {
    std::int64_t gap = 0;
    std::string drug;
    std::size_t patients = 0;  // with at least one period of the drug
    std::size_t periods = 0;
    double median_days = 0;  // end - start in whole days; mean of the middle two for an even count
};

// The drug-mode periods at each gap of kSensitivityGaps, per gap ascending
// and per drug in text order.
std::vector<GapSensitivityRow> gap_sensitivity(const TimelineData& data, int cycle);

// The same as the window's table: one row per drug ("Farmaco": the label,
// with the id in brackets when they differ), then per gap the columns
// "Pazienti {gap} gg", "Periodi {gap} gg" and "Mediana {gap} gg" (numbers).
reading::Table gap_sensitivity_table(const std::vector<GapSensitivityRow>& rows, const DrugLabels& labels);

inline constexpr const char* kGapSensitivityTitle = "Sensibilità al Gap";
inline constexpr const char* kGapSensitivityNoDrawing = "Nessun dato visualizzato.";

// ---------------------------------------------------------------- labels

// A label table that lacks `drug_id` or `label`; what() is the box text
// "La tabella deve contenere le colonne 'drug_id' e 'label'.".
class LabelTableError : public std::runtime_error {
public:
    LabelTableError();
};

struct LabelTable {
    std::vector<std::pair<std::string, std::string>> entries;  // (cleaned id, label), file order
    std::size_t rows = 0;                                      // rows of the table, skipped ones included
};

// The entries of a label table whose columns are normalised: the id is the
// cleaned `drug_id` (rows with an empty id skipped), the label the text of the
// `label` cell, trimmed; an empty `label` cell gives the id itself. Throws
// LabelTableError.
LabelTable read_label_table(const reading::Table& table);

// Sets each entry in `labels` (later rows win; other ids stay).
void apply_label_table(const LabelTable& table, DrugLabels& labels);

// The ids of `file_ids` without a non-empty label.
std::vector<std::string> unmapped_drug_ids(const std::vector<std::string>& file_ids,
                                           const DrugLabels& labels);

// Texts of the tool's boxes.
inline constexpr const char* kTimelineWindowTitle = "Timeline Analisi";
inline constexpr const char* kTimelineNoFile = "Nessun file caricato";
std::string timeline_status(std::string_view path);            // "File: {file name}"
std::string timeline_load_error_text(std::string_view error);  // "Errore nel caricamento:\n{error}"
std::string mapping_loaded_text(std::size_t rows);             // "Caricate {rows} corrispondenze."
std::string mapping_error_text(std::string_view error);        // "Impossibile caricare il mapping:\n{error}"
std::string unmapped_text(const std::vector<std::string>& ids);  // "Errore Mapping: I seguenti ..."
std::string timeline_search_miss_text(
    std::string_view query);  // "Codice '{query}' non trovato nella timeline."
std::string timeline_page_saved_text(std::string_view path);   // "File salvato correttamente:\n{path}"
std::string timeline_page_error_text(std::string_view error);  // "Errore durante l'export HTML:\n{error}"

inline constexpr const char* kTimelineEmptyTitle = "Dati vuoti";
inline constexpr const char* kTimelineEmptyText =
    "Nessun dato valido da visualizzare (controlla colonne code, drug_id, dos)";
inline constexpr const char* kTimelineNothingToExport = "Nessun dato visualizzato da esportare.";
inline constexpr const char* kMappingColumnsText =
    "La tabella deve contenere le colonne 'drug_id' e 'label'.";
inline constexpr const char* kMappingDialogTitle = "Carica Tabella Mapping (drug_id, label)";

}  // namespace orva::analyses
