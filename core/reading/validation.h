#pragma once
// Validation of the universal table when the dashboard loads it.

#include <optional>
#include <string>

#include "core/reading/table.h"

namespace orva::reading {

// Tidies the `sex` column in place and checks the data, never refusing it.
//
// - `sex`: every value becomes its text trimmed and upper-cased; "NAN",
//   "NONE", "N/A", "NULL", "UNDEFINED" and "" become empty cells (a warning
//   when any value held a lower-case letter a-z).
// - With a `code` column, on the rows whose code is not empty: codes with
//   more than one sex, codes with more than one date of birth (`ddn`), and
//   rows sharing code and delivery date (`dos`) with another row. Dates are
//   read as date cells or as text day first; unreadable ones count as empty
//   (and two empty dates of one code as equal). Codes are listed in ascending
//   order (safe_sort) in their column's text form.
// - Empty cells per column, on the rows with a code (all rows without a code
//   column), the first five columns listed.
//
// Returns the text of the "Report Validazione Dati" warning box
// ("ATTENZIONE: Rilevate le seguenti anomalie nei dati:\n\n" followed by the
// warnings), or nullopt when there is nothing to report. Only the `sex`
// column of `table` changes. Columns are found by exact normalised name, the
// first in file order.
std::optional<std::string> validate_and_clean_data(Table& table);

}  // namespace orva::reading
