/*
 * Collects a sheet's cells one by one and turns them into a Table with named columns. A setter
 * that stores content takes one of two paths: a header-row cell becomes a Value in m_header, while
 * a cell further down goes through place(), which maps its sheet row to a data row and grows
 * m_data. touch() then moves the two marks m_last_row and m_width, which finish() uses to size the
 * table before it names the columns. Cells above the header row are ignored.
 */
#include "core/reading/sheet_builder.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace orva::reading {

// The comparison is exact, without trimming or case folding: "NULL" and "null" match, while "Null"
// stays a text. The empty text matches as well, though set_text and intern_text turn it into a
// blank before they ask.
bool is_missing_value_marker(std::string_view s) {
    static constexpr std::array<std::string_view, 19> kMarkers = {
        "",     "#N/A", "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
        "<NA>", "N/A",  "NA",       "NULL", "NaN",     "None",     "n/a",  "nan",  "null"};
    // The longest markers, such as "-1.#QNAN", have 8 characters, so longer texts skip the search.
    // Adding a longer marker means raising this limit too, or it would never match.
    if (s.size() > 8) return false;
    return std::find(kMarkers.begin(), kMarkers.end(), s) != kMarkers.end();
}

SheetBuilder::SheetBuilder(std::uint32_t header_row) : m_header_row(header_row) {}

// Both marks only grow: a cell that is filled and later blanked still keeps its row and column in
// the result.
void SheetBuilder::touch(std::uint32_t row, std::uint32_t col) {
    // Only data rows count for trailing-row trimming; the header row and data
    // rows both count for the width.
    if (m_header_row == 0 || row + 1 > m_header_row) {
        // Signed, so that it compares with m_last_row, which starts at -1 for "no data row yet".
        // With header row 3, sheet row 5 gives data row 2.
        const std::int64_t data_row =
            static_cast<std::int64_t>(row) - static_cast<std::int64_t>(m_header_row);
        m_last_row = std::max(m_last_row, data_row);
    }
    m_width = std::max<std::int64_t>(m_width, static_cast<std::int64_t>(col) + 1);
}

// Places a cell: returns false for header cells (stored in m_header) and rows
// above the header; otherwise grows the data table and gives its row.
bool SheetBuilder::place(std::uint32_t row, std::uint32_t col, std::size_t& out_row) {
    // The sheet row is zero-based and the header row one-based. With header row 3, sheet rows 0 to
    // 2 stop here and sheet row 3 becomes data row 0, so the unsigned subtraction below cannot
    // wrap.
    if (m_header_row != 0 && row + 1 <= m_header_row) return false;
    out_row = row - m_header_row;
    while (m_data.column_count() <= col) m_data.add_column({});
    if (m_data.row_count() <= out_row) {
        // Amortised growth: rows usually arrive in order, one at a time.
        m_data.resize_rows(out_row + 1);
    }
    return true;
}

namespace {
bool is_header(std::uint32_t header_row, std::uint32_t row) {
    return header_row != 0 && row + 1 == header_row;
}
}  // namespace

void SheetBuilder::set_number(std::uint32_t row, std::uint32_t col, double v) {
    if (is_header(m_header_row, row)) {
        // Cells may come in any column order, so the gap is filled with empty Values: a first
        // header cell in column 3 makes four entries, three of them empty.
        if (m_header.size() <= col) m_header.resize(col + 1);
        m_header[col] = Value::num(v);
        touch(row, col);
        return;
    }
    std::size_t r;
    if (!place(row, col, r)) return;
    m_data.set_number(r, col, v);
    // Comes after place() has accepted the row, so a title above the header cannot widen the
    // table.
    touch(row, col);
}

void SheetBuilder::set_text(std::uint32_t row, std::uint32_t col, std::string_view s) {
    if (s.empty()) {
        set_blank(row, col);
        return;
    }
    if (is_header(m_header_row, row)) {
        if (m_header.size() <= col) m_header.resize(col + 1);
        // Markers are not looked up for header cells: a column headed "NA" keeps that name.
        m_header[col] = Value::str(std::string(s));
        touch(row, col);
        return;
    }
    std::size_t r;
    if (!place(row, col, r)) return;
    // A marker leaves an empty cell, but touch() still runs below, so a last row holding only
    // "N/A" is kept where a row of blanks would not be.
    if (is_missing_value_marker(s))
        m_data.set_empty(r, col);
    else
        m_data.set_text(r, col, s);
    touch(row, col);
}

void SheetBuilder::set_datetime(std::uint32_t row, std::uint32_t col, Millis ms) {
    if (is_header(m_header_row, row)) {
        if (m_header.size() <= col) m_header.resize(col + 1);
        // Stays a typed Value until finish(), when value_text turns it into a name such as
        // "2024-03-15 00:00:00".
        m_header[col] = Value::datetime(ms);
        touch(row, col);
        return;
    }
    std::size_t r;
    if (!place(row, col, r)) return;
    m_data.set_datetime(r, col, ms);
    touch(row, col);
}

void SheetBuilder::set_time(std::uint32_t row, std::uint32_t col, Millis ms) {
    if (is_header(m_header_row, row)) {
        if (m_header.size() <= col) m_header.resize(col + 1);
        m_header[col] = Value::time_of_day(ms);
        touch(row, col);
        return;
    }
    std::size_t r;
    if (!place(row, col, r)) return;
    m_data.set_time(r, col, ms);
    touch(row, col);
}

void SheetBuilder::set_bool(std::uint32_t row, std::uint32_t col, bool b) {
    if (is_header(m_header_row, row)) {
        if (m_header.size() <= col) m_header.resize(col + 1);
        m_header[col] = Value::boolean(b);
        touch(row, col);
        return;
    }
    std::size_t r;
    if (!place(row, col, r)) return;
    m_data.set_bool(r, col, b);
    touch(row, col);
}

// Neither grows the table nor calls touch(). It only clears a cell that already exists, which is
// what lets a later blank win over earlier content.
void SheetBuilder::set_blank(std::uint32_t row, std::uint32_t col) {
    if (is_header(m_header_row, row)) {
        if (col < m_header.size()) m_header[col] = Value::empty();
        return;
    }
    std::size_t r;
    if (m_header_row != 0 && row + 1 <= m_header_row) return;
    r = row - m_header_row;
    // A position outside the current table needs no work, because cells added by later growth
    // start out empty.
    if (r < m_data.row_count() && col < m_data.column_count()) m_data.set_empty(r, col);
}

void SheetBuilder::set_missing(std::uint32_t row, std::uint32_t col) {
    if (is_header(m_header_row, row)) {
        if (m_header.size() <= col) m_header.resize(col + 1);
        // The column ends up named as for an empty header cell, but touch() still counts it in the
        // width.
        m_header[col] = Value::empty();
        touch(row, col);
        return;
    }
    std::size_t r;
    if (!place(row, col, r)) return;
    m_data.set_empty(r, col);
    touch(row, col);
}

// Classifies the text once, so that placing it in many cells needs neither another marker search
// nor another hash. An empty text returns the default Blank and leaves the pool alone.
SheetBuilder::InternedText SheetBuilder::intern_text(std::string_view s) {
    InternedText t;
    if (s.empty()) return t;
    t.kind = is_missing_value_marker(s) ? InternedText::Kind::Missing : InternedText::Kind::Text;
    // Marker texts are interned too, since set_interned_text needs the characters when the cell
    // turns out to be a header.
    t.id = m_data.pool().intern(s);
    return t;
}

void SheetBuilder::set_interned_text(std::uint32_t row, std::uint32_t col, InternedText t) {
    if (t.kind == InternedText::Kind::Blank) {
        set_blank(row, col);
        return;
    }
    if (is_header(m_header_row, row)) {
        if (m_header.size() <= col) m_header.resize(col + 1);
        // Read from the pool even for the Missing kind, matching set_text, which keeps markers as
        // header names.
        m_header[col] = Value::str(std::string(m_data.pool().get(t.id)));
        touch(row, col);
        return;
    }
    std::size_t r;
    if (!place(row, col, r)) return;
    if (t.kind == InternedText::Kind::Missing)
        m_data.set_empty(r, col);
    else
        m_data.set_text_id(r, col, t.id);
    touch(row, col);
}

// Counts how often each name has been handed out and tries suffixes until it reaches an unused
// one, so the results are unique. The first holder keeps its name: "a", "a", "a" become "a",
// "a.1", "a.2".
void dedupe_column_names(std::vector<std::string>& names) {
    std::unordered_map<std::string, std::size_t> counts;
    for (auto& name : names) {
        std::string col = name;
        std::size_t cur = counts[col];
        while (cur > 0) {
            counts[col] = cur + 1;
            // The suffix is added to the last candidate, not to the original name. For "a", "a.1",
            // "a" the third name first tries "a.1", finds it taken, and ends as "a.1.1".
            col = col + "." + std::to_string(cur);
            cur = counts[col];
        }
        name = col;
        counts[col] = cur + 1;
    }
}

Table SheetBuilder::finish() {
    const auto width = static_cast<std::size_t>(m_width);
    // With no data cell, m_last_row is still -1 and this is 0: a sheet with only a header gives
    // named columns and no rows.
    const auto rows = static_cast<std::size_t>(m_last_row + 1);
    // Keep only the rows up to the last non-empty one and the columns up to
    // the widest non-empty cell.
    std::vector<std::size_t> keep_rows(std::min(rows, m_data.row_count()));
    for (std::size_t i = 0; i < keep_rows.size(); ++i) keep_rows[i] = i;
    while (m_data.column_count() < width) m_data.add_column({});
    // The columns added just above cover a header that is wider than the data; without them the
    // renaming below would index past the last column.
    m_data.resize_rows(rows);
    Table out;
    if (keep_rows.size() == m_data.row_count() && m_data.column_count() == width) {
        // Moving hands over the cells and the text pool without copying a text.
        out = std::move(m_data);
    } else {
        std::vector<std::size_t> cols(width);
        for (std::size_t i = 0; i < width; ++i) cols[i] = i;
        out = m_data.select_columns(cols);
        if (out.row_count() != rows)
            out = out.select_rows([&] {
                std::vector<std::size_t> r(rows);
                for (std::size_t i = 0; i < rows; ++i) r[i] = i;
                return r;
            }());
    }
    // Comes last because m_data's columns were added with empty names and the final width is
    // settled only now.
    name_columns_from_header(out, m_header, width, m_header_row);
    return out;
}

// The table must already have at least `width` columns. For two "Farmaco" headers the names become
// "Farmaco" and "Farmaco.1", while both keep "Farmaco" as the text written.
void name_columns_from_header(Table& table, const std::vector<Value>& header, std::size_t width,
                              std::uint32_t header_row) {
    std::vector<std::string> names = header_names(header, width, header_row);
    for (std::size_t c = 0; c < width; ++c) {
        table.rename_column(c, std::move(names[c]));
        // Without a header row nothing is recorded, and header_as_written() falls back to the
        // column's name.
        if (header_row == 0) continue;
        table.set_header_as_written(
            c, c < header.size() && !header[c].is_empty() ? value_text(header[c]) : std::string());
    }
}

std::vector<std::string> header_names(const std::vector<Value>& header, std::size_t width,
                                      std::uint32_t header_row) {
    std::vector<std::string> names(width);
    for (std::size_t c = 0; c < width; ++c) {
        if (header_row == 0) {
            // Positions count from zero, so three columns are named "0", "1" and "2".
            names[c] = std::to_string(c);
        } else if (c < header.size() && !header[c].is_empty()) {
            // The header can be shorter than the width when data cells reach further right, hence
            // the bound check. A numeric header 2024.0 becomes "2024".
            names[c] = value_text(header[c]);
        } else {
            names[c] = "Unnamed: " + std::to_string(c);
        }
    }
    // Runs after the placeholders are filled in, as a real header may equal one: the text
    // "Unnamed: 1" in column 0 beside an empty column 1 gives "Unnamed: 1" and "Unnamed: 1.1".
    dedupe_column_names(names);
    return names;
}

}  // namespace orva::reading
