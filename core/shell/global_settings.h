#pragma once
// The dashboard's two numeric settings, the cycle length (GLOBAL_GCICLO) and
// the short-treatment threshold (GLOBAL_SHORT_TREAT_THRESHOLD), as typed into
// their entries. Each key release re-reads the whole entry text; these
// functions say what the setting and its status label become. The caller
// stores an accepted value and then reruns the matching computation
// (recalculate_dates / recalculate_short_treatments) on DF_GLOBAL.

#include <optional>
#include <string_view>

#include "core/shell/dashboard_state.h"

namespace orva::shell {

// The entry text as a whole number: optional blanks, an optional sign, decimal
// digits (single underscores allowed between digits), optional blanks.
// nullopt for anything else (empty text, decimals, letters) and for numbers
// outside the int range, which no setting can hold.
std::optional<int> parse_whole_number(std::string_view text);

// What one key release in a setting entry does.
struct SettingUpdate {
    std::optional<int> value;  // the new setting; nullopt: the previous value stays
    LabelText status;          // the status label's new text and colour
};

// Cycle entry: > 0 gives the value and "OK ({days} gg)" (success); zero or
// negative keeps the previous cycle and shows "Err (>0)" (warning), as the
// threshold entry does; not a whole number shows "Err" (danger).
SettingUpdate update_global_gciclo(std::string_view entry_text);

// Threshold entry: > 0 gives the value and "OK ({threshold})" (success); zero
// or negative "Err (>0)" (warning); not a whole number "Err" (danger).
SettingUpdate update_short_treatments(std::string_view entry_text);

}  // namespace orva::shell
