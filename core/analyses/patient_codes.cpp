/*
 * Numbers the patients of a table in two stages: a hash map gives each distinct code a provisional
 * number by first appearance, then the distinct codes are sorted and the row numbers translated.
 * Rows themselves are never sorted.
 */
#include "core/analyses/patient_codes.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "core/reading/safe_sort.h"

namespace orva::analyses {

std::string code_text(const reading::Value& code) {
    return value_text(code);
}

PatientIndex index_patients(const reading::Table& table, std::size_t code_col) {
    const std::size_t rows = table.row_count();
    PatientIndex out;
    out.row_patient.assign(rows, PatientIndex::kNoPatient);

    // First pass: patients numbered in order of first appearance.
    std::unordered_map<reading::CellKey, std::uint32_t, reading::CellKeyHash> by_key;
    std::vector<std::size_t> first_row;
    for (std::size_t r = 0; r < rows; ++r) {
        if (table.is_empty(r, code_col)) continue;
        // The candidate number is the count of patients so far; it is used only if the key is new,
        // otherwise the row takes the stored one.
        auto [it, inserted] =
            by_key.try_emplace(cell_key(table, r, code_col), static_cast<std::uint32_t>(first_row.size()));
        if (inserted) first_row.push_back(r);
        out.row_patient[r] = it->second;
    }

    // Then renumbered in code order.
    std::vector<reading::Value> seen;
    seen.reserve(first_row.size());
    for (std::size_t r : first_row) seen.push_back(table.value(r, code_col));
    std::vector<std::uint32_t> order(seen.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return mixed_kind_less(seen[a], seen[b]); });
    // The inverse of `order`. Codes first seen as C, A, B give order {1, 2, 0} and position {2, 0,
    // 1}, so rows of C change from 0 to 2.
    std::vector<std::uint32_t> position(seen.size());
    out.codes.reserve(seen.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        position[order[i]] = i;
        out.codes.push_back(std::move(seen[order[i]]));
    }
    // The marker for empty codes must be skipped, as it would index far outside `position`.
    for (auto& p : out.row_patient)
        if (p != PatientIndex::kNoPatient) p = position[p];
    return out;
}

}  // namespace orva::analyses
