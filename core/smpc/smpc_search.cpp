/*
 * Looks up the typed filters in two places: as plain text in the displayed text and as patterns in
 * the rows of the reaction table. Content must be set first; applying the filters then stores
 * their hits, positions and counters, and navigating moves the focus among those stored hits.
 * Entries and searched text are both lowercased, which makes the comparison ignore case.
 */
#include "core/smpc/smpc_search.h"

#include <algorithm>

#include "core/common/utf8.h"
#include "core/reading/normalize.h"
#include "core/smpc/smpc_regex.h"

namespace orva::smpc {

std::string filter_query(std::string_view entry) {
    return std::string(reading::trim_blanks(reading::to_lower_utf8(entry)));
}

// An entry that is not a valid pattern, such as "(", is looked for as plain text instead.
RowMatcher::RowMatcher(std::string_view query) : m_regex(Regex::try_compile(query)) {
    if (!m_regex) m_literal = std::string(query);
}

bool RowMatcher::matches(const std::vector<std::string>& row) const {
    for (const std::string& cell : row) {
        const std::string lower = reading::to_lower_utf8(cell);
        if (!m_regex) {
            if (lower.find(m_literal) != std::string::npos) return true;
            continue;
        }
        try {
            if (m_regex->found_in(lower)) return true;
        } catch (const RegexLimitError&) {
            // A pattern that runs away on this cell does not match it.
        }
    }
    return false;
}

void SmpcSearch::set_content(std::string section_text, std::string box_text, const ReactionTable* table) {
    m_section = std::move(section_text);
    m_lowered = common::decode_utf8_lossy(reading::to_lower_utf8(box_text));
    // The first line starts at 0 even in an empty text, and position_of relies on that entry.
    // "ab\ncd" gives the starts 0 and 3.
    m_line_starts.assign(1, 0);
    for (std::size_t i = 0; i < m_lowered.size(); ++i)
        if (m_lowered[i] == U'\n') m_line_starts.push_back(i + 1);
    // Only the pointer is kept, so the table must outlive its use here. The filters are reset
    // because their hits are offsets into the previous text.
    m_table = table;
    m_filters = {};
}

TextPosition SmpcSearch::position_of(std::size_t offset) const {
    const auto it = std::upper_bound(m_line_starts.begin(), m_line_starts.end(), offset);
    const std::size_t line = static_cast<std::size_t>(it - m_line_starts.begin());  // from 1
    return TextPosition{static_cast<int>(line), static_cast<int>(offset - m_line_starts[line - 1])};
}

std::size_t SmpcSearch::row_count(std::string_view query) const {
    if (!m_table) return 0;
    const RowMatcher matcher(query);
    return static_cast<std::size_t>(std::count_if(m_table->rows.begin(), m_table->rows.end(),
                                                  [&](const auto& row) { return matcher.matches(row); }));
}

void SmpcSearch::apply(std::optional<int> index, const std::array<std::string, kFilterCount>& entries) {
    if (m_section.empty()) return;
    for (int i = 0; i < kFilterCount; ++i) {
        if (index && *index != i) continue;
        FilterState& f = m_filters[static_cast<std::size_t>(i)];
        const std::string query = filter_query(entries[static_cast<std::size_t>(i)]);
        const std::u32string q = common::decode_utf8_lossy(query);
        f.hits.clear();
        f.positions.clear();
        f.focus = -1;
        f.hit_length = q.size();
        // The length is in code points, not bytes, so a lone è counts as one and is not searched.
        if (q.size() < 2) {
            f.counter = "[0/0]";
            continue;
        }
        // Resuming after the whole hit keeps hits from overlapping: "aa" in "aaaa" is found at 0
        // and 2.
        for (std::size_t at = m_lowered.find(q); at != std::u32string::npos;
             at = m_lowered.find(q, at + q.size())) {
            f.hits.push_back(at);
            f.positions.push_back(position_of(at));
        }
        f.counter = "[" + std::to_string(f.hits.size()) + "T|" + std::to_string(row_count(query)) + "R]";
    }
}

bool SmpcSearch::navigate(int index, int direction, const std::array<std::string, kFilterCount>& entries) {
    FilterState& f = m_filters.at(static_cast<std::size_t>(index));
    if (f.hits.empty()) return false;
    const int n = static_cast<int>(f.hits.size());
    // The % operator keeps the sign of its left side, so n is added before the second one. With 3
    // hits, a step of -1 from 0 gives 2 and +1 from 2 gives 0; the -1 left by apply becomes 0 on
    // the first step forward.
    f.focus = ((f.focus + direction) % n + n) % n;
    f.hit_length =
        common::decode_utf8_lossy(reading::trim_blanks(entries[static_cast<std::size_t>(index)])).size();
    const std::string query = filter_query(entries[static_cast<std::size_t>(index)]);
    f.counter = "[" + std::to_string(f.focus + 1) + "/" + std::to_string(n) + "T|" +
                std::to_string(row_count(query)) + "R]";
    return true;
}

std::vector<std::size_t> SmpcSearch::view_rows(const std::array<std::string, kFilterCount>& entries) const {
    std::vector<std::size_t> out;
    if (!m_table) return out;
    std::vector<RowMatcher> active;
    for (const std::string& e : entries) {
        const std::string q = filter_query(e);
        if (!q.empty()) active.emplace_back(q);
    }
    for (std::size_t r = 0; r < m_table->rows.size(); ++r) {
        const auto& row = m_table->rows[r];
        // Filters are joined by "or": one match is enough to show a row, and with no filter filled
        // in every row is shown.
        if (active.empty() ||
            std::any_of(active.begin(), active.end(), [&](const RowMatcher& m) { return m.matches(row); }))
            out.push_back(r);
    }
    return out;
}

}  // namespace orva::smpc
