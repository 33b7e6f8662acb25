#pragma once
// The format readers behind read_workbook_table. Each one parses its format
// into SheetBuilder cells; none allocates from sizes the file declares.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/common/progress.h"
#include "core/reading/workbook_reader.h"

namespace orva::reading {

// .xlsx / .xlsm, streamed with libzip and expat. Throws ReadError.
// Every reader takes an optional ProgressState: it reports what it has read
// and throws Cancelled (common/progress.h) soon after a cancel request.
std::vector<SheetTable> read_xlsx_file(const std::string& path, const SheetChoice& sheet,
                                       std::uint32_t header_row, common::ProgressState* progress = nullptr);
std::vector<SheetTable> read_xlsx_memory(const void* data, std::size_t size, const SheetChoice& sheet,
                                         std::uint32_t header_row);

// The decoding side of read_xls_file's isolation on Windows: the helper program orva-xls-decoder
// runs this (arguments: PATH, "index"|"name"|"all", INDEX, NAME) and writes the cells to its
// standard output. Returns its exit status.
int xls_decoder_main(int argc, char** argv);

// .xls (BIFF) through FreeXL. Throws ReadError.
std::vector<SheetTable> read_xls_file(const std::string& path, const SheetChoice& sheet,
                                      std::uint32_t header_row, common::ProgressState* progress = nullptr);

// .csv: comma separated, quoted fields, UTF-8 with or without BOM. Throws ReadError.
Table read_csv_file(const std::string& path, std::uint32_t header_row,
                    common::ProgressState* progress = nullptr);
Table read_csv_memory(const void* data, std::size_t size, std::uint32_t header_row);

}  // namespace orva::reading
