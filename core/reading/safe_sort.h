#pragma once
// Ordering lists of distinct values for display.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/reading/table.h"

namespace orva::reading {

// Returns the items in ascending order by their own order: numbers (and
// truth values, as 0 and 1) numerically, texts by code point (upper-case
// before lower-case, "10" before "9"), date-times chronologically, times of
// day by time. When the items are not all of one of these kinds (a number and
// a text, an empty value among others), every item is ordered by its text
// form (value_text) instead. Stable: equal items keep their order. A NaN
// number sorts after every other number.
std::vector<Value> safe_sort(std::vector<Value> items);

// ---------------------------------------------------------------------------
// One total order of values of mixed kinds, for keys that must sort whatever
// their column holds (patient codes, the join aggregator's groups): numbers by
// value, then date-times, then times of day, then truth values (false first),
// then texts by code point ("AB12" < "P01" < "ab12"); empty values after every
// other. The number 12 and the text "12" are never equal in it.

// Whether `a` comes before `b`.
bool mixed_kind_less(const Value& a, const Value& b);
// The same order on two cells of one column of `table`.
bool mixed_kind_less(const Table& table, std::size_t row_a, std::size_t row_b, std::size_t col);

// ---------------------------------------------------------------------------
// Distinct values of a column, the lists safe_sort is used on.

// Identity of a cell's value for grouping and counting: two cells are the
// same value when they have the same kind and the same value (the number 101
// and the text "101" are two values; 101 and 101.0 are one).
struct CellKey {
    CellType type = CellType::Empty;
    std::uint64_t bits = 0;  // number bits, millis, truth, or the text's pool id
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const noexcept {
        return static_cast<std::size_t>(k.bits * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::size_t>(k.type);
    }
};

// Key of one cell. Texts are keyed by their pool id, which the table's pool
// makes equal for equal texts, so keys of two tables must not be mixed.
CellKey cell_key(const Table& table, std::size_t row, std::size_t col);

// The first row of each distinct non-empty value of the column, in file order.
std::vector<std::size_t> distinct_value_rows(const Table& table, std::size_t col);

// The text form of a value as a cell of a column of the given decimal form
// (a whole number shows 150.0 in a decimal column, 150 otherwise).
std::string value_text_in_column(const Value& v, bool decimal);

}  // namespace orva::reading
