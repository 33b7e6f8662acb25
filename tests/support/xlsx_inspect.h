#pragma once
// Looks inside a written .xlsx package: its parts as text, a cell's element
// in a sheet, and how a cell looks from its style in xl/styles.xml. The
// reader under test gives values back; looks (fills, fonts, borders, number
// formats) are checked here, in the XML a spreadsheet program reads.

#include <cstddef>
#include <string>

namespace orva::test {

// The part `name` ("xl/styles.xml") of the package at `path`. Fails the
// current test (ADD_FAILURE) and gives "" when the file is not a zip archive
// or has no such part.
std::string zip_part(const std::string& path, const std::string& name);

// The element of cell `ref` ("B2") in a sheet part, up to its end; "" when
// the sheet has none.
std::string cell_element(const std::string& sheet, const std::string& ref);

// The n-th (from 0) child element <tag ...> of <list> in a styles part, up
// to its end. Fails the current test and gives "" when there is none.
std::string nth_element(const std::string& xml, const std::string& list, const std::string& tag,
                        std::size_t n);

// The whole number in attribute `name` of an element's text;
// std::string::npos when the element has no such attribute.
std::size_t attr_number(const std::string& element, const std::string& name);

// How a written cell looks.
struct CellLook {
    bool exists = false;  // the sheet has an element for the cell
    bool bold = false;
    std::string fill_rgb;  // "FFFFFF00" for solid yellow; empty without a fill
    std::string font_rgb;
    bool thin_border = false;  // thin on all four sides
    std::string horizontal;    // the alignment's value ("center"); empty when general
    bool v_centre = false;
    std::string number_format;  // a format the package declares; empty for a built-in one
    bool quote_prefix = false;
};

// How cell `ref` of the first sheet of the package at `file` looks. A cell
// the sheet has no element for (an empty cell without a style is not
// written) gives `exists` false and everything else as default.
CellLook cell_look(const std::string& file, const std::string& ref);

}  // namespace orva::test
