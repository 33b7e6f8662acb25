#pragma once
// The one way the suite reads a worksheet into a table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/common/progress.h"
#include "core/reading/read_error.h"
#include "core/reading/table.h"

namespace orva::reading {

// Which sheet(s) to read.
struct SheetChoice {
    enum class Kind { Index, Name, All };
    Kind kind = Kind::Index;
    std::size_t index = 0;  // from 0
    std::string name;

    static SheetChoice by_index(std::size_t i) { return {Kind::Index, i, {}}; }
    static SheetChoice by_name(std::string n) { return {Kind::Name, 0, std::move(n)}; }
    static SheetChoice all() { return {Kind::All, 0, {}}; }
};

struct ReadOptions {
    SheetChoice sheet;             // first sheet by default
    std::uint32_t header_row = 1;  // 1-based row of the column names; 0 for none
    // The dashboard's single-delivery switch and the universal file's path:
    // when the switch is on and `path` is that file, the rows marked "yes"
    // in the Single Delivery column are left out.
    bool exclude_single_delivery = false;
    std::string universal_file_path;
    // Optional: where the read reports the bytes it has read, and where a
    // cancel request stops it (the read then throws Cancelled, from
    // common/progress.h, and returns nothing). Not owned.
    common::ProgressState* progress = nullptr;
};

struct SheetTable {
    std::string name;
    Table table;
};

// Reads one sheet (.xlsx, .xlsm, .xls, .csv chosen by the file's contents and
// extension). Throws ReadError with an Italian message when the file is
// missing, not a workbook, protected, hostile or has no such sheet; never
// returns a partial table. With SheetChoice::all() the first sheet is
// returned (use read_workbook_sheets for all of them).
Table read_workbook_table(const std::string& path, const ReadOptions& options = {});

// Same, giving the sheet's name too; with SheetChoice::all() every sheet in
// workbook order. The single-delivery filter applies to single-sheet reads
// only (a read of several sheets at once writes a DEBUG line and is left
// unfiltered).
std::vector<SheetTable> read_workbook_sheets(const std::string& path, const ReadOptions& options = {});

// Reads from memory (the fuzz targets and tests use these). `extension_hint`
// is used only when the contents do not tell the format (".csv").
std::vector<SheetTable> read_workbook_bytes(const void* data, std::size_t size, const ReadOptions& options,
                                            const std::string& extension_hint = {});

// The single-delivery filter alone, on a table already read from `path`.
// Returns the table unchanged when the filter does not apply; writes a DEBUG
// console line on an unexpected failure and returns the table unfiltered.
Table apply_single_delivery_filter(Table table, const std::string& path, const ReadOptions& options);

}  // namespace orva::reading
