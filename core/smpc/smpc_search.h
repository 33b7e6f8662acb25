#pragma once
// The three searches of the SmPC reader over what its text box shows (the cleaned section text
// followed by the table's text rendering) and over the reaction table.
//
// Each filter holds its hit list (the code-point offsets where its hits begin, in text order), the
// hit in focus (-1 for none) and its counter label. apply() and navigate() are the window's
// "key released in entry i" and ">" handlers; the window draws the highlights from the hit lists.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/smpc/smpc_regex.h"
#include "core/smpc/smpc_text.h"

namespace orva::smpc {

inline constexpr int kFilterCount = 3;

// A position in the text box: line from 1, column from 0, in code points.
struct TextPosition {
    int line = 1;
    int column = 0;
};

struct FilterState {
    std::vector<std::size_t> hits;        // code-point offsets of the hits' starts
    std::vector<TextPosition> positions;  // the same as line and column
    int focus = -1;                       // index into hits, -1 for none
    std::string counter = "0/0";          // the counter label
    std::size_t hit_length = 0;           // code points a hit covers (the query's length)
};

// The entry text as the searches take it: lower-cased, then trimmed.
std::string filter_query(std::string_view entry);

// Whether `row` has a cell whose lower-cased text contains a match of `query` taken as a regular
// expression (a query that is not a valid one is matched as literal text).
class RowMatcher {
public:
    explicit RowMatcher(std::string_view query);
    bool matches(const std::vector<std::string>& row) const;

private:
    std::optional<Regex> m_regex;
    std::string m_literal;
};

class SmpcSearch {
public:
    // Replaces what is searched: the text box content and the table (nullptr: none). Every hit list
    // is emptied, every focus set to -1 and every counter back to "0/0", as before any search.
    void set_content(std::string section_text, std::string box_text, const ReactionTable* table);

    // apply_filters: recomputes filter `index`, or all three when nullopt, from the entry texts.
    // Does nothing while the section text is empty.
    void apply(std::optional<int> index, const std::array<std::string, kFilterCount>& entries);
    // navigate_match: moves filter `index`'s focus by `direction` (wrapping) and updates its
    // counter; returns false (and changes nothing) when the filter has no hits.
    bool navigate(int index, int direction, const std::array<std::string, kFilterCount>& entries);

    // The rows the table view shows, as indices into the table's rows (all of them without an
    // active query; none without a table).
    std::vector<std::size_t> view_rows(const std::array<std::string, kFilterCount>& entries) const;

    const FilterState& filter(int index) const { return m_filters.at(static_cast<std::size_t>(index)); }
    // Rows of the whole table in which `query` matches (0 without a table).
    std::size_t row_count(std::string_view query) const;
    // The line and column of a code-point offset of the text box.
    TextPosition position_of(std::size_t offset) const;

private:
    std::string m_section;
    std::u32string m_lowered;  // the text box content, lower-cased, as code points
    std::vector<std::size_t> m_line_starts;
    const ReactionTable* m_table = nullptr;
    std::array<FilterState, kFilterCount> m_filters;
};

}  // namespace orva::smpc
