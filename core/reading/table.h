#pragma once
// The table model every tool works on: named columns in file order, rows in
// file order, and cells that are empty, a number, a text, a date-time, a time
// of day or a truth value.
//
// Storage is column-major and compact: one type byte and one 8-byte payload
// per cell, no heap allocation per number or date. Texts are interned in a
// pool owned by the table, so a column of a few distinct drug names costs a
// few strings, not one per row.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::reading {

enum class CellType : std::uint8_t { Empty = 0, Number, Text, DateTime, Time, Bool };

// Date-times are milliseconds since 1970-01-01 00:00:00 (no time zone);
// times of day are milliseconds since midnight.
using Millis = std::int64_t;

constexpr Millis kMillisPerDay = 86'400'000;

// A cell value detached from any table. Texts are owned, so a Value can
// outlive the table it came from.
struct Value {
    CellType type = CellType::Empty;
    double number = 0;   // Number
    Millis millis = 0;   // DateTime, Time
    bool truth = false;  // Bool
    std::string text;    // Text

    static Value empty() { return {}; }
    static Value num(double v) {
        Value x;
        x.type = CellType::Number;
        x.number = v;
        return x;
    }
    static Value str(std::string v) {
        Value x;
        x.type = CellType::Text;
        x.text = std::move(v);
        return x;
    }
    static Value datetime(Millis ms) {
        Value x;
        x.type = CellType::DateTime;
        x.millis = ms;
        return x;
    }
    static Value time_of_day(Millis ms) {
        Value x;
        x.type = CellType::Time;
        x.millis = ms;
        return x;
    }
    static Value boolean(bool b) {
        Value x;
        x.type = CellType::Bool;
        x.truth = b;
        return x;
    }

    bool is_empty() const { return type == CellType::Empty; }
    bool operator==(const Value& o) const;
};

// Interned texts. Ids are stable for the pool's lifetime; the views returned
// stay valid as long as the pool lives, and each is followed by a NUL byte
// (C interfaces may take view.data() as a string). The texts sit back to
// back in blocks that never move, indexed by an open-addressing table: a
// million distinct texts cost some 24 bytes each beyond their own bytes.
class StringPool {
public:
    std::uint32_t intern(std::string_view s);
    std::string_view get(std::uint32_t id) const { return {m_entries[id].text, m_entries[id].size}; }
    std::size_t size() const { return m_entries.size(); }

    StringPool() = default;
    StringPool(const StringPool& other);
    StringPool& operator=(const StringPool& other);
    StringPool(StringPool&&) noexcept = default;
    StringPool& operator=(StringPool&&) noexcept = default;

private:
    struct Entry {
        const char* text;
        std::uint32_t size;
        std::uint32_t hash;
    };
    char* store(std::string_view s);
    void grow_index();

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;              // next free byte of the last block
    std::size_t m_free_left = 0;         // bytes left there
    std::vector<Entry> m_entries;        // by id
    std::vector<std::uint32_t> m_index;  // id + 1 per slot, 0 free; size a power of two
};

class Table;

// One column: its name and its cells. Cells are read through the owning
// table (texts live in the table's pool).
class Column {
public:
    explicit Column(std::string name = {}) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    void set_name(std::string n) { m_name = std::move(n); }
    // The header cell's text as the file holds it, before the reader told
    // repeated headers apart: "Farmaco" for the second "Farmaco" column,
    // which the reader names "Farmaco.1"; "" for an empty header cell. The
    // name itself for a column that no reader named from a header row.
    const std::string& header_as_written() const { return m_header ? *m_header : m_name; }
    void set_header_as_written(std::string h) { m_header = std::move(h); }
    std::size_t size() const { return m_types.size(); }

    CellType type(std::size_t row) const { return m_types[row]; }
    bool is_empty(std::size_t row) const { return m_types[row] == CellType::Empty; }
    double number(std::size_t row) const { return m_payload[row].d; }
    Millis millis(std::size_t row) const { return m_payload[row].i; }
    bool truth(std::size_t row) const { return m_payload[row].i != 0; }
    std::uint32_t text_id(std::size_t row) const { return static_cast<std::uint32_t>(m_payload[row].i); }

private:
    friend class Table;
    union Payload {
        double d;
        std::int64_t i;
    };
    std::string m_name;
    std::optional<std::string> m_header;  // set by the readers; see header_as_written
    std::vector<CellType> m_types;
    std::vector<Payload> m_payload;
};

class Table {
public:
    Table() = default;

    std::size_t column_count() const { return m_columns.size(); }
    std::size_t row_count() const { return m_rows; }
    bool empty() const { return m_columns.empty() && m_rows == 0; }

    const Column& column(std::size_t c) const { return m_columns[c]; }
    const std::vector<Column>& columns() const { return m_columns; }
    std::vector<std::string> column_names() const;
    void rename_column(std::size_t c, std::string name) { m_columns[c].set_name(std::move(name)); }
    void set_header_as_written(std::size_t c, std::string header) {
        m_columns[c].set_header_as_written(std::move(header));
    }

    // Index of the first column (file order) with exactly this name.
    std::optional<std::size_t> find_column(std::string_view name) const;

    // Appends a column filled with empty cells; returns its index.
    std::size_t add_column(std::string name);
    // Grows every column to n rows (new cells empty). Never shrinks.
    void resize_rows(std::size_t n);
    void reserve_rows(std::size_t n);

    // Cell access.
    CellType type(std::size_t row, std::size_t col) const { return m_columns[col].type(row); }
    bool is_empty(std::size_t row, std::size_t col) const { return m_columns[col].is_empty(row); }
    double number(std::size_t row, std::size_t col) const { return m_columns[col].number(row); }
    Millis millis(std::size_t row, std::size_t col) const { return m_columns[col].millis(row); }
    bool truth(std::size_t row, std::size_t col) const { return m_columns[col].truth(row); }
    std::string_view text(std::size_t row, std::size_t col) const {
        return m_pool.get(m_columns[col].text_id(row));
    }
    Value value(std::size_t row, std::size_t col) const;

    void set_empty(std::size_t row, std::size_t col);
    void set_number(std::size_t row, std::size_t col, double v);
    void set_text(std::size_t row, std::size_t col, std::string_view s);
    void set_text_id(std::size_t row, std::size_t col, std::uint32_t id);  // id from this table's pool
    void set_datetime(std::size_t row, std::size_t col, Millis ms);
    void set_time(std::size_t row, std::size_t col, Millis ms);
    void set_bool(std::size_t row, std::size_t col, bool b);
    void set_value(std::size_t row, std::size_t col, const Value& v);

    // A new table with the given rows (in the given order) of every column.
    Table select_rows(const std::vector<std::size_t>& rows) const;
    // A new table with the given columns (in the given order) and every row.
    Table select_columns(const std::vector<std::size_t>& cols) const;
    // The first n rows (all rows when fewer).
    Table head(std::size_t n) const;
    // A new table with the given rows and columns (in the given orders),
    // owning only the texts they hold: cheap for a few cells of a large
    // table, where select_rows and select_columns copy the whole pool.
    // Text ids differ from this table's.
    Table extract(const std::vector<std::size_t>& rows, const std::vector<std::size_t>& cols) const;

    StringPool& pool() { return m_pool; }
    const StringPool& pool() const { return m_pool; }

private:
    std::vector<Column> m_columns;
    std::size_t m_rows = 0;
    StringPool m_pool;
};

// ---------------------------------------------------------------------------
// Text form of values. Every text the suite shows of a cell comes from here.
//
// - A number whose value is whole is a whole number, whatever its stored text.
// - A column whose non-empty cells are all numbers is "decimal" when any of
//   them has a fraction or any cell of the column is empty: its whole numbers
//   show as 150.0; otherwise as 150. In a column that mixes kinds each number
//   keeps its own form.
// - Fractions print in the shortest form that reads back to the same double,
//   with an exponent below 1e-4 and from 1e16 (0.1, 2.5, 1e-05, 1.5e+16).
// - Date-times show as 2024-03-15 00:00:00, times of day as 10:30:00, truth
//   values as True / False. Empty cells give "nan" only where a caller asks
//   for it (see `text_form_or`).

// Whether the column shows its whole numbers in decimal form.
bool column_is_decimal(const Table& t, std::size_t col);

// Text form of a number: `decimal` true gives 150.0 for whole values.
std::string format_number(double v, bool decimal);
// Shortest round-trip form of a double, in the convention above (always
// with ".0" or an exponent: 150.0, 0.1, 1e-05, 1.5e+16, inf, nan).
std::string format_double_repr(double v);
std::string format_datetime(Millis ms);  // 2024-03-15 00:00:00[.ffffff]
std::string format_time(Millis ms);      // 10:30:00[.ffffff]

// Text form of one cell, given whether its column is decimal. Empty gives "".
std::string cell_text(const Table& t, std::size_t row, std::size_t col, bool decimal);
// Same, computing the column's decimal form (slow in loops: compute once and
// use the overload above).
std::string cell_text(const Table& t, std::size_t row, std::size_t col);
// Text form of a detached value, as a cell of a non-decimal column.
std::string value_text(const Value& v);

// Civil calendar helpers.
struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
};
std::int64_t days_from_civil(int y, int m, int d);
CivilDate civil_from_days(std::int64_t days);
Millis millis_from_civil(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0, int ms = 0);
CivilDate civil_from_millis(Millis ms);
bool is_valid_civil(int y, int m, int d);
// Floor of ms to the start of its day.
Millis floor_to_day(Millis ms);
// dd/mm/yyyy
std::string format_date_dmy(Millis ms, char sep = '/');

}  // namespace orva::reading
