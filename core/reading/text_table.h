#pragma once
// Tables as plain text, for the dashboard previews, and the text a preview shows of one cell.

#include <string>
#include <vector>

#include "core/reading/table.h"

namespace orva::reading {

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
//
// `dates` DayFirst shows date-times as the previews do (preview_cell_text).
enum class PreviewDates { ModelForm, DayFirst };
std::string text_table(const Table& table, const std::vector<bool>& decimal = {},
                       PreviewDates dates = PreviewDates::ModelForm);

// Text of one cell as the windows' previews show it: a date-time day first, 15/03/2024, followed
// by its time of day (15/03/2024 10:30:00) when it is not midnight; every other cell in the
// model's text form (cell_text) with the given decimal form.
std::string preview_cell_text(const Table& table, std::size_t row, std::size_t col, bool decimal);

// Number of code points of UTF-8 text.
std::size_t utf8_length(std::string_view s);

}  // namespace orva::reading
