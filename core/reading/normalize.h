#pragma once
// Column names by which the whole suite looks columns up, and the small
// Unicode text helpers the reading rules share.

#include <optional>
#include <string>
#include <string_view>

#include "core/reading/table.h"

namespace orva::reading {

// The normalised form of a header: lower-cased (accented and non-Latin
// letters too: "Età" gives "età"), every character that is not a letter, a
// digit or "_" turned into "_", runs of "_" collapsed, "_" trimmed at both
// ends. "Data di Nascita" -> "data_di_nascita", "Dose (mg)" -> "dose_mg",
// "N°" -> "n". Invalid UTF-8 bytes count as non-letters.
std::string normalize_column_name(std::string_view name);

// Renames every column of `table` in place by normalize_column_name and
// returns the same table. Two headers may normalise to the same name; look-ups
// by name then find the first of them in file order.
Table& normalize_columns(Table& table);

// Unicode-aware simple case mapping of UTF-8 text, one code point at a time
// (invalid bytes are kept as they are).
std::string to_lower_utf8(std::string_view s);
std::string to_upper_utf8(std::string_view s);

// A blank: ASCII white space, the information separators U+001C..U+001F and the Unicode space
// characters (no-break space, ideographic space, line separators, ...).
bool is_unicode_blank(char32_t cp);

// `s` without the blanks around it (is_unicode_blank).
std::string_view trim_blanks(std::string_view s);

// A whole number as an analyst types it: blanks around, an optional sign, ASCII digits only.
// `digits` has no leading zeros and is empty for zero (whatever its sign).
struct WholeNumberText {
    bool negative = false;
    std::string_view digits;
};
std::optional<WholeNumberText> parse_whole_number_text(std::string_view text);

// Whether `s` is empty or only blanks.
inline bool is_blank(std::string_view s) {
    return trim_blanks(s).empty();
}

}  // namespace orva::reading
