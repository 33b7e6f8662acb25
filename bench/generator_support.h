#pragma once
// What the benchmarks' workbook generators share: a random source that gives the same file on
// every machine, the spreadsheet date serial, and the check of a libxlsxwriter call.

#include <xlsxwriter.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/reading/table.h"

namespace orva::bench {

// splitmix64: the standard distributions differ between library versions, and a generated file
// must be the same on every machine for the figures to compare.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    std::int64_t range(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // True with probability percent / 100.
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    std::uint64_t m_state;
};

// The spreadsheet serial of a date-time: days since 1899-12-30, with the fraction of the day.
inline double excel_serial(reading::Millis ms) {
    return static_cast<double>(ms) / static_cast<double>(reading::kMillisPerDay) + 25569.0;
}
// The serial of a calendar day.
inline double excel_serial(int y, int m, int d) {
    return static_cast<double>(reading::days_from_civil(y, m, d) + 25569);
}

// Throws "{what}: {libxlsxwriter's message}" unless `e` is LXW_NO_ERROR.
inline void check_xlsx(lxw_error e, const char* what) {
    if (e != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(e));
}

}  // namespace orva::bench
