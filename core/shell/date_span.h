#pragma once
// The dashboard's date span: earliest and latest date of the loaded table,
// the latest plus the cycle length, and the span in months and years.

#include <optional>
#include <string>

#include "core/reading/table.h"
#include "core/shell/dashboard_state.h"

namespace orva::shell {

struct DateSpanLabels {
    std::string date_min;   // "Min dminT: dd/mm/yyyy"
    std::string date_max;   // "Max dmaxT: dd/mm/yyyy"
    std::string date_proj;  // "Max dmaxT + GCiclo: dd/mm/yyyy"
    std::string date_diff;  // "Diff: {months:.1f} mesi ({years:.2f} anni)"
};

// The date column is `dos` when present, otherwise the first of dmint, dmaxt,
// data in file order. Date-time cells count by their day; texts are read day
// first (ISO forms year first); other values are left out. projected = max +
// gciclo days; span = projected - min in days; months = span / 30.44; years =
// span / 365.25. nullopt ("nothing happens") when the table has no rows, no
// date column or no readable date, or when the projected date falls outside
// the years 1-9999. Never throws.
std::optional<DateSpanLabels> recalculate_dates(const reading::Table& table, int gciclo);

// Writes the four texts into the labels, keeping their colour roles.
void apply_date_span(DashboardLabels& labels, const DateSpanLabels& span);

}  // namespace orva::shell
