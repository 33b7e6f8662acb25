#pragma once
// Helpers for the tests: tables built in memory, small workbooks written with
// libxlsxwriter directly (so the reader under test reads a file it did not
// write), every sheet of a workbook read back, and a temporary folder that
// removes itself.

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/paths.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"
#include "files.h"

namespace orva::test {

// Cell shorthands, and instants for expected values; a test takes them all with
// `using namespace test::cells;`.
inline namespace cells {

inline reading::Value E() {
    return reading::Value::empty();
}
inline reading::Value N(double v) {
    return reading::Value::num(v);
}
inline reading::Value S(std::string s) {
    return reading::Value::str(std::move(s));
}
inline reading::Value B(bool b) {
    return reading::Value::boolean(b);
}
inline reading::Value D(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
    return reading::Value::datetime(reading::millis_from_civil(y, m, d, hh, mi, ss));
}
// The instant itself, for expected values.
inline reading::Millis at(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0, int ms = 0) {
    return reading::millis_from_civil(y, m, d, hh, mi, ss, ms);
}

}  // namespace cells

using Rows = std::vector<std::vector<reading::Value>>;

// A table with these columns and rows (a short row leaves its last cells
// empty).
reading::Table make_table(const std::vector<std::string>& columns, const Rows& rows);

// Column `col` of `table` as values, for comparisons.
std::vector<reading::Value> column_values(const reading::Table& table, std::size_t col);

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Path of a file in the folder.
    std::string file(const std::string& name) const {
        return platform::path_to_utf8(m_path / platform::path_from_utf8(name));
    }

private:
    std::filesystem::path m_path;
};

// Sets (or, with nullptr, removes) a variable of this process's environment, on every system.
void set_environment(const char* name, const char* value);

struct SheetSpec {
    std::string name;
    std::vector<std::string> header;  // row 1
    Rows rows;                        // rows 2, 3, ...
};

// Writes an .xlsx workbook: texts as shared strings, numbers, truth values,
// date-times as numbers with the date format "dd/mm/yyyy hh:mm" (midnight
// values with "dd/mm/yyyy"), times of day with "hh:mm:ss"; empty cells are
// not written. Fails the current test (ADD_FAILURE) when libxlsxwriter
// reports an error.
void write_workbook(const std::string& path, const std::vector<SheetSpec>& sheets);
void write_workbook(const std::string& path, const std::vector<std::string>& header, const Rows& rows);

// Every sheet of the workbook at `path`, in order, read by our reader (ReadError when it cannot).
std::vector<reading::SheetTable> read_all_sheets(const std::string& path);

}  // namespace orva::test
