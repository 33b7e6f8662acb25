/*
 * Groups the rows by code in a hash map, then counts the codes whose group is smaller than the
 * threshold. Empty code cells join no group, so they affect neither the count nor the percentage.
 */
#include "core/shell/short_treatments.h"

#include <cstdio>
#include <unordered_map>

#include "core/reading/safe_sort.h"
#include "core/shell/universal_load.h"

namespace orva::shell {

std::optional<std::string> recalculate_short_treatments(const reading::Table& table, int threshold) {
    if (table.row_count() == 0) return std::nullopt;
    const auto col = find_column_prefixed(table, "code");
    if (!col) return std::nullopt;
    std::unordered_map<reading::CellKey, std::size_t, reading::CellKeyHash> rows_of_code;
    for (std::size_t r = 0; r < table.row_count(); ++r)
        if (!table.is_empty(r, *col)) ++rows_of_code[cell_key(table, r, *col)];
    std::size_t short_count = 0;
    // With threshold 4, codes having 1, 4 and 6 rows give "1 (33.3%)", as 4 is not below 4.
    for (const auto& [key, n] : rows_of_code)
        if (static_cast<long long>(n) < threshold) ++short_count;
    std::string text = std::to_string(short_count);
    if (!rows_of_code.empty()) {
        char pct[64];
        std::snprintf(pct, sizeof pct, " (%.1f%%)",
                      100.0 * static_cast<double>(short_count) / static_cast<double>(rows_of_code.size()));
        text += pct;
    }
    return "Trattamenti Brevi (<" + std::to_string(threshold) + "): " + text;
}

}  // namespace orva::shell
