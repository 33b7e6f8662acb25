#include "reading/format_readers.h"

namespace orva {
std::vector<SheetTable> read_xlsx_file(const std::string&, const SheetChoice&, std::uint32_t) {
    throw ReadError("Lettura .xlsx non ancora disponibile");
}
std::vector<SheetTable> read_xlsx_memory(const void*, std::size_t, const SheetChoice&, std::uint32_t) {
    throw ReadError("Lettura .xlsx non ancora disponibile");
}
}  // namespace orva
