#include "reading/format_readers.h"

namespace orva {
Table read_csv_file(const std::string&, std::uint32_t) { throw ReadError("Lettura .csv non ancora disponibile"); }
Table read_csv_memory(const void*, std::size_t, std::uint32_t) {
    throw ReadError("Lettura .csv non ancora disponibile");
}
}  // namespace orva
