#pragma once
// What the benchmarks' workbook generators share: a random source that gives the same file on
// every machine, the spreadsheet date serial, and the check of a libxlsxwriter call.

#include <xlsxwriter.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/reading/table.h"

namespace orva::bench {

// splitmix64: the standard distributions differ between library versions, and a generated file
// must be the same on every machine for the figures to compare.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    std::int64_t range(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // True with probability percent / 100.
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    std::uint64_t m_state;
};

// The spreadsheet serial of a date-time: days since 1899-12-30, with the fraction of the day.
inline double excel_serial(reading::Millis ms) {
    return static_cast<double>(ms) / static_cast<double>(reading::kMillisPerDay) + 25569.0;
}
// The serial of a calendar day.
inline double excel_serial(int y, int m, int d) {
    return static_cast<double>(reading::days_from_civil(y, m, d) + 25569);
}

// Throws "{what}: {libxlsxwriter's message}" unless `e` is LXW_NO_ERROR.
inline void check_xlsx(lxw_error e, const char* what) {
    if (e != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(e));
}

// The plainest write of a table's cells into `sheet`, the header (when `with_header`) as texts in
// the first row: numbers and truths as they are, texts inline, date-times as serials in
// `date_format` and times as fractions of a day in `time_format` (either may be null: no style),
// empty cells skipped. The benchmarks' floor for every workbook writer. Gives the first error (a
// null `sheet`, one libxlsxwriter could not add, counts as out of memory).
inline lxw_error write_cells_plainly(lxw_worksheet* sheet, const reading::Table& t, bool with_header,
                                     lxw_format* date_format, lxw_format* time_format) {
    if (!sheet) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_error err = LXW_NO_ERROR;
    for (std::size_t c = 0; with_header && c < t.column_count() && !err; ++c)
        err =
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), t.column(c).name().c_str(), nullptr);
    const lxw_row_t first = with_header ? 1 : 0;
    for (std::size_t r = 0; r < t.row_count() && !err; ++r) {
        const auto row = static_cast<lxw_row_t>(r + first);
        for (std::size_t c = 0; c < t.column_count() && !err; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            switch (t.type(r, c)) {
                case reading::CellType::Empty:
                    break;
                case reading::CellType::Number:
                    err = worksheet_write_number(sheet, row, col, t.number(r, c), nullptr);
                    break;
                case reading::CellType::Text:
                    // Pool texts are whole std::strings, so the view is NUL-terminated, as
                    // libxlsxwriter wants (the suite's writer relies on the same).
                    err = worksheet_write_string(sheet, row, col, t.text(r, c).data(), nullptr);
                    break;
                case reading::CellType::DateTime:
                    err = worksheet_write_number(sheet, row, col, excel_serial(t.millis(r, c)), date_format);
                    break;
                case reading::CellType::Time:
                    err = worksheet_write_number(
                        sheet, row, col,
                        static_cast<double>(t.millis(r, c)) / static_cast<double>(reading::kMillisPerDay),
                        time_format);
                    break;
                case reading::CellType::Bool:
                    err = worksheet_write_boolean(sheet, row, col, t.truth(r, c), nullptr);
                    break;
            }
        }
    }
    return err;
}

}  // namespace orva::bench
