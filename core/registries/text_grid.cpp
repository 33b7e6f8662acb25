/*
 * Builds the grids from read tables and rearranges, slices and joins them, moving cell ids rather
 * than strings wherever it can. Cell text enters through a TextPool, which gives each distinct
 * text one id, and the grid stores only those ids. Reading a table and concat each fill a fresh
 * pool, while a slice shares the pool of its source. Pools only gain texts, so an id already
 * stored in a cell keeps its meaning whichever sharing grid interns next. New cells start as id 0,
 * which works because a pool interns the empty text before anything else.
 */
#include "core/registries/text_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "core/reading/date_parse.h"
#include "core/reading/normalize.h"

namespace orva::registries {
namespace {

// Marks an id not translated yet; 0 cannot do this, being the id of the empty text.
constexpr std::uint32_t kUnmapped = std::numeric_limits<std::uint32_t>::max();

// Source pool id -> id in the pool being filled, each distinct text interned once.
class PoolMap {
public:
    PoolMap(const TextPool& from, TextPool& to) : m_from(from), m_to(to), m_ids(from.size(), kUnmapped) {}
    // Translates on first use, so a source text that no copied cell refers to never reaches the
    // new pool. That matters for slices, whose pool still holds the texts of the rows left out.
    std::uint32_t operator()(std::uint32_t id) {
        std::uint32_t& out = m_ids[id];
        if (out == kUnmapped) out = m_to.intern(m_from.text(id), m_from.lower(id));
        return out;
    }

private:
    const TextPool& m_from;
    TextPool& m_to;
    // Sized once from the source pool, which must not gain texts while the map is in use.
    std::vector<std::uint32_t> m_ids;
};

// For every column of `names`, its occurrence number among the columns of the same name.
std::vector<std::size_t> occurrences(const std::vector<std::string>& names) {
    // The keys are views into `names`. Numbering starts at 0: {"A", "B", "A"} gives 0, 0, 1.
    std::map<std::string_view, std::size_t> seen;
    std::vector<std::size_t> out;
    out.reserve(names.size());
    for (const auto& n : names) out.push_back(seen[n]++);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------- pool

TextPool::TextPool() {
    // The slot count must stay a power of two, since positions are taken with `size - 1` as a bit
    // mask; grow() keeps this by doubling.
    m_slots.assign(64, 0);
    intern({});
}

// The index needs two slots per text: for 100 texts it must reach 202, so 64 slots double to 128
// and then 256.
void TextPool::reserve(std::size_t texts) {
    while (m_slots.size() < 2 * (texts + 1)) grow();
    m_hashes.reserve(texts);
    m_offsets.reserve(texts + 1);
    m_lower_offsets.reserve(texts + 1);
}

std::uint32_t TextPool::intern(std::string_view text) {
    return find_or_add(text, nullptr);
}

std::uint32_t TextPool::intern(std::string_view text, std::string_view lower) {
    return find_or_add(text, &lower);
}

// Ids don't change here, only their slots. The stored hashes are enough to place them, and no
// texts are compared because those in the pool are already distinct.
void TextPool::grow() {
    std::vector<std::uint32_t> slots(m_slots.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < m_hashes.size(); ++id) {
        std::size_t at = m_hashes[id] & mask;
        while (slots[at]) at = (at + 1) & mask;
        slots[at] = id + 1;
    }
    m_slots = std::move(slots);
}

std::uint32_t TextPool::find_or_add(std::string_view text, const std::string_view* lower) {
    const std::uint64_t hash = std::hash<std::string_view>{}(text);
    std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    // Linear probing ends at the first free slot, which exists because the index is never more
    // than half full. Comparing hashes first avoids most text comparisons.
    for (; m_slots[at]; at = (at + 1) & mask) {
        const std::uint32_t id = m_slots[at] - 1;
        if (m_hashes[id] == hash && this->text(id) == text) return id;
    }
    const auto id = static_cast<std::uint32_t>(m_hashes.size());
    m_hashes.push_back(hash);
    m_bytes.append(text);
    m_offsets.push_back(m_bytes.size());
    // A lower-case form passed in is stored as it stands, and it is ignored when the text was
    // already in the pool.
    if (lower)
        m_lower_bytes.append(*lower);
    else
        m_lower_bytes.append(reading::to_lower_utf8(text));
    m_lower_offsets.push_back(m_lower_bytes.size());
    // The index stays at most half full.
    if (2 * m_hashes.size() > m_slots.size()) {
        // grow() places the new text too, as its hash is already in m_hashes; `at` belongs to the
        // old index and must not be written afterwards. With 64 slots the 32nd text still fits,
        // and the 33rd (66 > 64) doubles them.
        grow();
    } else {
        m_slots[at] = id + 1;
    }
    return id;
}

// ---------------------------------------------------------------------------------- grid

TextGrid::TextGrid() : m_pool(std::make_shared<TextPool>()) {}

std::optional<std::size_t> TextGrid::find_column(std::string_view name) const {
    for (std::size_t c = 0; c < m_names.size(); ++c)
        if (m_names[c] == name) return c;
    return std::nullopt;
}

// Only the column names are lower-cased here, so `lower_name` must arrive in lower case. Blanks
// count: " Origine" does not match "origine".
std::optional<std::size_t> TextGrid::find_column_ci(std::string_view lower_name) const {
    for (std::size_t c = 0; c < m_names.size(); ++c)
        if (reading::to_lower_utf8(m_names[c]) == lower_name) return c;
    return std::nullopt;
}

std::size_t TextGrid::add_column(std::string name) {
    insert_column(m_names.size(), std::move(name));
    return m_names.size() - 1;
}

// `at` may equal the column count, which appends. Column indexes from `at` onwards shift by one,
// so those a caller holds must be adjusted.
void TextGrid::insert_column(std::size_t at, std::string name) {
    m_names.insert(m_names.begin() + static_cast<std::ptrdiff_t>(at), std::move(name));
    m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(at), std::vector<std::uint32_t>(m_rows, 0));
}

void TextGrid::resize_rows(std::size_t n) {
    // Never shrinks: a smaller or equal count leaves the grid as it is.
    if (n <= m_rows) return;
    for (auto& c : m_cells) c.resize(n, 0);
    m_rows = n;
}

void TextGrid::set_text(std::size_t row, std::size_t col, std::string_view text) {
    // Only this grid's cell changes; a slice sharing the pool keeps its own ids.
    m_cells[col][row] = m_pool->intern(text);
}

void TextGrid::fill_column(std::size_t col, std::string_view text) {
    const std::uint32_t id = m_pool->intern(text);
    std::fill(m_cells[col].begin(), m_cells[col].end(), id);
}

void TextGrid::reorder_columns(const std::vector<std::size_t>& order) {
    if (order.size() != m_names.size()) throw std::logic_error("reorder_columns: not a permutation");
    std::vector<std::string> names;
    std::vector<std::vector<std::uint32_t>> cells;
    std::vector<bool> used(m_names.size(), false);
    for (const std::size_t c : order) {
        // With the sizes equal, no index out of range and none repeated, every column must occur
        // exactly once.
        if (c >= m_names.size() || used[c]) throw std::logic_error("reorder_columns: not a permutation");
        used[c] = true;
        names.push_back(std::move(m_names[c]));
        cells.push_back(std::move(m_cells[c]));
    }
    m_names = std::move(names);
    m_cells = std::move(cells);
}

TextGrid TextGrid::slice_rows(std::size_t begin, std::size_t end) const {
    // `end` is clamped first so that `begin` can be clamped to it. Of 10 rows, [8, 20) gives the
    // last two and [12, 20) gives none, with the columns kept.
    end = std::min(end, m_rows);
    begin = std::min(begin, end);
    TextGrid out;
    out.m_pool = m_pool;
    out.m_names = m_names;
    out.m_rows = end - begin;
    for (const auto& c : m_cells)
        out.m_cells.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(begin),
                                 c.begin() + static_cast<std::ptrdiff_t>(end));
    return out;
}

TextGrid TextGrid::concat(const TextGrid& first, const TextGrid& second) {
    TextGrid out;
    out.m_names = first.m_names;
    out.m_rows = first.m_rows + second.m_rows;

    // Where each column of `second` goes: the column of `first` of the same name and occurrence,
    // or a new column after them.
    std::map<std::pair<std::string_view, std::size_t>, std::size_t> index;
    const std::vector<std::size_t> first_occ = occurrences(first.m_names);
    for (std::size_t c = 0; c < first.m_names.size(); ++c) index[{first.m_names[c], first_occ[c]}] = c;
    const std::vector<std::size_t> second_occ = occurrences(second.m_names);
    std::vector<std::size_t> target(second.m_names.size());
    // With columns A, B in `first` and B, C, B in `second`, the targets are 1, 2, 3 and the result
    // has A, B, C, B: the second B finds no partner and becomes a new column.
    for (std::size_t c = 0; c < second.m_names.size(); ++c) {
        const auto it = index.find({second.m_names[c], second_occ[c]});
        if (it != index.end()) {
            target[c] = it->second;
        } else {
            target[c] = out.m_names.size();
            out.m_names.push_back(second.m_names[c]);
        }
    }
    out.m_cells.assign(out.m_names.size(), std::vector<std::uint32_t>(out.m_rows, 0));
    // An upper bound, since texts found in both pools are stored once.
    out.m_pool->reserve(first.m_pool->size() + second.m_pool->size());

    PoolMap from_first(*first.m_pool, *out.m_pool);
    for (std::size_t c = 0; c < first.m_cells.size(); ++c)
        for (std::size_t r = 0; r < first.m_rows; ++r) out.m_cells[c][r] = from_first(first.m_cells[c][r]);
    PoolMap from_second(*second.m_pool, *out.m_pool);
    for (std::size_t c = 0; c < second.m_cells.size(); ++c) {
        auto& dest = out.m_cells[target[c]];
        for (std::size_t r = 0; r < second.m_rows; ++r)
            dest[first.m_rows + r] = from_second(second.m_cells[c][r]);
    }
    return out;
}

// ---------------------------------------------------------------------------------- from a table

std::string registry_cell_text(const reading::Table& table, std::size_t row, std::size_t col) {
    switch (table.type(row, col)) {
        case reading::CellType::Empty:
            return {};
        case reading::CellType::Number:
            return reading::format_number(table.number(row, col), false);
        case reading::CellType::Text:
            return std::string(table.text(row, col));
        case reading::CellType::DateTime:
            return reading::format_datetime(table.millis(row, col));
        case reading::CellType::Time:
            return reading::format_time(table.millis(row, col));
        case reading::CellType::Bool:
            return table.truth(row, col) ? "True" : "False";
    }
    return {};
}

// Matches anywhere in the name, so "data di scadenza" qualifies through "data". An empty word
// would match every column.
bool is_date_column(std::string_view lower_name, const std::vector<std::string>& date_words) {
    for (const auto& w : date_words)
        if (lower_name.find(w) != std::string_view::npos) return true;
    return false;
}

TextGrid text_grid_from_table(const reading::Table& table, const std::vector<std::size_t>& rows,
                              const std::vector<std::string>& names,
                              const std::vector<std::string>& date_words) {
    if (names.size() != table.column_count())
        throw std::logic_error("text_grid_from_table: one name per column");
    // `rows` holds row numbers of `table`, and its positions are the rows of the result, so source
    // and destination are indexed separately below.
    TextGrid out;
    for (const auto& n : names) out.add_column(n);
    out.resize_rows(rows.size());
    TextPool& pool = *out.m_pool;

    for (std::size_t c = 0; c < table.column_count(); ++c) {
        auto& dest = out.m_cells[c];
        if (is_date_column(reading::to_lower_utf8(names[c]), date_words)) {
            // A date column holds a few thousand days: each is written out once.
            reading::DateColumnReader read(table, c, reading::DateOrder::DayFirst);
            std::unordered_map<std::int64_t, std::uint32_t> day_ids;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const std::optional<reading::Millis> d = read(rows[i]);
                if (!d) continue;  // "" (id 0)
                // Date-times of one day share a key. Flooring comes first because integer division
                // truncates toward zero and would put times just below zero into day 0.
                const std::int64_t day = reading::floor_to_day(*d) / reading::kMillisPerDay;
                // The 0 is a placeholder, replaced at once when the day is new.
                const auto [it, added] = day_ids.try_emplace(day, 0);
                if (added) it->second = pool.intern(reading::format_date_dmy(*d, '/'));
                dest[i] = it->second;
            }
            continue;
        }
        // Texts repeat: each distinct one of the source table is interned once.
        std::vector<std::uint32_t> text_ids(table.pool().size(), kUnmapped);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::size_t r = rows[i];
            if (table.type(r, c) == reading::CellType::Text) {
                // The lookup is by the source table's text id and starts afresh for each column; a
                // text met again in another column is interned again and gets the same id.
                std::uint32_t& id = text_ids[table.column(c).text_id(r)];
                if (id == kUnmapped) id = pool.intern(table.text(r, c));
                dest[i] = id;
            } else {
                // Cells of other types are formatted one by one; a number that prints like a
                // stored text ends up with that text's id.
                dest[i] = pool.intern(registry_cell_text(table, r, c));
            }
        }
    }
    return out;
}

}  // namespace orva::registries
