// Feeds arbitrary bytes to the .xlsx reader. A ReadError is the expected
// answer to a bad file; any other exception, a crash, a sanitizer report, a
// hang or a blow-up past -rss_limit_mb is a bug.

#include <cstddef>
#include <cstdint>

#include "core/reading/format_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two header rows cover both paths of the sheet builder (named and
    // numbered columns); every sheet is read so each part gets parsed.
    for (const std::uint32_t header_row : {1u, 0u}) {
        try {
            orva::reading::read_xlsx_memory(data, size, orva::reading::SheetChoice::all(), header_row);
        } catch (const orva::reading::ReadError&) {
            return 0;  // the same bytes fail the same way with the other header row
        }
    }
    return 0;
}
