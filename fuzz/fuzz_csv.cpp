// Feeds arbitrary bytes to the .csv reader. A ReadError is the expected
// answer to bad input; anything else is a bug.

#include <cstddef>
#include <cstdint>

#include "core/reading/format_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte, when there is one, picks the header row (0 to 3), so
    // header handling is fuzzed too; the rest is the file.
    std::uint32_t header_row = 1;
    if (size > 0) {
        header_row = data[0] % 4;
        ++data;
        --size;
    }
    try {
        orva::reading::read_csv_memory(data, size, header_row);
    } catch (const orva::reading::ReadError&) {
    }
    return 0;
}
