#pragma once
// Loading the universal working file into the dashboard, as computations.
//
// The dashboard's "📂 Scegli File" handler is a sequence of label changes, a
// file dialog, an optional Excel pre-processing step, and then the read,
// validation, previews, drug list and statistics. Everything except the dialog
// and the painting is here, so the window, the command line and the tests run
// the same code:
//
//     labels = reset_labels(labels, threshold);            // before the dialog
//     show(labels); path = dialog();
//     if (!path) { labels = cancelled_labels(labels, threshold); ...; return; }
//     LoadHooks hooks{.preprocess = excel_fill_down_or_empty,
//                     .show_validation_report = modal_warning_box};
//     UniversalLoadResult r = run_universal_load(*path, settings, labels, hooks);
//     // LOADED_FILE_PATH = *path;  DF_GLOBAL = r.table;  labels = r.labels; ...
//
// None of these functions touches process-wide state or throws for a bad
// file: failures come back in the result.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "core/reading/table.h"
#include "core/shell/dashboard_state.h"

namespace orva::shell {

// The settings in force when the file is chosen.
struct LoadSettings {
    int gciclo = 28;                       // GLOBAL_GCICLO, days (> 0)
    int short_threshold = 4;               // GLOBAL_SHORT_TREAT_THRESHOLD (> 0)
    bool exclude_single_delivery = false;  // FILTER_SINGLE_DELIVERY
};

// Callbacks into the caller's environment; both may be empty.
struct LoadHooks {
    // Pre-processing of the workbook in place (Excel fill-down of the formula
    // columns). Signals failure by throwing; the load then writes the WARNING
    // console line and reads the workbook as stored. Empty: no pre-processor
    // on this system, which is normal off Windows.
    // With `progress` (below) it may report and stop on a cancel request.
    std::function<void(const std::string& path, common::ProgressState* progress)> preprocess;
    // Called with the validation report text as soon as validation has run,
    // before the previews and statistics are computed (the dashboard shows
    // its modal "Report Validazione Dati" box here). Not called when the data
    // have no anomalies. The same text is also returned in the result.
    std::function<void(const std::string& report)> show_validation_report;
    // Optional: the read reports its progress here, and a cancel request
    // stops the load between steps by throwing Cancelled (common/progress.h)
    // out of load_universal_table / run_universal_load. A cancelled load
    // returns nothing, so the caller keeps its previous state. Not owned.
    common::ProgressState* progress = nullptr;
};

// What the dashboard shows after a load.
struct UniversalLoadResult {
    // The normalised, validated table (DF_GLOBAL); empty when the read failed.
    std::optional<reading::Table> table;
    // The final state of every label. Labels the load does not reach keep the
    // text they had in `labels_before` (the date labels when no date column is
    // found, every statistic after an early error).
    DashboardLabels labels;
    // Cleaned drug IDs for the drug label list, in display order.
    std::vector<std::string> drug_list;
    // The validation report box text ("ATTENZIONE: Rilevate ..."), if any.
    std::optional<std::string> validation_report;
    // Contents of the two preview boxes ("Errore: {error}" after an error).
    std::string preview_text;
    std::string preview_text_processed;
    // Console lines written by the load, in order (also written to the
    // current console sink when the load returns).
    std::vector<std::string> console;
    // The error that ended the load early, if any (its message, as shown).
    std::optional<std::string> error;
};

// Label changes when "📂 Scegli File" is pressed, before the dialog opens:
// file labels in the warning colour ("Attesa selezione...", "Scelta file in
// corso..."), statistics back to their "N/D" texts in the secondary colour.
// The single-delivery label and the date labels are left as they are. The
// caller also empties both previews, LOADED_FILE_PATH, DF_GLOBAL and the drug
// labels.
DashboardLabels reset_labels(DashboardLabels labels, int threshold);

// Label changes when the dialog is cancelled: both file labels "Nessun file
// selezionato" (danger), every statistic including the single-delivery count
// back to "N/D" (secondary). Date labels are left as they are. The caller
// empties both previews and rebuilds the drug label list with no drugs.
DashboardLabels cancelled_labels(DashboardLabels labels, int threshold);

// Label changes when a file is chosen: "📁 {file name}" and "File Attivo:
// {file name}", both in the success colour.
DashboardLabels chosen_file_labels(DashboardLabels labels, const std::string& path);

// "STATUS: Processamento Excel per fill-down formule: {file name}", written
// before the pre-processor runs.
std::string preprocessing_status_line(const std::string& path);

// What the progress dialog shows while the pre-processor runs.
inline constexpr const char* kPreprocessingStage = "Pre-elaborazione del file...";

// The load proper, after the file has been chosen and pre-processed: reads the
// first sheet (single-delivery rows left out when settings say so and `path`
// is the universal file, which it is by then), normalises the column names,
// validates, then computes the date span, both previews, the drug list, the
// statistics and the short-treatment count. `labels_before` is the label
// state when the read starts (after chosen_file_labels). Never throws for a
// bad file or bad data: an error ends the computations where it happened, is
// written as "DEBUG: Errore load_universal_file: {error}" and both previews
// read "Errore: {error}". Throws only Cancelled, after a cancel request
// through hooks.progress.
UniversalLoadResult load_universal_table(const std::string& path, const LoadSettings& settings,
                                         DashboardLabels labels_before, const LoadHooks& hooks = {});

// Everything from the chosen file on: chosen_file_labels, the STATUS line,
// the pre-processor (a failure is written as "WARNING: Errore durante
// automazione Excel (il caricamento proseguirà): {error}" and the load goes
// on), then load_universal_table. `labels_before` is the state after
// reset_labels.
UniversalLoadResult run_universal_load(const std::string& path, const LoadSettings& settings,
                                       DashboardLabels labels_before, const LoadHooks& hooks = {});

// ----------------------------------------------------------------------------
// The load's statistics, on a normalised table; exposed for the tests and for
// tools that show the same figures.

// Name of the drug column: the first column, in file order, named drug_id,
// drug, farmaco, id_farmaco, atc, molecola or farmaco_id.
std::optional<std::size_t> find_drug_column(const reading::Table& table);

// Distinct cleaned drug IDs of the drug column (non-empty, non-blank values),
// without duplicates, ordered with safe_sort. Empty without a drug column.
std::vector<std::string> unique_drug_ids(const reading::Table& table);

// First column named `name` or starting with it, in file order.
std::optional<std::size_t> find_column_prefixed(const reading::Table& table, std::string_view name);

// Distinct non-empty values of that column sorted with safe_sort and joined
// by ", "; "N/D" without such a column.
std::string get_unique_list(const reading::Table& table, std::string_view name);

// Number of distinct non-empty codes (first column named code or starting
// with it); nullopt without a code column.
std::optional<std::size_t> get_unique_codes_count(const reading::Table& table);

// Rows whose single_delivery value, trimmed and lower-cased, is "yes": the
// count, followed by " ({percentage:.1f}%)" of the unique-code count when
// that count is above 0; "N/D" without a single_delivery column.
std::string get_single_delivery_count(const reading::Table& table, std::optional<std::size_t> unique_codes);

// Rows whose code is not empty and not blank; every row without a code column.
std::size_t get_total_records_with_code(const reading::Table& table);

// The drug preview (one row per distinct drug_id, or the first 10 rows) and
// the processed preview (rows 1-3, columns A-N), as text tables.
std::string drug_preview_text(const reading::Table& table);
std::string processed_preview_text(const reading::Table& table);

}  // namespace orva::shell
