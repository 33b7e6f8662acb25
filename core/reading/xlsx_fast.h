#pragma once
// The fast read of the worksheets and shared strings of an .xlsx package:
// the sheet XML is inflated on its own thread in pieces cut in front of
// <row> tags, the pieces are scanned by several threads at once (the
// scanner of xlsx_scan.h), the shared strings are inflated and scanned at
// the same time on another thread, and the cells are placed into the table
// in parallel once everything is scanned.
//
// It gives exactly the table the reference read (expat) gives, or throws
// scan::Decline when it cannot vouch for that: a part that is not
// well-formed or outside the tokeniser's subset, any refusal (limits,
// coordinates, damaged data), and sheets whose cells come out of order. The
// caller then reads the same parts with the reference, which gives the
// table or the refusal and its message. Cancelled and bad_alloc pass
// through as they are. No thread outlives the call.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/reading/workbook_reader.h"
#include "core/reading/xlsx_format.h"
#include "core/reading/xlsx_package.h"
#include "core/reading/xlsx_reader.h"

namespace orva::reading::xlsx::fast {

struct SheetJob {
    std::string name;
    std::string part;  // empty for a sheet without cells (chart sheets)
};

struct Context {
    Package& package;
    std::optional<std::uint64_t> shared_strings;  // part index, when the workbook has one
    const std::vector<NumberKind>& styles;
    bool date1904 = false;
    std::uint32_t header_row = 1;
    const SheetLimits& sheet_limits;
    common::ProgressState* progress = nullptr;  // reported from the calling thread only
    const ReadTuning& tuning;
};

std::vector<SheetTable> read_sheets(const Context& context, const std::vector<SheetJob>& sheets);

// Scanning threads a read uses: the tuning's, or from the hardware (at
// least 1, at most 4: the inflater is the bottleneck beyond that).
unsigned scan_threads(const ReadTuning& tuning);

}  // namespace orva::reading::xlsx::fast
