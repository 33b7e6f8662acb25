#pragma once
// The cleaned drug ID: the one text form under which drug identifiers are
// listed and matched (dashboard drug list and labels, drug timeline).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/reading/table.h"

namespace orva::reading {

// - empty cell: "";
// - a number, or a text that reads as a decimal number (blanks around it,
//   sign, digits with single "_" between them, a decimal point, an exponent:
//   "101", " 101 ", "12.7", "+5", ".5", "1e3", "1_000"): the digits of its
//   whole part, truncated toward zero and printed exactly (12.7 gives "12",
//   1e20 gives "100000000000000000000", -0.5 gives "0");
// - a text that reads as a number without a finite whole part ("inf",
//   "-Infinity", "nan", "1e999"): its trimmed text;
// - a truth value: "1" or "0" (it converts to the number 1 or 0);
// - a date-time or a time of day: its text form ("2024-03-15 00:00:00");
// - any other text: the text without the blanks around it.
std::string clean_id(const Value& v);

// The same for one cell of a table, without copying its text.
std::string clean_id_cell(const Table& table, std::size_t row, std::size_t col);

// The number a text reads as under the rule above, or nullopt. Infinite and
// NaN results are returned as such.
std::optional<double> parse_decimal_text(std::string_view text);

// Exact decimal digits of the whole part of v, truncated toward zero;
// nullopt when v is infinite or NaN.
std::optional<std::string> whole_part_text(double v);

}  // namespace orva::reading
