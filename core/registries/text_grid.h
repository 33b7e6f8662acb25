#pragma once
// The tables of the registry browsers: named columns in order and every cell the text the browser
// shows for it. Searches, filters, sort keys, the context menu and the tooltip all work on these
// texts, so they are formed once, at load, and never again.
//
// Storage is one 32-bit id per cell, column by column, into a pool of distinct texts that also
// holds each text's lower-case form: a search or a filter tests each distinct text once, however
// many cells repeat it. Id 0 is the empty text; an empty cell and an empty text are the same cell.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reading/table.h"

namespace orva::registries {

class TextGrid;
TextGrid text_grid_from_table(const reading::Table& table, const std::vector<std::size_t>& rows,
                              const std::vector<std::string>& names,
                              const std::vector<std::string>& date_words);

// Distinct texts and their lower-case forms (Unicode simple case mapping). Ids are stable for
// the pool's lifetime; the views returned stay valid until the next intern into the same pool.
// Texts live back to back in one buffer behind an open-addressing index, so a pool of several
// hundred thousand texts costs a few allocations, not one per text.
class TextPool {
public:
    TextPool();
    std::uint32_t intern(std::string_view text);
    // Same, with the lower-case form already known (a text copied from another pool).
    std::uint32_t intern(std::string_view text, std::string_view lower);
    std::string_view text(std::uint32_t id) const {
        return {m_bytes.data() + m_offsets[id], m_offsets[id + 1] - m_offsets[id]};
    }
    std::string_view lower(std::uint32_t id) const {
        return {m_lower_bytes.data() + m_lower_offsets[id], m_lower_offsets[id + 1] - m_lower_offsets[id]};
    }
    std::size_t size() const { return m_offsets.size() - 1; }
    // Room for `texts` distinct texts without growing the index.
    void reserve(std::size_t texts);

private:
    std::uint32_t find_or_add(std::string_view text, const std::string_view* lower);
    void grow();

    std::string m_bytes, m_lower_bytes;
    std::vector<std::size_t> m_offsets{0}, m_lower_offsets{0};  // one more than the texts
    std::vector<std::uint64_t> m_hashes;
    std::vector<std::uint32_t> m_slots;  // id + 1; 0 is a free slot
};

class TextGrid {
public:
    TextGrid();

    std::size_t row_count() const { return m_rows; }
    std::size_t column_count() const { return m_names.size(); }
    const std::vector<std::string>& names() const { return m_names; }
    const std::string& name(std::size_t col) const { return m_names[col]; }

    std::uint32_t id(std::size_t row, std::size_t col) const { return m_cells[col][row]; }
    const std::vector<std::uint32_t>& column_ids(std::size_t col) const { return m_cells[col]; }
    std::string_view text(std::size_t row, std::size_t col) const { return m_pool->text(id(row, col)); }
    std::string_view lower(std::size_t row, std::size_t col) const { return m_pool->lower(id(row, col)); }
    const TextPool& pool() const { return *m_pool; }

    // First column with exactly this name.
    std::optional<std::size_t> find_column(std::string_view name) const;
    // First column whose lower-case name equals `lower_name`.
    std::optional<std::size_t> find_column_ci(std::string_view lower_name) const;

    // --- building
    // Appends a column of empty cells; returns its index.
    std::size_t add_column(std::string name);
    // Inserts a column of empty cells at `at`.
    void insert_column(std::size_t at, std::string name);
    void rename_column(std::size_t col, std::string name) { m_names[col] = std::move(name); }
    // Grows every column to n rows of empty cells.
    void resize_rows(std::size_t n);
    void set_text(std::size_t row, std::size_t col, std::string_view text);
    void fill_column(std::size_t col, std::string_view text);
    // The columns in the order given (each index once; every column).
    void reorder_columns(const std::vector<std::size_t>& order);

    // Rows [begin, end) with every column, sharing this grid's pool.
    TextGrid slice_rows(std::size_t begin, std::size_t end) const;

    // The rows of `first` followed by the rows of `second`. The columns are those of `first`,
    // followed by the columns only `second` has, in their order; a column of `second` joins the
    // column of `first` with exactly its name (the k-th column of a repeated name joins the k-th
    // one of that name). A cell one of them lacks is empty. The result has a pool of its own.
    static TextGrid concat(const TextGrid& first, const TextGrid& second);

private:
    friend TextGrid text_grid_from_table(const reading::Table&, const std::vector<std::size_t>&,
                                         const std::vector<std::string>&, const std::vector<std::string>&);
    std::vector<std::string> m_names;
    std::vector<std::vector<std::uint32_t>> m_cells;
    std::size_t m_rows = 0;
    std::shared_ptr<TextPool> m_pool;
};

// ---------------------------------------------------------------------------------------------
// From a read workbook to the texts shown.
//
// Text form of a cell: empty ""; a text exactly as stored; a number whose value is whole without a
// decimal part (240, 12.0 -> "12"), any other number in its shortest round-trip form ("200.5");
// truth values "True"/"False"; date-times "YYYY-MM-DD HH:MM:SS"; times of day "HH:MM:SS".
//
// Date columns (lower-case name containing one of the tool's date words) are turned into dates
// value by value: date cells and texts that read as dates (day first, ISO year first, an optional
// time part) become "dd/mm/yyyy"; everything else (empty cells, unreadable texts, plain numbers,
// truth values, times of day) becomes "".

std::string registry_cell_text(const reading::Table& table, std::size_t row, std::size_t col);

// Whether the lower-case column name contains one of `date_words`.
bool is_date_column(std::string_view lower_name, const std::vector<std::string>& date_words);

// The given rows of `table` (in the given order), every column, with the names in `names` (one
// per column of `table`), formatted as above.
TextGrid text_grid_from_table(const reading::Table& table, const std::vector<std::size_t>& rows,
                              const std::vector<std::string>& names,
                              const std::vector<std::string>& date_words);

}  // namespace orva::registries
