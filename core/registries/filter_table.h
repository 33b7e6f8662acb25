#pragma once
// The filterable table both registry browsers are built on: the combined table of a tool's lists,
// the global search, the list of value filters with their chips, the origin selector and the
// stable sort by header click, and what the screen shows of them (the displayed rows, the header
// texts, the widths, the link cells, the context menu of a cell, the counts of the status label).
//
// The window and the command line drive the same object: they set the search entry's text and
// the origin drop-down's entry as the user changes them and call the operations below; every
// operation that the user's action would follow with a filter pass runs it here. Nothing here
// shows a dialog or keeps a timer.
//
// A filter pass (apply_all_filters) starts from every row of the combined table in combined order
// and keeps the rows that pass, all together:
//   - the search: the term (search entry, lower-cased and trimmed) has at least 3 code points and
//     some cell's lower-case text holds a match of it (SearchPattern); a term that runs into the
//     pattern limits on any text of the table matches nothing;
//   - each filter, in list order: "exact" when the lower-case cell text equals the lower-case
//     value, "text" when it contains it (plain text, no pattern characters); the cell of the
//     filter's column when the table has a column of exactly that name, otherwise any cell;
//   - the origin: unless the entry is "Tutti", the "Origine" text equals the entry.
// It then rebuilds the chips and sorts the kept rows (perform_sort).
//
// Sort keys, by the sort column's lower-case name: a date column (the tool's date words) -> the
// text read as a date, day first; "contatore" -> the text read whole as a decimal number; else the
// lower-case text, by code point. Cells without a key ("", an unreadable date, "n.d." in a
// counter) come last in both directions in their previous order; equal keys keep their previous
// order in both directions.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/registries/text_grid.h"

namespace orva::registries {

enum class FilterType { Exact, Text };

// "exact" / "text".
const char* filter_type_name(FilterType type);
std::optional<FilterType> filter_type_from_name(std::string_view name);

struct Filter {
    FilterType type = FilterType::Exact;
    std::string value;
    std::string column;  // empty: any column
    bool operator==(const Filter&) const = default;
};

// "'{value}'" for exact, "contiene '{value}'" for text, then " in '{column}'" when a column is named.
std::string chip_label(const Filter& filter);

// The chip as the chip row shows it: chip_label with a value longer than kChipValuePoints code
// points cut to its first kChipValuePoints - 1 and "…", so seven long chips still fit a screen
// in a few rows (the full label goes in the chip's tooltip).
inline constexpr std::size_t kChipValuePoints = 60;
std::string short_chip_label(const Filter& filter);

// The origin drop-down's entry that selects every row.
inline constexpr const char* kAllOrigins = "Tutti";
// The column the tools add with each row's origin.
inline constexpr const char* kOriginColumn = "Origine";
// Search terms shorter than this (in code points) filter nothing.
inline constexpr std::size_t kMinSearchLength = 3;
inline constexpr int kDefaultColumnWidth = 120;

// What differs between the tools.
struct TableRules {
    // A column is a date column when its lower-case name contains one of these.
    std::vector<std::string> date_words;
    // Whether the column of this lower-case name holds links.
    std::function<bool(std::string_view lower_name)> is_link_column;
    // Pixel widths by lower-case column name; kDefaultColumnWidth otherwise.
    std::vector<std::pair<std::string, int>> widths;
    // The chip row's text when the list is empty.
    std::string chip_placeholder;
    // The prompt of the "Modifica Filtro" dialog.
    std::string edit_prompt;
    // The sort column of a reset, given the combined table (null when there is none).
    std::function<std::string(const TextGrid* combined)> reset_sort_column;
};

// Whether a link cell's text may be handed to the web browser: an http or https address (scheme
// written in lower case, as "http://" or "https://"), with a host and without control characters
// or blanks before its path. Anything else in a link column is only shown.
bool is_openable_link(std::string_view text);

// The text, read whole (blanks around it aside) as a decimal number: "7", "-2.5", "1e3"; no
// infinities, no NaN, no thousands separators.
std::optional<double> read_decimal_number(std::string_view text);

class FilterableTable {
public:
    explicit FilterableTable(TableRules rules);

    const TableRules& rules() const { return m_rules; }

    // --- the combined table
    bool has_combined() const { return m_combined.has_value(); }
    // Requires has_combined().
    const TextGrid& combined() const { return *m_combined; }
    // Takes a new combined table; the displayed rows become all of its rows in combined order. No
    // filter pass runs: the search, the filters and the origin act again at the next pass.
    void set_combined(TextGrid grid);

    // --- what the filter pass reads: the search entry's text and the origin drop-down's entry
    void set_search_text(std::string text) { m_search_text = std::move(text); }
    const std::string& search_text() const { return m_search_text; }
    void set_origin(std::string entry) { m_origin = std::move(entry); }
    const std::string& origin() const { return m_origin; }

    // --- the filter list
    const std::vector<Filter>& filters() const { return m_filters; }
    // Appends the filter and runs a pass, unless an equal filter (type, value, column) is listed.
    // Returns whether it was added.
    bool add_filter(Filter filter);
    // Removes the filter at `index` (nothing when outside the list), then runs a pass.
    void remove_filter(std::size_t index);
    // The answer of the edit dialog for the filter at `index`: nullopt (cancelled) or an index
    // outside the list changes nothing; the answer is trimmed; empty removes the filter
    // (remove_filter), otherwise it becomes the value (type and column stay) and a pass runs.
    void edit_filter(std::size_t index, std::optional<std::string> answer);
    // "Resetta Tutto": empty search, origin "Tutti", no filters, the tool's reset sort column
    // descending, then one pass.
    void clear_filters();

    // --- the filter pass and the sort
    // Nothing before the combined table exists.
    void apply_all_filters();
    // Ignored while no rows are displayed. The sort column (letter case ignored) flips the
    // direction; another column becomes the sort column, ascending. Then perform_sort.
    void on_header_click(std::string_view column);
    // Sorts the displayed rows in their current order by the sort column: the displayed column of
    // exactly that name, else the first whose name matches with letter case ignored (which then
    // becomes the sort column's name); none, no sort column or no rows: nothing is sorted.
    void perform_sort();
    void set_sort(std::optional<std::string> column, bool ascending);
    const std::optional<std::string>& sort_column() const { return m_sort_column; }
    bool sort_ascending() const { return m_sort_ascending; }

    // --- what the screen shows
    // Whether the table exists (from the first set_combined on).
    bool has_displayed() const { return m_combined.has_value(); }
    // Indices into the combined table, in display order.
    const std::vector<std::uint32_t>& displayed_rows() const { return m_displayed; }
    std::size_t displayed_count() const { return m_displayed.size(); }
    // Text of a displayed cell (row counts the displayed rows from 0).
    std::string_view cell(std::size_t row, std::size_t col) const {
        return m_combined->text(m_displayed[row], col);
    }
    std::size_t column_count() const { return m_combined ? m_combined->column_count() : 0; }
    // Header text: the name, or for the sort column the name upper-cased followed by "▲"/"▼".
    std::string header_text(std::size_t col) const;
    int column_width(std::size_t col) const;
    bool is_link_column(std::size_t col) const;
    // The address a left-button release over that displayed cell opens: a link column's text
    // beginning with "http", when is_openable_link; otherwise nothing.
    std::optional<std::string> link_target(std::size_t row, std::size_t col) const;

    struct CellMenu {
        std::string exact_entry;  // "Filtra la colonna '{column}' per valor esatto: '{value}'"
        std::string text_entry;   // "Filtra la colonna '{column}' per testo: '{value}'"
        Filter exact;
        Filter text;
    };
    // The context menu of a displayed cell; nothing for a cell outside the table or an empty one.
    std::optional<CellMenu> cell_menu(std::size_t row, std::size_t col) const;

    // Distinct non-blank texts of the first column named "farmaco" (letter case ignored) among
    // the displayed rows; 0 without such a column.
    std::size_t distinct_drugs() const;
    // Distinct non-empty texts of the "Origine" column among the displayed rows; 0 without it.
    std::size_t distinct_origins() const;

    // The chip row as the last filter pass left it: the labels, or the placeholder when the list
    // was empty. Before any pass: no labels and no placeholder.
    const std::vector<std::string>& chips() const { return m_chips; }
    // The same chips shortened (short_chip_label), in the same order.
    const std::vector<std::string>& short_chips() const { return m_short_chips; }
    const std::optional<std::string>& chip_placeholder() const { return m_chip_placeholder; }

private:
    // The sort key of every combined row by one column (NaN: no key).
    const std::vector<double>& sort_keys(std::size_t col);
    std::optional<std::size_t> resolve_sort_column();
    std::size_t distinct_in_column(std::optional<std::size_t> col, bool skip_blank) const;

    TableRules m_rules;
    std::optional<TextGrid> m_combined;
    std::vector<std::uint32_t> m_displayed;
    std::string m_search_text;
    std::string m_origin = kAllOrigins;
    std::vector<Filter> m_filters;
    std::optional<std::string> m_sort_column;
    bool m_sort_ascending = true;
    std::vector<std::string> m_chips;
    std::vector<std::string> m_short_chips;
    std::optional<std::string> m_chip_placeholder;
    // Sort keys of the combined table's columns, computed at the first sort by each.
    std::vector<std::optional<std::vector<double>>> m_key_cache;
};

}  // namespace orva::registries
