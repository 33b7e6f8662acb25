#pragma once
// The .xlsx / .xlsm reader with its limits exposed. The suite calls
// read_xlsx_file / read_xlsx_memory (format_readers.h), which use the
// default limits; tests pass lower ones to reach each refusal cheaply.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/reading/workbook_reader.h"
#include "core/reading/xlsx_package.h"

namespace orva::reading::xlsx {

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

// Which scanner reads the worksheets and shared strings. The fast one
// (several threads, its own tokeniser) gives the same tables as the
// reference over expat; where it cannot vouch for a part (anything unusual,
// anything refused) the read goes on with the reference, so refusals and
// their messages are the reference's. Tests and the differential fuzz
// target pick one path on purpose.
enum class ScanPath {
    Automatic,  // fast, then the reference where the fast one declines
    Reference,  // expat only
    FastOnly,   // fast only: where it declines, throw FastPathDeclined
};

struct FastPathDeclined : std::runtime_error {
    FastPathDeclined() : std::runtime_error("fast xlsx scan declined") {}
};

struct ReadTuning {
    ScanPath path = ScanPath::Automatic;
    unsigned threads = 0;                 // scanning threads; 0: from the hardware
    std::size_t chunk_bytes = 1u << 20;   // sheet XML per piece scanned on its own
    std::size_t read_bytes = 256u << 10;  // bytes inflated per read
};

// Reads the chosen sheet(s) of an open package. Throws ReadError; never
// returns a partial table.
// With `progress`, the bytes inflated are reported against the declared
// sizes of the sheets and shared strings, and a cancel throws Cancelled.
std::vector<SheetTable> read_package(Package& package, const SheetChoice& sheet, std::uint32_t header_row,
                                     const SheetLimits& sheet_limits = {},
                                     common::ProgressState* progress = nullptr,
                                     const ReadTuning& tuning = {});

std::vector<SheetTable> read_memory(const void* data, std::size_t size, const SheetChoice& sheet,
                                    std::uint32_t header_row, const Limits& limits,
                                    const SheetLimits& sheet_limits = {}, const ReadTuning& tuning = {});

}  // namespace orva::reading::xlsx
