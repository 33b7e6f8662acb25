/*
 * Turns the text typed for a setting into a new value or a refusal, together with the status label
 * to show. Both update functions read the text through parse_whole_number and then refuse zero and
 * negative numbers. They store nothing, so the caller keeps the previous value when no new one is
 * returned.
 */
#include "core/shell/global_settings.h"

#include <climits>
#include <string>

#include "core/reading/normalize.h"

namespace orva::shell {

std::optional<int> parse_whole_number(std::string_view text) {
    std::string_view s = reading::trim_blanks(text);
    bool negative = false;
    // Takes one sign at most. A second sign, or a blank after the sign as in "- 5", reaches the
    // loop and is refused there.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // The empty test comes first because front() and back() need a character; it also refuses a
    // lone sign. With underscores excluded at both ends, the loop only has to look for two in a
    // row.
    if (s.empty() || s.front() == '_' || s.back() == '_') return std::nullopt;
    long long v = 0;
    char prev = 0;
    for (char c : s) {
        if (c == '_') {
            if (prev == '_') return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            // Tested after each digit, so v stays small enough for the next multiplication by ten.
            // One more than INT_MAX is let through because -2147483648 is a valid int.
            if (v > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
        } else {
            return std::nullopt;
        }
        prev = c;
    }
    if (negative) v = -v;
    // Refuses 2147483648 without a minus sign, which the looser limit in the loop had let pass.
    if (v > INT_MAX || v < INT_MIN) return std::nullopt;
    return static_cast<int>(v);
}

SettingUpdate update_global_gciclo(std::string_view entry_text) {
    const auto n = parse_whole_number(entry_text);
    // An entry that is empty or half typed, such as a lone "-", ends here. The empty value tells
    // the caller to keep the previous cycle.
    if (!n) return {std::nullopt, {"Err", ColourRole::Danger}};
    // A cycle must last at least a day; the value is refused like the
    // threshold's, with the same status text.
    if (*n <= 0) return {std::nullopt, {"Err (>0)", ColourRole::Warning}};
    // "28" gives the value 28 and the text "OK (28 gg)", the same form initial_labels starts with.
    return {*n, {"OK (" + std::to_string(*n) + " gg)", ColourRole::Success}};
}

SettingUpdate update_short_treatments(std::string_view entry_text) {
    const auto n = parse_whole_number(entry_text);
    if (!n) return {std::nullopt, {"Err", ColourRole::Danger}};
    // Parsing accepts negative numbers, so they are refused here with zero: "0" and "-3" give "Err
    // (>0)", while "4,5" has already given "Err" above.
    if (*n <= 0) return {std::nullopt, {"Err (>0)", ColourRole::Warning}};
    return {*n, {"OK (" + std::to_string(*n) + ")", ColourRole::Success}};
}

}  // namespace orva::shell
