#pragma once
// The consolidation of the join aggregator: from the columns chosen in the
// five selection sections it builds the working table (Table 1 alone, or
// Table 1 joined to Table 2 on the normalised keys), gives each chosen column
// the type its operation needs, groups the rows and computes the aggregates,
// one row per group.
//
// The working table of a join is never copied: it is the list of row pairs
// (join_keys.h) over the two tables as read, so a key with ten rows on each
// side costs a hundred pairs, not a hundred copied rows.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "core/preparation/join_keys.h"
#include "core/reading/table.h"

namespace orva::preparation {

// The chosen columns of each section, in the order of the offered columns.
struct AggregationSelection {
    std::vector<std::string> group;     // "1. Raggruppa per (Chiavi)"
    std::vector<std::string> extremes;  // "2. Estremi (Max/Min) su"
    std::vector<std::string> sum;       // "3. Somma su"
    std::vector<std::string> distinct;  // "4. Conta Valori Unici su"
    std::vector<std::string> detail;    // "5. Dettaglio Valori Multipli (>1) su"
    bool maximum = true;                // "Massimo"
    bool minimum = false;               // "Minimo"
};

enum class AggregateOp { Maximum, Minimum, Sum, DistinctCount, DetailCount, DetailList };

// "MAX", "MIN", "SOMMA", "CONTEGGIO_UNICI", "CONTEGGIO_VALORI", "ELENCO_VALORI".
const char* aggregate_suffix(AggregateOp op);

// One column of the plan with its operations in order.
struct PlanEntry {
    std::string column;
    std::vector<AggregateOp> ops;
};

// The aggregation plan: every extremes column with its maximum (when
// wanted), then every extremes column with its minimum (when wanted), every
// sum column, every distinct column, every detail column with its count and
// its list. A column enters with its first operation; later ones are added
// to its list.
std::vector<PlanEntry> aggregation_plan(const AggregationSelection& selection);

// Whether any operation is asked for (the plan is not empty).
bool has_operation(const AggregationSelection& selection);

// What a sum column reads as a number: a number cell, or a text whose form
// without the blanks around it is [+-]digits[.digits][e[+-]digits] or
// [+-].digits ("12", " 2.5 ", "1e3", "-.5"). Nothing else: no decimal comma,
// no dates, times or truth values.
std::optional<double> read_plain_number(std::string_view text);

// How the working table is joined. `keys` normalised from Table 1's `key1`
// and Table 2's `key2` (normalize_key_columns).
struct JoinInput {
    const reading::Table& t2;
    std::size_t key1 = 0, key2 = 0;
    const KeyColumns& keys;
    // Keep Table 1 rows without a partner (their Table 2 columns empty);
    // otherwise only Table 1 rows with at least one partner.
    bool keep_unmatched = true;
};

// A chosen column the working table does not have. what() is Italian.
class JoinAggregateError : public std::runtime_error {
public:
    explicit JoinAggregateError(const std::string& message) : std::runtime_error(message) {}
};

// The consolidated sheet: grouping columns in selection order, then the
// result columns "{column}_{suffix}" in plan order, one row per group in
// ascending group order. `date_format[c]` tells whether column c's data
// cells get the format "DD-MM-YYYY".
struct ConsolidatedTable {
    reading::Table table;
    std::vector<bool> date_format;
};

// `process_and_export` up to the sheet: the working table (Table 1 alone
// without `join`, keys as read; otherwise the join, both key columns holding
// the normalised keys), the conversions of the chosen columns, the grouping
// (rows with an empty grouping value left out; groups ordered per grouping
// column by numbers, dates, times of day, truth values, then texts by
// character code) and the aggregates. The selection needs at least one
// grouping column (or the result has no rows). Throws JoinAggregateError for
// a chosen column the working table lacks, Cancelled when `progress` is
// cancelled.
ConsolidatedTable consolidate(const reading::Table& t1, const std::optional<JoinInput>& join,
                              const AggregationSelection& selection,
                              const common::ProgressState* progress = nullptr);

}  // namespace orva::preparation
