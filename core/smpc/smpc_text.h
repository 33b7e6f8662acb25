#pragma once
// The text rules of the SmPC reader: the medicine's name, where section 4.8 starts and ends, the
// cleaning of its text, the assembly and cleaning of the reaction table and its text rendering.
// Every pattern goes through PCRE2 (smpc_regex.h). Texts are UTF-8; lengths count code points.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/smpc/ruled_tables.h"

namespace orva::smpc {

// The name after "1. DENOMINAZIONE DEL MEDICINALE" (any letter case): pages 2 then 1
// (`page_texts[0]` is page 1; a missing page is skipped); for each heading line, the first of the
// next five lines longer than 2 characters once trimmed, trimmed. nullopt when none is found.
std::optional<std::string> find_medicine_name(const std::vector<std::string>& page_texts);

// Where section 4.8 lies, fed one page at a time.
class SectionLocator {
public:
    // Adds page `number` (from 1, in order) with its text; returns false once the end page is
    // found and no further page needs reading.
    bool add_page(int number, const std::string& text);

    int start_page() const { return m_start; }
    // The end page after the "end before start gives start + 1" rule.
    int end_page() const { return m_end < m_start ? m_start + 1 : m_end; }
    // Every page's text followed by "\n", for the pages added.
    const std::string& full_text() const { return m_full; }
    // From the first start mark (line form, else title form) to the end of the full text, cut
    // before the first line-form end mark inside it; the whole full text without a start mark.
    std::string section_text() const;

private:
    int m_start = 1;
    int m_end = 1;
    std::string m_full;
};

// The cleaned section text: page counters, lines that are only "n / m" (page numbers), isolated
// consonants (not one before an apostrophe: "l'incidenza") and runs of . - * • removed, lines
// trimmed, emptied and one-letter lines dropped, list markers removed, characters outside ASCII,
// the Italian accented vowels and ’ ≤ ≥ ± × µ ° turned into spaces, runs of spaces collapsed, the
// whole trimmed.
std::string clean_smpc_text(std::string_view text);

// One table cell cleaned for the reaction table (an absent cell gives "").
std::string deep_clean(const TableCell& cell);

// A data row is kept when its cells, joined without separators and trimmed, have at least three
// characters and are not all digits.
bool is_valid_row(const std::vector<std::string>& row);

// Whether `s` is made of digits: not empty, and every character a decimal digit or another digit
// (superscripts, circled digits...).
bool is_digit_text(std::string_view s);

struct ReactionTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;  // each as wide as columns
};

// The keywords that make a table a reaction table.
inline constexpr std::string_view kReactionKeywords[] = {"frequenza", "reazione", "avvers", "comune",
                                                         "patologie"};

// Stacks the tables (in page order, then in the order found on the page) that have at least two
// rows and a keyword in a present cell, chooses the header, names the columns, cleans every cell
// and keeps the valid rows. nullopt when no data row survives.
std::optional<ReactionTable> assemble_reaction_table(const std::vector<RuledTable>& tables);

// The table as a grid in the style of a database console (psql): borders of "+" and "-", the
// names and cells between "|", numbers right-aligned, everything else left-aligned.
std::string render_table_grid(const ReactionTable& table);

// What the text box shows after the section text: two line breaks, the banner between two lines
// of 60 "═", an empty line and the grid.
std::string render_table_text(const ReactionTable& table);

// Code points of a UTF-8 text (invalid bytes count one each).
std::size_t text_length(std::string_view s);

}  // namespace orva::smpc
