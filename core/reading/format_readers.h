#pragma once
// The format readers behind read_workbook_table. Each one parses its format
// into SheetBuilder cells; none allocates from sizes the file declares.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reading/workbook_reader.h"

namespace orva {

// .xlsx / .xlsm, streamed with libzip and expat. Throws ReadError.
std::vector<SheetTable> read_xlsx_file(const std::string& path, const SheetChoice& sheet, std::uint32_t header_row);
std::vector<SheetTable> read_xlsx_memory(const void* data, std::size_t size, const SheetChoice& sheet,
                                         std::uint32_t header_row);

// .xls (BIFF) through FreeXL. Throws ReadError.
std::vector<SheetTable> read_xls_file(const std::string& path, const SheetChoice& sheet, std::uint32_t header_row);

// .csv: comma separated, quoted fields, UTF-8 with or without BOM. Throws ReadError.
Table read_csv_file(const std::string& path, std::uint32_t header_row);
Table read_csv_memory(const void* data, std::size_t size, std::uint32_t header_row);

}  // namespace orva
