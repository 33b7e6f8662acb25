/*
 * Filters, searches and sorts the rows of one text grid, and words the labels and links a view
 * shows for it. The grid is never reordered: m_displayed lists the visible row numbers, and a row
 * passed to the cell methods is a position in that list. Every change of filter rebuilds the list
 * from grid order in apply_all_filters(), which then calls perform_sort(); a header click only
 * re-sorts the list as it stands. Tests and sort keys are worked out per distinct text id of the
 * grid's pool, not per cell. Keys are cached by column until set_combined() brings another grid.
 */
#include "core/registries/filter_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/common/decimal_text.h"
#include "core/common/utf8.h"
#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"
#include "core/registries/search_pattern.h"

namespace orva::registries {
namespace {

// Marks a cell with no sort key. NaN compares false with everything, itself included, so
// perform_sort() has to take these rows out before sorting.
constexpr double kNoKey = std::numeric_limits<double>::quiet_NaN();

// Per-text outcome of one test, filled the first time a text is met.
enum class Outcome : std::uint8_t { Unknown, Pass, Fail };

// Rows of `grid` whose cell in `cols` passes `test`, OR-ed into `row_pass` (one byte per row).
// `test` sees each distinct text id once.
template <typename Test>
void mark_rows(const TextGrid& grid, const std::vector<std::size_t>& cols,
               std::vector<std::uint8_t>& row_pass, Test&& test) {
    // Indexed by text id and shared by all the columns given, so a text that occurs in two columns
    // is still tested once.
    std::vector<Outcome> outcome(grid.pool().size(), Outcome::Unknown);
    for (const std::size_t c : cols) {
        const auto& ids = grid.column_ids(c);
        for (std::size_t r = 0; r < ids.size(); ++r) {
            // One passing column is enough, so a row that passed in an earlier column needs no
            // further test.
            if (row_pass[r]) continue;
            Outcome& o = outcome[ids[r]];
            if (o == Outcome::Unknown) o = test(grid.pool().lower(ids[r])) ? Outcome::Pass : Outcome::Fail;
            if (o == Outcome::Pass) row_pass[r] = 1;
        }
    }
}

std::vector<std::size_t> all_columns(const TextGrid& grid) {
    std::vector<std::size_t> cols(grid.column_count());
    std::iota(cols.begin(), cols.end(), std::size_t{0});
    return cols;
}

// How the texts of a column become sort keys. All three kinds end up as doubles, so perform_sort()
// needs only one comparison.
enum class KeyKind { Date, Number, Text };

// Sorts ids by their lower-case texts, byte by byte (UTF-8 byte order is code point order): a
// three-way radix quicksort, which reads a prefix that many texts share (the host of a column of
// links) once per partition instead of once per comparison. No recursion: ranges wait on a stack.
void sort_by_lower_text(std::vector<std::uint32_t>& ids, const TextPool& pool) {
    // A text with its id. The pointer looks into the pool's lower-case texts, so the pool must not
    // change during the sort.
    struct Item {
        const char* text;
        std::size_t size;
        std::uint32_t id;
        // The end of the text reads as -1, below every real byte, so "ab" sorts before "abc". The
        // cast keeps bytes from 0x80 up positive, where a signed char would put them before ASCII.
        int byte(std::size_t depth) const {
            return depth < size ? static_cast<unsigned char>(text[depth]) : -1;
        }
        std::string_view from(std::size_t depth) const {
            return depth < size ? std::string_view(text + depth, size - depth) : std::string_view();
        }
    };
    // A stretch of items still to be sorted. All its texts agree on the bytes before `depth`, so
    // only the bytes from there on are compared.
    struct Range {
        std::size_t begin, end, depth;
    };
    std::vector<Item> items;
    items.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        const std::string_view t = pool.lower(id);
        items.push_back({t.data(), t.size(), id});
    }
    std::vector<Range> todo{{0, items.size(), 0}};
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        Item* a = items.data() + r.begin;
        const std::size_t n = r.end - r.begin;
        if (n < 2) continue;
        // Insertion sort for short ranges, where partitioning would cost more than it saves. It
        // finishes the range, so nothing is pushed back.
        if (n < 12) {
            for (std::size_t i = 1; i < n; ++i)
                for (std::size_t j = i; j > 0 && a[j].from(r.depth) < a[j - 1].from(r.depth); --j)
                    std::swap(a[j], a[j - 1]);
            continue;
        }
        // Bytes every text of the range shares are skipped in one pass, not one partition each.
        std::size_t depth = r.depth;
        {
            const std::string_view first = a[0].from(depth);
            std::size_t common = first.size();
            // `common` can only shrink, down to the prefix shared by all. For "abcx", "abcy",
            // "abd" it goes 4, 3, 2, and partitioning starts at the third byte.
            for (std::size_t k = 1; k < n && common > 0; ++k) {
                const std::string_view t = a[k].from(depth);
                std::size_t m = 0;
                const std::size_t limit = std::min(common, t.size());
                while (m < limit && t[m] == first[m]) ++m;
                common = m;
            }
            depth += common;
        }
        // Median of three bytes as the pivot.
        int p0 = a[0].byte(depth), p1 = a[n / 2].byte(depth), p2 = a[n - 1].byte(depth);
        // Three swaps put the samples in order and leave the median in p1: 9, 5, 7 becomes 5, 7,
        // 9, pivot 7. The pivot is a byte that really occurs, so the equal part is never empty and
        // the outer parts are always smaller than the range.
        if (p0 > p1) std::swap(p0, p1);
        if (p1 > p2) std::swap(p1, p2);
        if (p0 > p1) std::swap(p0, p1);
        const int pivot = p1;
        std::size_t lt = 0, i = 0, gt = n;
        // Throughout the loop [0, lt) is below the pivot, [lt, i) equals it, [i, gt) is unread and
        // [gt, n) is above it. After a swap with the top end `i` stays put, because the item
        // brought in has not been looked at yet.
        while (i < gt) {
            const int c = a[i].byte(depth);
            if (c < pivot)
                std::swap(a[lt++], a[i++]);
            else if (c > pivot)
                std::swap(a[i], a[--gt]);
            else
                ++i;
        }
        todo.push_back({r.begin, r.begin + lt, depth});
        todo.push_back({r.begin + gt, r.end, depth});
        // With a pivot of -1 the equal texts have all ended here, so they are identical and need
        // no more work; going on would push the same range for ever.
        if (pivot >= 0) todo.push_back({r.begin + lt, r.begin + gt, depth + 1});  // equal so far: next byte
    }
    for (std::size_t i = 0; i < items.size(); ++i) ids[i] = items[i].id;
}

}  // namespace

const char* filter_type_name(FilterType type) {
    return type == FilterType::Exact ? "exact" : "text";
}

// The inverse of filter_type_name(). The match is case-sensitive, and an unknown name gives
// nullopt rather than a default type.
std::optional<FilterType> filter_type_from_name(std::string_view name) {
    if (name == "exact") return FilterType::Exact;
    if (name == "text") return FilterType::Text;
    return std::nullopt;
}

// A text filter on "abc" in column "Nome" reads: contiene 'abc' in 'Nome'. An empty column name
// means the filter covers the whole row, so the " in" part is left out.
std::string chip_label(const Filter& filter) {
    std::string out =
        filter.type == FilterType::Exact ? "'" + filter.value + "'" : "contiene '" + filter.value + "'";
    if (!filter.column.empty()) out += " in '" + filter.column + "'";
    return out;
}

// Shortens only the value, never the column name. One code point of the limit is kept for the
// ellipsis: with a limit of 5, "abcdefg" would become "abcd…".
std::string short_chip_label(const Filter& filter) {
    if (common::utf8_code_points(filter.value) <= kChipValuePoints) return chip_label(filter);
    Filter shortened = filter;
    std::size_t end = 0;
    for (std::size_t kept = 0; kept + 1 < kChipValuePoints && end < filter.value.size(); ++kept) {
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(filter.value, end, cp);
        // A byte that does not decode counts as one character, so the loop always moves on;
        // otherwise `end` is on a character boundary and the cut never splits one.
        end += len ? len : 1;
    }
    shortened.value = filter.value.substr(0, end) + "…";
    return chip_label(shortened);
}

// Accepts only lower-case http and https schemes, followed by a non-empty host. Control characters
// are refused anywhere in the text, not just in the host.
bool is_openable_link(std::string_view text) {
    std::size_t rest = 0;
    if (text.rfind("https://", 0) == 0)
        rest = 8;
    else if (text.rfind("http://", 0) == 0)
        rest = 7;
    else
        return false;
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) return false;
    }
    // The host runs from after the scheme to the first '/', '?' or '#', or to the end of the text.
    // An '@' is refused there because what precedes it is user information, not the host that
    // would be opened; one in the path or query is accepted.
    const std::size_t host_end = text.find_first_of("/?#", rest);
    const std::string_view host =
        text.substr(rest, host_end == std::string_view::npos ? text.npos : host_end - rest);
    return !host.empty() && host.find_first_of(" \\@") == std::string_view::npos;
}

// Gives nullopt both for text that is not a decimal number and for one outside the accepted range;
// sort_keys() then leaves the cell without a key.
std::optional<double> read_decimal_number(std::string_view text) {
    const auto scanned = common::scan_decimal(reading::trim_blanks(text));
    if (!scanned || scanned->range != common::DecimalRange::Within) return std::nullopt;
    return scanned->value;
}

// ------------------------------------------------------------------------------------------------

FilterableTable::FilterableTable(TableRules rules) : m_rules(std::move(rules)) {}

// Shows all rows in grid order. Filters and sort already set are kept but not applied until the
// next apply_all_filters().
void FilterableTable::set_combined(TextGrid grid) {
    m_combined = std::move(grid);
    m_displayed.resize(m_combined->row_count());
    std::iota(m_displayed.begin(), m_displayed.end(), std::uint32_t{0});
    // Cached keys are indexed by column and row of the old grid, so they must go together with it.
    m_key_cache.assign(m_combined->column_count(), std::nullopt);
}

// Returns false, with nothing recomputed, when an equal filter is already there.
bool FilterableTable::add_filter(Filter filter) {
    if (std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end()) return false;
    m_filters.push_back(std::move(filter));
    apply_all_filters();
    return true;
}

void FilterableTable::remove_filter(std::size_t index) {
    if (index < m_filters.size()) m_filters.erase(m_filters.begin() + static_cast<std::ptrdiff_t>(index));
    apply_all_filters();
}

// No answer leaves the filter as it is, while a blank one removes it. Any other answer replaces
// the value, trimmed, and keeps the type and column.
void FilterableTable::edit_filter(std::size_t index, std::optional<std::string> answer) {
    if (!answer || index >= m_filters.size()) return;
    const std::string_view value = reading::trim_blanks(*answer);
    if (value.empty()) {
        remove_filter(index);
        return;
    }
    m_filters[index].value = std::string(value);
    apply_all_filters();
}

// Resets the search, the origin and the sort as well as the filters. The sort is set before
// apply_all_filters() because that call ends by sorting.
void FilterableTable::clear_filters() {
    m_search_text.clear();
    m_origin = kAllOrigins;
    m_filters.clear();
    m_sort_column = m_rules.reset_sort_column(m_combined ? &*m_combined : nullptr);
    m_sort_ascending = false;
    apply_all_filters();
}

// Search, filters and origin are combined with AND: `keep` starts at 1 for every row and each step
// can only clear it. Without a grid nothing happens, and the chips are not rebuilt either.
void FilterableTable::apply_all_filters() {
    if (!m_combined) return;
    const TextGrid& grid = *m_combined;
    const std::size_t rows = grid.row_count();
    std::vector<std::uint8_t> keep(rows, 1);
    const std::vector<std::size_t> every_column = all_columns(grid);

    // The search: every text of the table is tested, so a term that runs into the pattern limits
    // anywhere matches nothing, whatever the order of the rows.
    const std::string term = search_term(m_search_text);
    // A term shorter than the minimum is ignored, not treated as matching nothing.
    if (common::utf8_code_points(term) >= kMinSearchLength) {
        const SearchPattern pattern(term);
        std::vector<Outcome> outcome(grid.pool().size(), Outcome::Unknown);
        std::vector<std::uint8_t> found(rows, 0);
        bool limited = false;
        for (const std::size_t c : every_column) {
            const auto& ids = grid.column_ids(c);
            for (std::size_t r = 0; r < rows && !limited; ++r) {
                // Unlike mark_rows(), rows already found are not skipped: skipping them would
                // leave some texts untested, and whether the limit is met would then depend on the
                // order of the columns.
                Outcome& o = outcome[ids[r]];
                if (o == Outcome::Unknown) {
                    const SearchPattern::Result res = pattern.find(grid.pool().lower(ids[r]));
                    if (res == SearchPattern::Result::Limit) limited = true;
                    o = res == SearchPattern::Result::Match ? Outcome::Pass : Outcome::Fail;
                }
                if (o == Outcome::Pass) found[r] = 1;
            }
            if (limited) break;
        }
        if (limited) std::fill(found.begin(), found.end(), std::uint8_t{0});
        for (std::size_t r = 0; r < rows; ++r) keep[r] &= found[r];
    }

    for (const Filter& f : m_filters) {
        // Cells are compared in lower case, so the value must be too. Even an exact filter
        // therefore ignores case: "ABC" finds "abc", but not "abcd".
        const std::string value = reading::to_lower_utf8(f.value);
        std::vector<std::size_t> cols = every_column;
        // A filter narrows to its column only if the grid has one of that name; otherwise it is
        // tested against every column.
        if (!f.column.empty())
            if (const auto c = grid.find_column(f.column)) cols = {*c};
        std::vector<std::uint8_t> passed(rows, 0);
        if (f.type == FilterType::Exact)
            mark_rows(grid, cols, passed, [&](std::string_view cell) { return cell == value; });
        else
            mark_rows(grid, cols, passed,
                      [&](std::string_view cell) { return cell.find(value) != cell.npos; });
        for (std::size_t r = 0; r < rows; ++r) keep[r] &= passed[r];
    }

    if (m_origin != kAllOrigins) {
        // The origin is compared with the original text, so case counts here. In a grid without
        // that column every row has an empty origin.
        const auto c = grid.find_column(kOriginColumn);
        for (std::size_t r = 0; r < rows; ++r)
            if (keep[r] && (c ? grid.text(r, *c) : std::string_view{}) != m_origin) keep[r] = 0;
    }

    // Rebuilding in ascending row order discards the order of earlier sorts, so ties in the sort
    // below fall back to grid order.
    m_displayed.clear();
    for (std::size_t r = 0; r < rows; ++r)
        if (keep[r]) m_displayed.push_back(static_cast<std::uint32_t>(r));

    m_chips.clear();
    m_short_chips.clear();
    for (const Filter& f : m_filters) {
        m_chips.push_back(chip_label(f));
        m_short_chips.push_back(short_chip_label(f));
    }
    if (m_filters.empty())
        m_chip_placeholder = m_rules.chip_placeholder;
    else
        m_chip_placeholder.reset();

    perform_sort();
}

// A click on the current sort column, whatever its case, reverses the direction; another column
// starts ascending. Since the sort starts from the order on screen, clicking A and then B leaves
// rows with equal B ordered by A, until the filters are next applied.
void FilterableTable::on_header_click(std::string_view column) {
    if (!m_combined || m_displayed.empty()) return;
    if (m_sort_column && reading::to_lower_utf8(*m_sort_column) == reading::to_lower_utf8(column)) {
        m_sort_ascending = !m_sort_ascending;
    } else {
        m_sort_column = std::string(column);
        m_sort_ascending = true;
    }
    perform_sort();
}

// Only records the choice; the rows move at the next perform_sort().
void FilterableTable::set_sort(std::optional<std::string> column, bool ascending) {
    m_sort_column = std::move(column);
    m_sort_ascending = ascending;
}

// Needs a grid. An exact name wins over one that differs in case.
std::optional<std::size_t> FilterableTable::resolve_sort_column() {
    if (!m_sort_column) return std::nullopt;
    if (const auto c = m_combined->find_column(*m_sort_column)) return c;
    if (const auto c = m_combined->find_column_ci(reading::to_lower_utf8(*m_sort_column))) {
        // Takes over the grid's spelling, because header_text() compares names exactly and would
        // otherwise show no arrow.
        m_sort_column = m_combined->name(*c);
        return c;
    }
    return std::nullopt;
}

// Keys cover every row of the grid, not just the displayed ones, and are indexed by grid row, so a
// change of filter leaves them valid. The reference points into the cache and lasts until
// set_combined().
const std::vector<double>& FilterableTable::sort_keys(std::size_t col) {
    auto& cached = m_key_cache[col];
    if (cached) return *cached;

    const TextGrid& grid = *m_combined;
    const std::string lower_name = reading::to_lower_utf8(grid.name(col));
    // The column's name alone decides the kind, with dates tested first; the cell contents play no
    // part.
    const KeyKind kind = is_date_column(lower_name, m_rules.date_words) ? KeyKind::Date
                         : lower_name == "contatore"                    ? KeyKind::Number
                                                                        : KeyKind::Text;
    const auto& ids = grid.column_ids(col);
    // The key of each distinct text of the column, worked out once.
    std::vector<double> by_id(grid.pool().size(), kNoKey);
    std::vector<std::uint8_t> seen(grid.pool().size(), 0);
    std::vector<std::uint32_t> distinct;
    for (const std::uint32_t id : ids)
        if (!seen[id]) {
            seen[id] = 1;
            // Id 0 never gets a key, so its rows always sort last.
            if (id != 0) distinct.push_back(id);
        }
    switch (kind) {
        case KeyKind::Date:
            for (const std::uint32_t id : distinct)
                if (const auto d = parse_date_text(grid.pool().text(id), reading::DateOrder::DayFirst))
                    by_id[id] = static_cast<double>(*d);
            break;
        case KeyKind::Number:
            for (const std::uint32_t id : distinct)
                if (const auto v = read_decimal_number(grid.pool().text(id))) by_id[id] = *v;
            break;
        case KeyKind::Text: {
            // Ranks of the lower-case texts by code point (UTF-8 byte order is code point order);
            // equal lower-case texts share a rank.
            sort_by_lower_text(distinct, grid.pool());
            // For "Beta", "alfa" and "ALFA" the sorted lower-case texts are alfa, alfa, beta, with
            // ranks 0, 0, 1. Sharing a rank lets the previous position decide between the first
            // two.
            double rank = 0;
            for (std::size_t i = 0; i < distinct.size(); ++i) {
                if (i > 0 && grid.pool().lower(distinct[i]) != grid.pool().lower(distinct[i - 1])) ++rank;
                by_id[distinct[i]] = rank;
            }
            break;
        }
    }
    std::vector<double> keys(ids.size());
    for (std::size_t r = 0; r < ids.size(); ++r) keys[r] = by_id[ids[r]];
    cached = std::move(keys);
    return *cached;
}

// Reorders m_displayed without changing which rows it holds. If the sort column is not in the
// grid, the order stays as it was.
void FilterableTable::perform_sort() {
    if (!m_combined || m_displayed.empty()) return;
    const std::optional<std::size_t> col = resolve_sort_column();
    if (!col) return;
    const std::vector<double>& keys = sort_keys(*col);

    struct Keyed {
        double key;
        std::uint32_t position;
        std::uint32_t row;
    };
    std::vector<Keyed> keyed;
    // Rows without a key go last in both directions, in their previous order. Keys 3, none, 1, 3
    // for rows 0 to 3 give 2, 0, 3, 1 ascending and 0, 3, 2, 1 descending.
    std::vector<std::uint32_t> without;
    keyed.reserve(m_displayed.size());
    for (std::size_t i = 0; i < m_displayed.size(); ++i) {
        const std::uint32_t row = m_displayed[i];
        if (std::isnan(keys[row]))
            without.push_back(row);
        else
            keyed.push_back({keys[row], static_cast<std::uint32_t>(i), row});
    }
    // Ties broken by the previous position: stable in both directions.
    if (m_sort_ascending)
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            return a.key < b.key || (a.key == b.key && a.position < b.position);
        });
    else
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            return a.key > b.key || (a.key == b.key && a.position < b.position);
        });
    // Both lists hold copies of the row numbers and together have as many entries as m_displayed,
    // so it can be overwritten in place.
    std::size_t i = 0;
    for (const Keyed& k : keyed) m_displayed[i++] = k.row;
    for (const std::uint32_t row : without) m_displayed[i++] = row;
}

std::string FilterableTable::header_text(std::size_t col) const {
    const std::string& name = m_combined->name(col);
    if (m_sort_column && name == *m_sort_column)
        return reading::to_upper_utf8(name) + (m_sort_ascending ? "▲" : "▼");
    return name;
}

// The names in the width rules must be lower case to match, and the first match wins.
int FilterableTable::column_width(std::size_t col) const {
    const std::string lower = reading::to_lower_utf8(m_combined->name(col));
    for (const auto& [name, width] : m_rules.widths)
        if (name == lower) return width;
    return kDefaultColumnWidth;
}

// If the rules supply no test, no column holds links.
bool FilterableTable::is_link_column(std::size_t col) const {
    return m_rules.is_link_column && m_rules.is_link_column(reading::to_lower_utf8(m_combined->name(col)));
}

// `row` is a position among the displayed rows. Both the column and the text itself must qualify,
// so a link column can still have cells that give nullopt.
std::optional<std::string> FilterableTable::link_target(std::size_t row, std::size_t col) const {
    if (!m_combined || row >= m_displayed.size() || col >= m_combined->column_count() || !is_link_column(col))
        return std::nullopt;
    const std::string_view text = cell(row, col);
    if (text.rfind("http", 0) != 0 || !is_openable_link(text)) return std::nullopt;
    return std::string(text);
}

// Each entry comes with the filter it describes, built from the cell's full text and tied to its
// column. An empty cell has no menu.
std::optional<FilterableTable::CellMenu> FilterableTable::cell_menu(std::size_t row, std::size_t col) const {
    if (!m_combined || row >= m_displayed.size() || col >= m_combined->column_count()) return std::nullopt;
    const std::string value(cell(row, col));
    if (value.empty()) return std::nullopt;
    const std::string& column = m_combined->name(col);
    CellMenu menu;
    menu.exact_entry = "Filtra la colonna '" + column + "' per valor esatto: '" + value + "'";
    menu.text_entry = "Filtra la colonna '" + column + "' per testo: '" + value + "'";
    menu.exact = Filter{FilterType::Exact, value, column};
    menu.text = Filter{FilterType::Text, value, column};
    return menu;
}

// Counts among the displayed rows only, so the result follows the filters. Texts are told apart by
// id, not by lower-case form, so "Alfa" and "ALFA" count as two.
std::size_t FilterableTable::distinct_in_column(std::optional<std::size_t> col, bool skip_blank) const {
    if (!m_combined || !col) return 0;
    const TextGrid& grid = *m_combined;
    std::vector<std::uint8_t> seen(grid.pool().size(), 0);
    std::size_t n = 0;
    for (const std::uint32_t row : m_displayed) {
        const std::uint32_t id = grid.id(row, *col);
        if (seen[id]) continue;
        seen[id] = 1;
        const std::string_view text = grid.pool().text(id);
        // With skip_blank a cell of nothing but blanks is left out; without it only an empty text
        // is.
        if (skip_blank ? !reading::is_blank(text) : !text.empty()) ++n;
    }
    return n;
}

std::size_t FilterableTable::distinct_drugs() const {
    return distinct_in_column(m_combined ? m_combined->find_column_ci("farmaco") : std::nullopt, true);
}

std::size_t FilterableTable::distinct_origins() const {
    return distinct_in_column(m_combined ? m_combined->find_column(kOriginColumn) : std::nullopt, false);
}

}  // namespace orva::registries
