#pragma once
// The text of a page (or of a table cell) built from its characters: characters whose tops lie
// within 3 points of each other (chained, each within 3 of the previous top) form one line, lines
// run top to bottom; in a line the characters go left to right and split into words at white-space
// characters and wherever a character starts more than 3 points after the previous one ends; the
// words are joined by one space. No empty line, no space at either end of a line.

#include <string>
#include <vector>

#include "smpc/pdf_source.h"

namespace orva::smpc {

inline constexpr double kLineTolerance = 3.0;
inline constexpr double kWordGap = 3.0;

// The lines of `chars` (any order) as described above.
std::vector<std::string> text_lines(const std::vector<PdfChar>& chars);

// The lines joined by "\n" (no final line break); "" without characters.
std::string page_text(const std::vector<PdfChar>& chars);

// White space as the reader's text rules see it: ASCII white space, the information separators
// U+001C..U+001F and the Unicode spaces and line separators.
bool is_text_space(char32_t cp);

}  // namespace orva::smpc
