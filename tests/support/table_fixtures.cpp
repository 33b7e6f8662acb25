/*
 * Builds tables in memory, writes small workbooks through libxlsxwriter and reads workbooks back,
 * and gives tests a scratch folder and control of environment variables. Expected data starts as
 * rows of typed values, which go either straight into a table or through a file on disk and back
 * through the reader. Both routes end in tables whose columns can be pulled out as values and
 * compared. The folder has to outlive the use of the files in it, since its destructor deletes
 * them.
 */
#include "table_fixtures.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif
#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace orva::test {

// Columns are added before the rows are sized and filled. Cells beyond the last column are
// dropped: with two columns, the third value of a row is never stored.
reading::Table make_table(const std::vector<std::string>& columns, const Rows& rows) {
    reading::Table t;
    for (const auto& c : columns) t.add_column(c);
    t.resize_rows(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size() && c < columns.size(); ++c) t.set_value(r, c, rows[r][c]);
    return t;
}

std::vector<reading::Value> column_values(const reading::Table& table, std::size_t col) {
    std::vector<reading::Value> out;
    for (std::size_t r = 0; r < table.row_count(); ++r) out.push_back(table.value(r, col));
    return out;
}

void set_environment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
#else
    // The final 1 lets setenv replace a value that already exists.
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

TempDir::TempDir() {
    // Shared by all instances in the process, and atomic so that folders created on several
    // threads get different numbers; the process id separates parallel test processes.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("orva-test-" + std::to_string(getpid()) + "-" + std::to_string(stamp) +
                                   "-" + std::to_string(counter++));
        std::error_code ec;
        // Returns false without throwing both on an error and when the folder already exists, so a
        // taken name just leads to the next counter value. m_path is set only for a folder created
        // here, which keeps the destructor from deleting someone else's.
        if (std::filesystem::create_directory(p, ec)) {
            m_path = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload doesn't throw on a file system failure, which would end the process
    // if it escaped a destructor.
    std::filesystem::remove_all(m_path, ec);
}

void write_workbook(const std::string& path, const std::vector<SheetSpec>& sheets) {
    lxw_workbook* wb = workbook_new(path.c_str());
    // A failed ASSERT returns from this function only, so the calling test goes on unless it
    // checks for the failure itself.
    ASSERT_NE(wb, nullptr) << "cannot create " << path;
    lxw_format* date_fmt = workbook_add_format(wb);
    format_set_num_format(date_fmt, "dd/mm/yyyy");
    lxw_format* datetime_fmt = workbook_add_format(wb);
    format_set_num_format(datetime_fmt, "dd/mm/yyyy hh:mm");
    lxw_format* time_fmt = workbook_add_format(wb);
    format_set_num_format(time_fmt, "hh:mm:ss");
    for (const auto& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.empty() ? nullptr : sheet.name.c_str());
        for (std::size_t c = 0; c < sheet.header.size(); ++c)
            if (!sheet.header[c].empty())
                worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.header[c].c_str(), nullptr);
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            // Row 0 is kept for the header, even when the header is empty, so rows[0] lands in
            // Excel's row 2.
            const auto row = static_cast<lxw_row_t>(r + 1);
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const reading::Value& v = sheet.rows[r][c];
                const auto col = static_cast<lxw_col_t>(c);
                switch (v.type) {
                    case reading::CellType::Empty:
                        break;
                    case reading::CellType::Number:
                        worksheet_write_number(ws, row, col, v.number, nullptr);
                        break;
                    case reading::CellType::Text:
                        worksheet_write_string(ws, row, col, v.text.c_str(), nullptr);
                        break;
                    case reading::CellType::Bool:
                        worksheet_write_boolean(ws, row, col, v.truth ? 1 : 0, nullptr);
                        break;
                    case reading::CellType::DateTime: {
                        // Excel serial: days since 1899-12-30.
                        const double serial =
                            static_cast<double>(v.millis) / reading::kMillisPerDay + 25569.0;
                        // 25569 is the serial of 1970-01-01, so one and a half days of millis give
                        // 25570.5. That value has a remainder and gets the format with hours;
                        // exactly one day gives 25570 and the date-only format.
                        const bool midnight = v.millis % reading::kMillisPerDay == 0;
                        worksheet_write_number(ws, row, col, serial, midnight ? date_fmt : datetime_fmt);
                        break;
                    }
                    case reading::CellType::Time:
                        worksheet_write_number(
                            ws, row, col, static_cast<double>(v.millis) / reading::kMillisPerDay, time_fmt);
                        break;
                }
            }
        }
    }
    // Closing is what writes the file, and it also frees the workbook with its sheets and formats,
    // so none of those pointers may be used afterwards.
    const lxw_error err = workbook_close(wb);
    ASSERT_EQ(err, LXW_NO_ERROR) << "libxlsxwriter: " << lxw_strerror(err);
}

void write_workbook(const std::string& path, const std::vector<std::string>& header, const Rows& rows) {
    write_workbook(path, {SheetSpec{"Foglio1", header, rows}});
}

std::vector<reading::SheetTable> read_all_sheets(const std::string& path) {
    reading::ReadOptions all;
    all.sheet = reading::SheetChoice::all();
    return read_workbook_sheets(path, all);
}

}  // namespace orva::test
