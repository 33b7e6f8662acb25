#include "core/pharmacovigilance/pv_text.h"

#include <cmath>
#include <cstdio>

#include "core/common/decimal_text.h"
#include "core/common/utf8.h"
#include "core/reading/normalize.h"

namespace orva::pv {

std::string lower(std::string_view s) {
    // U+0130 (capital I with dot above) is the one letter whose full lower
    // case is two code points; the simple mapping would lose the dot.
    constexpr std::string_view kDottedI = "\xC4\xB0";
    if (s.find(kDottedI) == std::string_view::npos) return reading::to_lower_utf8(s);
    return reading::to_lower_utf8(replace_all(s, kDottedI, "i\xCC\x87"));
}

std::string_view trim(std::string_view s) {
    return reading::trim_blanks(s);
}

std::string search_term(std::string_view field) {
    return lower(trim(field));
}

std::optional<double> reads_as_number(std::string_view s) {
    // Beyond the range of a double, either way, is not a number here.
    const auto scanned = common::scan_decimal(trim(s));
    if (!scanned || scanned->range != common::DecimalRange::Within) return std::nullopt;
    return scanned->value;
}

std::string whole_number_text(double v) {
    const double t = std::trunc(v);
    if (t == 0) return "0";  // also -0.4, whose truncation is -0
    // The largest double has 309 digits before the point, so sign and terminator fit as well.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", t);
    return buf;
}

std::vector<std::string> non_empty_lines(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        const std::string_view line = trim(s.substr(start, end - start));
        if (!line.empty()) out.emplace_back(line);
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r' && s[i] != '\n') continue;
        take(i);
        // "\r\n" is one break: in "a\r\nb" the line "a" ends at index 1, the "\n" is skipped and
        // the next line starts at 3.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // The last line has no break after it; when the text ends in one, this piece is empty and
    // dropped.
    take(s.size());
    return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    // An empty `from` would be found at every position without moving `at` on, and the loop would
    // not end.
    if (from.empty()) return std::string(s);
    std::size_t at = 0;
    for (;;) {
        const std::size_t hit = s.find(from, at);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(at, hit - at));
        out.append(to);
        // The search goes on behind the replaced part of the input, so inserted text is not
        // scanned again: "aaa" with "aa" to "b" gives "ba".
        at = hit + from.size();
    }
    out.append(s.substr(at));
    return out;
}

}  // namespace orva::pv
