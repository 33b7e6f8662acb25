/*
 * Renders a table as right-aligned plain text in two passes. The first turns every cell into a
 * string, column by column, and records each column's widest entry; the second walks line by line
 * and pads to those widths. Lengths are counted in code points throughout, so accented text stays
 * aligned.
 */
#include "core/reading/text_table.h"

namespace orva::reading {

std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so "è", two bytes long,
    // counts as 1.
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string preview_cell_text(const Table& table, std::size_t row, std::size_t col, bool decimal) {
    if (table.type(row, col) != CellType::DateTime) return cell_text(table, row, col, decimal);
    const Millis ms = table.millis(row, col);
    std::string out = format_date_dmy(ms, '/');
    if (ms != floor_to_day(ms)) {
        const std::string full = format_datetime(ms);  // yyyy-mm-dd hh:mm:ss[.ffffff]
        // The substring starts at the blank itself, so 15/03/2024 gains " 10:30:00" without a
        // separator being added.
        out += full.substr(full.find(' '));
    }
    return out;
}

std::string text_table(const Table& table, const std::vector<bool>& decimal, PreviewDates dates) {
    const std::size_t cols = table.column_count();
    if (cols == 0) return {};
    const std::size_t rows = table.row_count();
    // Cells as text, column by column, then widths.
    std::vector<std::vector<std::string>> cells(cols);
    std::vector<std::size_t> width(cols, 0);
    for (std::size_t c = 0; c < cols; ++c) {
        const bool dec = c < decimal.size() ? static_cast<bool>(decimal[c]) : column_is_decimal(table, c);
        auto& col = cells[c];
        col.reserve(rows + 1);
        col.push_back(table.column(c).name());
        for (std::size_t r = 0; r < rows; ++r)
            col.push_back(table.is_empty(r, c)              ? std::string("NaN")
                          : dates == PreviewDates::DayFirst ? preview_cell_text(table, r, c, dec)
                                                            : cell_text(table, r, c, dec));
        for (const auto& s : col) width[c] = std::max(width[c], utf8_length(s));
    }
    std::string out;
    for (std::size_t line = 0; line <= rows; ++line) {
        if (line) out.push_back('\n');
        for (std::size_t c = 0; c < cols; ++c) {
            if (c) out.append(2, ' ');
            const std::string& s = cells[c][line];
            // This cannot wrap below zero: width[c] is the maximum over this same column, header
            // included.
            out.append(width[c] - utf8_length(s), ' ');
            out += s;
        }
    }
    return out;
}

}  // namespace orva::reading
