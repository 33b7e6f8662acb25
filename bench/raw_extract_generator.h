#pragma once
// A synthetic raw dispensing extract for the data-preparation benchmarks: the
// rows a hospital system exports before the record grouper collapses them,
// several rows per delivery (one per vial or batch), the same sheet and shared
// strings for the same sizes and seed.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orva::bench {

inline constexpr std::size_t kDefaultRawRows = 200'000;
inline constexpr std::size_t kDefaultRawRecords = 20'000;
inline constexpr std::uint64_t kDefaultRawSeed = 0x0A11'2024'0315'0002ULL;

// Writes one sheet "Estrazione" of `rows` rows making `records` distinct
// (code, dos) records (rows / records rows each, the rest spread over the
// first records), through libxlsxwriter. Columns as an export names them:
// "code" (texts like PZ000123, 5 % of the patients numeric), "DOS" (date
// cells), "DDN" (dates, 3 % of the patients as day-first texts), "Sex",
// "Drug_ID" (numbers and texts), "MG" (numbers, 2 % empty), "Lotto" (batch texts),
// "Reparto", "Hospital" and "Note" (many distinct texts). Records belong to
// patients of five deliveries each, four weeks apart. Throws
// std::runtime_error when the file cannot be written.
void generate_raw_extract(const std::string& path, std::size_t rows = kDefaultRawRows,
                          std::size_t records = kDefaultRawRecords, std::uint64_t seed = kDefaultRawSeed);

}  // namespace orva::bench
