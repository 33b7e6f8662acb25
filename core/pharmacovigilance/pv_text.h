#pragma once
// Text rules the two pharmacovigilance tools share: how a search term and a
// cell text are compared, what "reads as a number" means in a count column,
// how a multi-line cell is split.
//
// Characters are Unicode code points; lower-casing is Unicode lower case;
// trimming removes Unicode white space at both ends.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/utf8.h"

namespace orva::pv {

// Unicode lower case of UTF-8 text (invalid bytes are kept). "İ" becomes
// "i" with a combining dot above, as the full Unicode mapping has it.
std::string lower(std::string_view s);

// `s` without the white space around it.
std::string_view trim(std::string_view s);

// The trimmed, lower-cased form of a field: how every search term is compared.
std::string search_term(std::string_view field);

// Whether `term` is long enough to filter: at least 4 code points.
inline constexpr std::size_t kMinTermLength = 4;
inline bool term_is_valid(std::string_view term) {
    return common::utf8_code_points(term) >= kMinTermLength;
}

// The value of a text that reads as a number: optional blanks, an optional
// sign, digits with an optional decimal point (or a point and digits), an
// optional exponent, optional blanks ("12", " 7 ", "12.7", "-3", "1e3").
// "inf", "nan", "12,5", "" and values beyond the range of a double do not.
std::optional<double> reads_as_number(std::string_view s);

// The whole-number text of `v` with its fraction dropped towards zero
// ("12" for 12.9, "-3" for -3.5, "0" for -0.4).
std::string whole_number_text(double v);

// The lines of a cell's text, split at "\r\n", "\r" or "\n", each trimmed,
// empty lines dropped.
std::vector<std::string> non_empty_lines(std::string_view s);

// `s` with every occurrence of `from` replaced by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

}  // namespace orva::pv
