#pragma once
// A synthetic universal working file for the benchmarks: the columns and the
// mix of cell kinds the analysts' exports carry, at any size, the same sheet
// and shared strings for the same row count and seed (only the creation time in
// the document properties differs between runs).

#include <cstddef>
#include <cstdint>
#include <string>

namespace orva::bench {

inline constexpr std::size_t kDefaultRows = 200'000;
inline constexpr std::uint64_t kDefaultSeed = 0x0A11'2024'0315'0001ULL;

// Writes a workbook of one sheet, a header row and `rows` records to `path`
// (overwritten), through libxlsxwriter with its shared string table. Twenty
// columns: id, id_oper, code (mostly "PZ000123" texts, some numbers), ddn and
// dos (date cells in two custom formats), sex (M/F, some lower-case, some
// blank), drug_id (numbers and texts, some "101.0"), mg (numbers with
// empties), pdd (decimals), Single Delivery ("yes"/"no"/empty), hospital,
// dminT and dmaxT (built-in date format), four formula cells with stored
// results (some empty), mg_del, diff_days and a note with many distinct texts.
// Records come in per-patient blocks, deliveries in date order. Throws
// std::runtime_error when the file cannot be written.
void generate_universal_workbook(const std::string& path, std::size_t rows = kDefaultRows,
                                 std::uint64_t seed = kDefaultSeed);

}  // namespace orva::bench
