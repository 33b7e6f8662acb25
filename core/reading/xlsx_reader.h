#pragma once
// The .xlsx / .xlsm reader with its limits exposed. The suite calls
// read_xlsx_file / read_xlsx_memory (format_readers.h), which use the
// default limits; tests pass lower ones to reach each refusal cheaply.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reading/workbook_reader.h"
#include "reading/xlsx_package.h"

namespace orva::xlsx {

// Caps on the table a sheet may grow into. Cells far apart make the table
// as large as the rectangle they span (nine bytes a cell), so a sheet whose
// rectangle exceeds both the floor and `sparse_factor` times the cells it
// really holds, or `max_cells` at all, is refused instead of filling memory
// with empty cells. A million rows of a hundred full columns still fit.
struct SheetLimits {
    std::uint64_t dense_floor = 32ull << 20;  // cells any sheet may span
    std::uint64_t sparse_factor = 16;         // cells spanned per cell held, beyond the floor
    std::uint64_t max_cells = 128ull << 20;   // cells no sheet may span
};

// Reads the chosen sheet(s) of an open package. Throws ReadError; never
// returns a partial table.
// With `progress`, the bytes inflated are reported against the declared
// sizes of the sheets and shared strings, and a cancel throws Cancelled.
std::vector<SheetTable> read_package(Package& package, const SheetChoice& sheet, std::uint32_t header_row,
                                     const SheetLimits& sheet_limits = {}, ProgressState* progress = nullptr);

std::vector<SheetTable> read_memory(const void* data, std::size_t size, const SheetChoice& sheet,
                                    std::uint32_t header_row, const Limits& limits,
                                    const SheetLimits& sheet_limits = {});

}  // namespace orva::xlsx
