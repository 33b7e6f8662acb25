#pragma once
// Reading dates from cells. Cells that hold dates (the reader turned every
// number with a date format into one) are used as they are; texts are read
// with the rules below; every other value (a plain number, a truth value, a
// time of day) is not a date.
//
// Texts, with blanks around them ignored and an optional time part
// ("10:30", "10:30:15", "10:30:15.250", "10:30 PM", after a blank or "T"):
// - year first: 2024-03-05, 2024/03/05, 2024.03.05, 2024-03 (the 1st);
// - day and month as numbers: 05/03/2024, 5.3.2024, 05-03-24, 03/2024 (the
//   1st); the order's reading first, the other reading when the preferred
//   one is not a real date (13/03/2024 read month first is 13 March);
// - month names in English or Italian, full or abbreviated, any letter case:
//   "15 March 2024", "15 marzo 2024", "15-mar-2024", "March 15, 2024",
//   "mar 2024" (the 1st).
// Two-digit years are 2000-2068 for 00-68 and 1969-1999 for 69-99. Years
// outside 1-9999 and impossible dates or times are not dates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/reading/table.h"

namespace orva::reading {

// Which reading of an ambiguous numeric day/month text comes first. The
// suite reads text dates day first everywhere.
enum class DateOrder { DayFirst, MonthFirst };

// The date-time a text stands for, or nullopt when it is not a date.
std::optional<Millis> parse_date_text(std::string_view text, DateOrder order = DateOrder::DayFirst);

// The date-time of a detached value (see the rules above).
std::optional<Millis> read_date_value(const Value& v, DateOrder order = DateOrder::DayFirst);

// The date-time of one cell.
std::optional<Millis> read_date_cell(const Table& table, std::size_t row, std::size_t col,
                                     DateOrder order = DateOrder::DayFirst);

// Reads the cells of one column, parsing each distinct text once (a column of
// dates stored as text repeats the same few thousand days). The table must
// outlive the reader and stay unchanged while it is used.
class DateColumnReader {
public:
    DateColumnReader(const Table& table, std::size_t col, DateOrder order = DateOrder::DayFirst);
    std::optional<Millis> operator()(std::size_t row);

private:
    const Table& m_table;
    std::size_t m_col;
    DateOrder m_order;
    std::unordered_map<std::uint32_t, std::optional<Millis>> m_text_cache;
};

}  // namespace orva::reading
