#pragma once
// The dashboard's short-treatment figure: codes with fewer rows than the
// threshold, and their share of all codes.

#include <optional>
#include <string>

#include "core/reading/table.h"

namespace orva::shell {

// "Trattamenti Brevi (<{threshold}): {short}" followed by " ({pct:.1f}%)" of
// the distinct non-empty codes when there are any. The code column is the
// first named `code` or starting with "code". nullopt ("nothing happens")
// when the table has no rows or no code column. Never throws. The label's
// colour becomes info.
std::optional<std::string> recalculate_short_treatments(const reading::Table& table, int threshold);

}  // namespace orva::shell
