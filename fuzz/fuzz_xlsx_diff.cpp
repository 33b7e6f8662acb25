// Differential target: the same workbook bytes through the reference .xlsx
// reader (expat) and through the fast scanner, with the pieces and reads at
// their usual size and tiny. The product path (fast, falling back to the
// reference) must give exactly the reference's outcome: the same sheets,
// names, columns and cells (type and value), or the same refusal with the
// same message. The fast path alone may decline, but when it gives tables
// they must be the reference's, and it must never read what the reference
// refuses. Any difference aborts with both outcomes printed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/reading/xlsx_reader.h"
#include "sheet_dump.h"

namespace {

std::string outcome(const std::uint8_t* data, std::size_t size, std::uint32_t header_row,
                    const orva::reading::xlsx::ReadTuning& tuning) {
    return orva::test::read_outcome([&] {
        return orva::reading::xlsx::read_memory(data, size, orva::SheetChoice::all(), header_row,
                                                orva::reading::xlsx::Limits{}, {}, tuning);
    });
}

[[noreturn]] void differ(const char* what, const std::string& reference, const std::string& other) {
    std::fprintf(stderr, "%s differs from the reference\n--- reference\n%s\n--- %s\n%s\n", what,
                 reference.c_str(), what, other.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orva::reading::xlsx::ReadTuning tunings[2];
    tunings[0].threads = 2;
    tunings[1].threads = 3;
    tunings[1].chunk_bytes = 256;
    tunings[1].read_bytes = 4096;
    for (const std::uint32_t header_row : {1u, 0u}) {
        orva::reading::xlsx::ReadTuning reference;
        reference.path = orva::reading::xlsx::ScanPath::Reference;
        const std::string want = outcome(data, size, header_row, reference);
        for (auto tuning : tunings) {
            tuning.path = orva::reading::xlsx::ScanPath::Automatic;
            const std::string got = outcome(data, size, header_row, tuning);
            if (got != want) differ("the product path", want, got);
            tuning.path = orva::reading::xlsx::ScanPath::FastOnly;
            try {
                const std::string fast = outcome(data, size, header_row, tuning);
                if (fast != want) differ("the fast path", want, fast);
            } catch (const orva::reading::xlsx::FastPathDeclined&) {
            }
        }
    }
    return 0;
}
