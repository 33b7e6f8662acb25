#pragma once
// Column-wise reading of texts that hold numbers or truth values, as the
// mainstream data-analysis libraries do when they read a sheet: a column
// whose non-empty cells are all numbers or texts that read fully as numbers
// ("12345", " 2.5 ", "1e3", "1.") becomes a column of numbers; a column with
// no empty cell whose cells are all truth values or the texts True / TRUE /
// true / False / FALSE / false becomes a column of truth values. A column
// holding any other text, or any date, keeps every cell as it was, so the
// text "12" next to the text "abc" stays a text.
//
// Analysts' other tools read the same workbook this way, so the suite shows
// the same values they do (a drug id typed as text "101" in some rows and as
// a number in others is one drug, 101).

#include <optional>
#include <string_view>

#include "reading/table.h"

namespace orva {

// Converts, in place, the columns of `t` described above.
void infer_column_types(Table& t);

// The number a text reads as under that rule: optional blanks around, an
// optional sign, digits with an optional fraction ("1." and ".5" included)
// and an optional exponent, or inf / infinity in any letter case. nullopt
// for anything else.
std::optional<double> parse_numeric_text(std::string_view s);

}  // namespace orva
