#pragma once
// Tables as plain text, for the dashboard previews.

#include <string>
#include <vector>

#include "reading/table.h"

namespace orva {

// A header line of column names and one line per row; every column as wide
// as its widest entry (counted in code points), names and values aligned to
// the right, columns separated by two blanks, no row numbers, no trailing
// newline. Values use the model's text form; an empty cell shows "NaN". A
// table with columns and no rows gives the header line alone; a table
// without columns gives "".
//
// `decimal` gives the decimal form of each column (see column_is_decimal);
// pass it when the table is an excerpt of a larger one, so a number shows as
// it does in the whole column. Empty: computed from `table` itself.
std::string text_table(const Table& table, const std::vector<bool>& decimal = {});

// Number of code points of UTF-8 text.
std::size_t utf8_length(std::string_view s);

}  // namespace orva
