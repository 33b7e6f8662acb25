// orva-bench-generate OUT [N]: writes the benchmarks' universal working file
// of N records (200,000 by default) to OUT.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "universal_generator.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT.xlsx [rows]\n", argv[0]);
        return 2;
    }
    std::size_t rows = orva::bench::kDefaultRows;
    if (argc == 3) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(argv[2], &end, 10);
        // The whole argument must be digits that parse: "12x" stops at the x, "abc" gives 0, and a
        // value too large for the type comes back as its maximum, above the limit.
        if (!end || *end != '\0' || n == 0 || n >= 1'048'575) {
            std::fprintf(stderr, "invalid row count: %s (1..1048574)\n", argv[2]);
            return 2;
        }
        rows = static_cast<std::size_t>(n);
    }
    // A failed write exits with 1, which a script can tell from the 2 of a wrong argument.
    try {
        orva::bench::generate_universal_workbook(argv[1], rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%s: %zu rows\n", argv[1], rows);
    return 0;
}
