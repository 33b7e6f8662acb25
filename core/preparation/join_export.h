#pragma once
// The "Consolidato" workbook of the join aggregator.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/preparation/join_aggregate.h"

namespace orva::preparation {

inline constexpr const char* kConsolidatedSheet = "Consolidato";
inline constexpr const char* kConsolidatedDateFormat = "DD-MM-YYYY";

// Writes one sheet "Consolidato": the header row bold with a thin border on
// every side, then one row per group; every cell, header included, centred
// horizontally and vertically; the data cells of the columns marked in
// `date_format` with the number format "DD-MM-YYYY". Values keep their kind
// (numbers, texts, dates). Written beside the target and renamed into place;
// throws WriteError, leaving any earlier file at `path` as it was.
// Returns the count of cells whose text was cut at a cell's length (cut_cells_notice).
std::uint64_t write_consolidated_workbook(const std::string& path, const ConsolidatedTable& consolidated);

// The save dialog's initial name: "consolidato_{file name of Table 1}", or
// "consolidato.xlsx" without a Table 1 path.
std::string consolidated_file_name(std::string_view table1_path);

// The question after the export: "Successo" / "File salvato e allineato al centro in:\n{path}\n\nVuoi aprire
// il file?".
inline constexpr const char* kConsolidatedSavedTitle = "Successo";
std::string consolidated_saved_question(std::string_view path);

// The error box of a failed export: "Errore" / "Errore durante l'elaborazione: {error}".
inline constexpr const char* kConsolidatedErrorTitle = "Errore";
std::string consolidated_error_text(std::string_view error);

// The file name of a path without its folder (either separator).
std::string join_file_name(std::string_view path);

}  // namespace orva::preparation
