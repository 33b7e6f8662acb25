#pragma once
// The text of a page (or of a table cell) built from its characters, each read in its own direction
// (upright text first, then text running up, down and upside down), so rotated text reads as it is
// meant to. In one direction, characters whose tops lie within 3 points of each other (chained, each
// within 3 of the previous top) form one line, lines run top to bottom; in a line the characters go
// left to right and split into words at white-space characters that stand apart from the letters
// beside them, and wherever a character starts more than 3 points (beyond the line's own letter
// spacing) after the previous one ends; the words are joined by one space. No empty line, no space at
// either end of a line.
//
// A space glyph drawn over a letter (some producers lay a run of spaces over the text) is no word
// break, and neither is the even spacing of a letter-spaced word ("0 3 / 2 5" reads "03/25").

#include <string>
#include <vector>

#include "core/smpc/pdf_source.h"

namespace orva::smpc {

inline constexpr double kLineTolerance = 3.0;
inline constexpr double kWordGap = 3.0;

// The four reading directions of text on a page.
enum class TextDirection { Upright, Up, Down, UpsideDown };

// The direction nearest to a character's baseline.
TextDirection text_direction(const PdfChar& c);

// A box given in page space, in the reading frame of `d`: x grows along the text, y down its lines.
struct ReadingBox {
    double x0, top, x1, bottom;
};
ReadingBox to_reading_frame(TextDirection d, double x0, double top, double x1, double bottom);

// The lines of `chars` (any order) as described above.
std::vector<std::string> text_lines(const std::vector<PdfChar>& chars);

// The lines joined by "\n" (no final line break); "" without characters.
std::string page_text(const std::vector<PdfChar>& chars);

// White space as the reader's text rules see it: the blanks of every other text rule
// (is_unicode_blank).
bool is_text_space(char32_t cp);

}  // namespace orva::smpc
