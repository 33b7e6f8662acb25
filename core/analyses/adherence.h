#pragma once
// The adherence analysis: the adherence indices a universal working file
// already holds row by row (MPR, PDC and its corrected form PDCc, each with
// the persistence period `pwp` in days it refers to), summarised per patient
// as plain means and persistence-weighted means, and for the population as
// the mean over patients and the persistence-weighted mean.
//
// The window (AdherenceApp) and `orva-batch adherence` both go through
// `load_adherence`; the charts are built from its result by
// analyses/adherence_chart.h, the workbook by `write_adherence_workbook`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "core/common/user_message.h"
#include "core/reading/missing_columns.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"

namespace orva::analyses {

// ---------------------------------------------------------------- roles

// The five roles, in the order they are looked up.
enum class AdherenceRole { Code, Pwp, Mpr, Pdc, Pdcc };
inline constexpr std::size_t kAdherenceRoleCount = 5;
inline constexpr std::array<const char*, kAdherenceRoleCount> kAdherenceRoleNames = {"code", "pwp", "mpr",
                                                                                     "pdc", "pdcc"};

struct AdherenceColumns {
    std::size_t code = 0, pwp = 0, mpr = 0, pdc = 0, pdcc = 0;
};

struct AdherenceRoleLookup {
    // The column of each role (index into the table), none when missing.
    std::array<std::optional<std::size_t>, kAdherenceRoleCount> columns;
    // Names of the missing roles, in role order.
    reading::MissingColumns missing;

    bool complete() const { return missing.empty(); }
    // The columns of a complete look-up.
    AdherenceColumns found() const;
};

// Looks the roles up among the table's (normalised) column names, in role
// order: for each, the first column in the table's order whose name is one
// of the role's candidates or begins with the role's name. A column so found
// whose name differs from the role's is renamed to it at once, so the later
// roles see the new name (a `pdcc` column left of `pdc` is taken, and renamed,
// for `pdc`, and `pdcc` is then missing).
//   code: code, paziente, id_paziente      pwp: pwp, periodo, durata
//   mpr: mpr, mpr_valore, aderenza_mpr     pdc: pdc, pdc_valore, aderenza_pdc
//   pdcc: pdcc, pdc_c, aderenza_pdcc
AdherenceRoleLookup look_up_adherence_roles(reading::Table& table);

// "Colonne mancanti: ['pwp', 'pdcc']\n\nColonne trovate: {the first ten of
// `columns` (the table's names after the look-up), ", "-joined}..."
std::string missing_roles_text(const reading::MissingColumns& missing,
                               const std::vector<std::string>& columns);

// The value of an index or `pwp` cell: a number as it is; a text that,
// without the blanks around it, is a decimal number (sign, digits, point,
// exponent: " 0.92 ", "1e-1", ".5") that number; a truth value 1 or 0;
// anything else (empty, "n.d.", "0,85", "inf", a date) 0.
double adherence_value(const reading::Table& table, std::size_t row, std::size_t col);

// ---------------------------------------------------------------- results

// One row of the result table (`result_df`).
struct AdherencePatient {
    reading::Value code;                                  // as read: a number stays a number, a text a text
    double pers = 0;                                      // sum of pwp, days
    double pers_mesi = 0;                                 // pers / (365 / 12)
    double mpr = 0, pdc = 0, pdcc = 0;                    // plain means over the patient's rows
    double prod_mpr = 0, prod_pdc = 0, prod_pdcc = 0;     // sums of index x pwp
    std::optional<double> mpr_pond, pdc_pond, pdcc_pond;  // prod / pers; none when pers is 0
};

struct AdherenceMeans {
    double mpr = 0, pdc = 0, pdcc = 0;
};

// Patients whose plain mean PDC is at least kAdherentPdc.
struct PdcAdherence {
    std::size_t count = 0;
    std::size_t total = 0;
    double pct = 0;  // count / total x 100; 0 without patients
};
inline constexpr double kAdherentPdc = 0.80;

inline constexpr double kAdherenceDaysPerMonth = 365.0 / 12.0;

struct AdherenceResult {
    std::vector<AdherencePatient> patients;  // code order
    AdherenceMeans arithmetic;               // mean over patients of their means; 0 without patients
    AdherenceMeans weighted;                 // sum of prod / sum of pers; 0 when that sum is not > 0
    PdcAdherence pdc_adherent;
    // Chart order: positions into `patients`, pers ascending, equal pers in code order.
    std::vector<std::size_t> chart_order;

    // The codes' texts (code_text) in chart order: the chart's labels and the search's list.
    std::vector<std::string> chart_codes() const;
};

// Computes the result table and the population values. Every sum and mean is
// a plain addition over the patient's rows in file order (over patients in
// code order for the population). Rows with an empty code take no part.
// `progress` is only checked for a cancel.
AdherenceResult compute_adherence(const reading::Table& table, const AdherenceColumns& columns,
                                  const common::ProgressState* progress = nullptr);

// What the tool's load gives.
struct AdherenceLoad {
    std::string file_label;                 // "File: {file name}"
    std::vector<std::string> columns;       // after the role look-up (renames in)
    std::optional<AdherenceResult> result;  // none when a role is missing
    reading::MissingColumns missing;        // then: the missing roles, in role order
};

// The box of a load with a role missing: "Errore" with
// adherence_error_text(missing_roles_text(...)).
common::UserMessage adherence_missing_message(const AdherenceLoad& load);

// Reads the first sheet of `path` through read_workbook_table (`options`
// carries the single-delivery switch and the progress), normalises the
// names, looks the roles up and, when none is missing, computes the result.
// Throws ReadError (or Cancelled).
AdherenceLoad load_adherence(const std::string& path, const reading::ReadOptions& options = {});

// ---------------------------------------------------------------- texts

inline constexpr const char* kAdherenceWindowTitle = "Analisi Aderenze";
inline constexpr const char* kAdherenceNoFile = "Nessun file caricato";
inline constexpr const char* kAdherenceStatsEmpty = "...";
std::string adherence_file_label(std::string_view path);  // "File: {the file name, this system's separators}"

// The "Medie Globali" text: "Media Aritmetica (Paz.):\n  MPR: 0.900\n  PDC: ..."
std::string adherence_stats_text(const AdherenceResult& result);
// "Pazienti con PDC ≥ 0.80: {n} su {total} ({pct:.1f}%)"
std::string pdc_adherence_text(const PdcAdherence& adherent);

inline constexpr const char* kAdherenceErrorTitle = "Errore";
std::string adherence_error_text(std::string_view error);  // "Errore elaborazione file:\n{error}"

// ---------------------------------------------------------------- workbook

// x rounded to 3 decimals as nearbyint(x * 1000) / 1000 (ties to even).
double round3(double x);

// The exported sheet: code (as read), pers, pers_mesi, mpr, pdc, pdcc,
// MPR_pond, PDC_pond, PDCc_pond, one row per patient in code order, every
// number rounded to 3 decimals, an empty weighted index an empty cell.
reading::Table adherence_export_table(const AdherenceResult& result);

// Writes that table as the only sheet "Sheet1"; the header row and the code
// column in the header style (bold, thin borders). Written beside the target
// and renamed. Throws WriteError.
// Returns the count of cells whose text was cut at a cell's length (cut_cells_notice).
std::uint64_t write_adherence_workbook(const std::string& path, const AdherenceResult& result);
inline constexpr const char* kAdherenceSheet = "Sheet1";

inline constexpr const char* kAdherenceSavedTitle = "Successo";
std::string adherence_saved_question(
    std::string_view path);  // "File salvato: {path}\n\nVuoi aprire il file?"
inline constexpr const char* kAdherenceXlsxErrorTitle = "Errore";
std::string adherence_xlsx_error_text(
    std::string_view error);  // "Impossibile esportare il file Excel: {error}"

}  // namespace orva::analyses
