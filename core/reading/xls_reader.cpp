#include "reading/format_readers.h"

namespace orva {
std::vector<SheetTable> read_xls_file(const std::string&, const SheetChoice&, std::uint32_t) {
    throw ReadError("Lettura .xls non ancora disponibile");
}
}  // namespace orva
