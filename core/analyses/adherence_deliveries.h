#pragma once
// Adherence computed from the deliveries themselves: the universal file's
// raw rows (`code`, `drug_id`, `dos`, `mg`, `pdd`), each a delivery whose
// days of supply are mg / pdd. The indicators are the usual ones of the
// adherence literature (after Hess et al., Ann Pharmacother 2006): PDC, MPR,
// CMA, CMG, MPRm, CR, DBR, CMOS and CSA, plus PDC with carry-over. They are
// dose-based (days of supply = mg / pdd), whereas the formula columns pwp,
// mpr, pdc and pdcc of the usual universal file count one cycle per
// delivery: the two differ by design.
//
// Every number can be traced back: each rejected delivery is listed with its
// row and reason (never counted as a supply of 0), each fill with its row,
// day and supply, each refill interval with its supply.
//
// Days. A unit's index date is the earliest date of its valid deliveries and
// is day 1; a delivery's rx_day is (date - index date) + 1. The follow-up m
// is DAYS, or with a closing date min(DAYS, closing - index + 1). Fills are
// the valid deliveries with rx_day <= m, in order rx_day, supply, row; fill
// i has day r_i, supply s_i and used supply s'_i = min(s_i, m - r_i + 1).
// With T the sum of s'_i and C the days 1..m covered by some fill:
//   pdc = C / m            mpr = min(1, T / m)         cma = T / m
//   cmg = max(0, (m - T) / m)                          mprm = min(1, T / (r_k - 1 + s'_k))
//   cr = (T - s'_k) / (r_k - 1), dbr = T / (r_k - 1)   (none when r_k = 1)
//   CMOS: S = D = 0; for each refill gap g = r_(i+1) - r_i - s'_i: g < 0 adds
//         -g to S; g > 0 adds max(0, g - S) to D and uses S up;
//         cmos_surplus = S / m, cmos_deficit = D / m
//   pdc_carry = ((r_k - 1) - D + min(S + s'_k, m - r_k + 1)) / m
//   CSA per refill interval: s'_i / (r_(i+1) - r_i), none for two fills on one day.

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

// ---------------------------------------------------------------- options

inline constexpr int kDeliveryFollowUpDefault = 365;
inline constexpr int kDeliveryFollowUpMax = 36500;

struct DeliveryOptions {
    int follow_up = kDeliveryFollowUpDefault;  // days, 1..kDeliveryFollowUpMax
    std::optional<reading::Millis> start;      // midnight of the first day counted
    std::optional<reading::Millis> end;        // midnight of the closing date
    std::vector<std::string> drugs;            // cleaned drug IDs; empty = every drug
    bool pool = false;                         // one unit per code, all selected drugs together
};

// A date written DD-MM-YYYY (two, two and four ASCII digits) that is a real
// calendar date, as midnight; nullopt otherwise.
std::optional<reading::Millis> parse_delivery_date_option(std::string_view text);

// The number a text of the mg or pdd column stands for: once trimmed it must
// be [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?; nullopt otherwise.
// Beyond a double's range it is infinite (or 0).
std::optional<double> delivery_number_text(std::string_view text);

// ---------------------------------------------------------------- results

// The five columns, by exact normalised name; all required.
inline constexpr std::array<const char*, 5> kDeliveryColumns = {"code", "drug_id", "dos", "mg", "pdd"};

struct RejectedDelivery {
    std::size_t row = 0;                         // position in the table counted from 2 (the header is row 1)
    reading::Value code, drug_id, dos, mg, pdd;  // the cells as read
    std::string reason;                          // "mg non positivo", ...
};

struct DeliveryFill {
    std::size_t unit = 0;  // index into DeliveryResult::units
    std::size_t row = 0;
    reading::Millis dos = 0;  // the calendar date (midnight)
    std::int64_t rx_day = 0;
    double supply = 0;       // s = mg / pdd
    double supply_used = 0;  // s' = min(s, m - rx_day + 1)
};

struct DeliveryInterval {
    std::size_t unit = 0;
    std::int64_t from_day = 0, to_day = 0, days = 0;
    double supply = 0;          // s'_i of the fill that opens the interval
    std::optional<double> csa;  // supply / days; none when days is 0
};

struct DeliveryUnit {
    reading::Value code;                 // as read
    std::optional<std::string> drug_id;  // cleaned; none when pooled
    std::optional<reading::Millis> index_date, window_end;
    std::optional<std::int64_t> follow_up_days;  // m; none without fills
    std::size_t fills = 0;
    std::size_t after_window = 0;
    std::size_t rejected = 0;  // rows of this unit rejected at dos, mg, pdd or supply
    bool complete = true;      // no rejected row
    // None when the unit has no fill; cr and dbr also when r_k is 1.
    std::optional<double> covered_days, total_supply;
    std::optional<std::int64_t> last_day;
    std::optional<double> pdc, pdc_carry, mpr, mprm, cma, cmg, cr, dbr;
    std::optional<double> cmos_surplus_days, cmos_deficit_days, cmos_surplus, cmos_deficit;
};

// The indicators a summary averages, in this order.
inline constexpr std::array<const char*, 10> kDeliveryMeanKeys = {
    "pdc", "pdc_carry", "mpr", "mprm", "cma", "cmg", "cr", "dbr", "cmos_surplus", "cmos_deficit"};

struct DeliverySummary {
    std::string drug_id;  // empty for "all"
    std::size_t units = 0, complete = 0;
    // Per kDeliveryMeanKeys: the mean over the complete units where the value
    // exists (added in unit order, then divided), none when there is none.
    std::array<std::optional<double>, kDeliveryMeanKeys.size()> means;
    std::array<std::size_t, kDeliveryMeanKeys.size()> counts{};
    std::size_t adherent = 0;  // complete units with 5 C >= 4 m (PDC >= 0.80)
    std::size_t adherent_total = 0;
    double adherent_pct = 0;  // adherent / total x 100; 0 when total is 0
};

struct DeliveryCounts {
    std::size_t read = 0, counted = 0, rejected = 0, not_selected = 0, before_start = 0, after_end = 0,
                after_window = 0;
};

struct DeliveryResult {
    DeliveryOptions options;
    DeliveryCounts deliveries;
    std::vector<RejectedDelivery> rejected;   // row order
    std::vector<DeliveryUnit> units;          // code order, then drug ID by character code
    std::vector<DeliveryFill> fills;          // unit order, then fill order
    std::vector<DeliveryInterval> intervals;  // same order
    DeliverySummary all;
    std::vector<DeliverySummary> by_drug;  // drug ID order; empty when pooled
    std::vector<std::string>
        unknown_drugs;  // each of options.drugs (in order) that no row of the table holds
};

// Where the five columns are; `missing` lists the absent ones in column order.
struct DeliveryColumns {
    std::array<std::size_t, 5> index{};
    reading::MissingColumns missing;
};
DeliveryColumns find_delivery_columns(const reading::Table& table);

// Computes everything from a normalised table whose columns are all found.
// `progress` is only checked for a cancel.
DeliveryResult compute_adherence_from_deliveries(const reading::Table& table, const DeliveryColumns& columns,
                                                 const DeliveryOptions& options,
                                                 const common::ProgressState* progress = nullptr);

struct DeliveryLoad {
    std::string file_label;                // "File: {file name}"
    std::optional<DeliveryResult> result;  // none when a column is missing
    reading::MissingColumns missing;       // then: the absent ones, in column order
    std::vector<std::string> columns;      // the table's names, normalised
};

// Reads the first sheet of `path` through read_workbook_table, normalises
// the names, finds the columns and computes. Throws ReadError (or Cancelled).
DeliveryLoad load_adherence_from_deliveries(const std::string& path, const DeliveryOptions& options,
                                            const reading::ReadOptions& read_options = {});

// ---------------------------------------------------------------- messages

// The box of a load that lacks columns: "Errore" with "Errore elaborazione file:\nColonne mancanti:
// ['mg', 'pdd']\n\nColonne trovate: {the first ten column names, ", "-joined}...".
common::UserMessage delivery_missing_message(const DeliveryLoad& load);

// The warnings of a computed result, in the order they are shown: each
// unknown drug, then the rejected rows, then "no unit".
std::vector<common::UserMessage> delivery_warnings(const DeliveryResult& result);

// Why the figures differ from the formula columns: shown in the window and
// written in the docs.
inline constexpr const char* kDeliveryDoseBasedNote =
    "Indicatori calcolati dalle erogazioni: giorni di copertura = mg / pdd (base dose). Le colonne pwp, "
    "mpr, pdc, pdcc del file universale contano invece un ciclo per erogazione (base ciclo): i due "
    "risultati differiscono per costruzione.";

// Whether columns (normalised names) hold all five delivery columns.
bool holds_delivery_columns(const std::vector<std::string>& columns);

// The adherence window's offer when a table lacks the formula columns but holds the deliveries;
// `missing` is the "Colonne mancanti: ..." text of the formula columns' load.
inline constexpr const char* kDeliveryOfferTitle = "Aderenza dalle erogazioni";
std::string delivery_offer_text(std::string_view missing);

// "Unità con PDC ≥ 0.80: {n} su {total} ({pct:.1f}%)"
std::string delivery_adherent_text(const DeliverySummary& summary);

// ---------------------------------------------------------------- window texts

// The per-unit table of the window's "Dalle erogazioni" tab: its headers and,
// per unit, the texts shown (figures to 3 decimals, "" for none). "CSA medio"
// is the mean CSA of the unit's refill intervals that have one.
inline constexpr std::array<const char*, 12> kDeliveryUnitHeaders = {
    "Codice", "Farmaco", "Erogazioni",     "Giorni di copertura", "Follow-up (gg)", "MPR",
    "PDC",    "CMA",     "CMOS eccedenza", "CMOS carenza",        "CSA medio",      "Completa"};
std::vector<std::array<std::string, kDeliveryUnitHeaders.size()>> delivery_unit_texts(
    const DeliveryResult& result);

// The rejected deliveries as the tab lists them: the row, the cells as read, the reason.
inline constexpr std::array<const char*, 7> kDeliveryRejectedHeaders = {"Riga", "code", "drug_id", "dos",
                                                                        "mg",   "pdd",  "Motivo"};
std::vector<std::array<std::string, kDeliveryRejectedHeaders.size()>> delivery_rejected_texts(
    const DeliveryResult& result);

// The population summary of the tab: units, complete units, the mean of each
// indicator with the number of units it is over, the share at PDC >= 0.80
// and the deliveries counted and left out.
std::string delivery_summary_text(const DeliveryResult& result);

// ---------------------------------------------------------------- workbook

// The four sheets ("Aderenza", "Intervalli", "Riepilogo", "Scartate") as
// tables, in the order they are written: the cells "written" lists.
struct DeliverySheets {
    std::vector<std::pair<std::string, reading::Table>> sheets;
};
DeliverySheets delivery_export_tables(const DeliveryResult& result);

// Writes them, header rows bold with thin borders, dates DD-MM-YYYY, beside
// the target and renamed into place. Throws WriteError.
void write_delivery_workbook(const std::string& path, const DeliveryResult& result);

}  // namespace orva::analyses
