#pragma once
// Small, pure rules of the .xlsx format used by the reader: which number
// formats show dates or times, how a date serial becomes a date-time, the
// `_xHHHH_` escapes of texts, ISO dates of "d" cells and A1 references.
// Kept apart from the streaming code so each rule can be tested on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/reading/table.h"

namespace orva::reading::xlsx {

// What a cell's number format makes of a number.
enum class NumberKind : std::uint8_t {
    Plain,     // a number
    Date,      // a date or date-time (d, m or y in the format, or a built-in date format)
    TimeOnly,  // a clock time without a date part (h or s, no d or y)
};

// Kind of a built-in format id (0..163). Ids 14-22, 27-36, 45-47 and 50-58
// are the date and time formats Excel's locales use; 18-21 and 45-47 are times.
NumberKind builtin_format_kind(std::uint32_t id);

// Kind of a custom format code. Only the first section (before ';') counts;
// quoted text, [bracketed] parts, escaped characters (\x) and the spacing and
// fill directives (_x, *x) are skipped. "General" and "@" are plain.
NumberKind format_code_kind(std::string_view code);

// A date serial as shown by a date format. `date1904` selects the 1904 date
// system. Returns nothing when the serial is negative, not finite or beyond
// the year 9999 (the cell then stays a number).
//
// In the 1900 system serials below 61 sit one day off because of the
// non-existent 29 February 1900, which Excel numbers 60: serials 1..59 count
// from 1899-12-31, 60 reads as 1900-02-28 like serial 59, and serials from 61
// count from 1899-12-30. A serial in [0, 1) is a time of day (as mainstream
// readers give it), whatever the format. Results are rounded to the
// millisecond.
struct SerialValue {
    CellType type = CellType::DateTime;  // DateTime or Time
    Millis millis = 0;
};
std::optional<SerialValue> serial_to_value(double serial, bool date1904);

// Decodes the `_xHHHH_` escapes Excel writes for characters XML cannot hold
// (_x000D_ is a carriage return; _x005F_ is a literal "_", so "_x005F_x000D_"
// reads "_x000D_"). UTF-16 surrogate pairs written as two escapes are joined;
// a lone surrogate becomes U+FFFD. Appends the result to `out`.
void append_unescaped(std::string_view in, std::string& out);
// Whether `s` may hold an escape (a quick test before copying).
inline bool may_hold_escape(std::string_view s) {
    return s.find("_x") != std::string_view::npos;
}

// An ISO 8601 date, date-time or time of a "d" cell ("2024-03-15",
// "2024-03-15T10:30:00.5Z", "10:30:00"). Nothing when unreadable.
std::optional<SerialValue> parse_iso_datetime(std::string_view s);

// A cell reference such as "B7" or "xfd1048576": zero-based column and row.
// Returns false when the text is not a reference. Coordinates beyond
// XFD1048576 are reported through `out_of_range` (true, and false returned).
bool parse_cell_ref(std::string_view ref, std::uint32_t& col, std::uint32_t& row, bool& out_of_range);

// The A1 name of a zero-based column (0 -> "A", 16383 -> "XFD").
std::string column_name(std::uint32_t col);

}  // namespace orva::reading::xlsx
