#pragma once
// The "xKaplanM" workbook: the TTD per-patient table, ready for a
// Kaplan-Meier analysis in a statistics program. `durata_mesi` (the time)
// and `xKM` (the event) stand out in bold on yellow from the header down.

#include <cstdint>
#include <string>
#include <vector>

#include "core/analyses/ttd.h"
#include "core/reading/table.h"

namespace orva::analyses {

inline constexpr const char* kXKaplanMSheet = "xKaplanM";
inline constexpr const char* kKaplanMeierSheet = "Kaplan-Meier";

// The per-patient table as a table: columns code, dminT, dmaxT, diff_days,
// dmaxTc, durata_mesi, fup, xKM, one row per patient in patient order. Dates
// are date-times, diff_days and xKM whole numbers, the months unrounded;
// missing values are empty cells.
reading::Table ttd_patient_table(const std::vector<TtdPatient>& patients);

// Writes the workbook. The sheet "xKaplanM": header row in the header style
// (bold, thin borders, centred), then the rows; every cell of durata_mesi and
// xKM, header included, bold with a solid FFFF00 fill (a statistics program
// reads this sheet as it is). The sheet "Kaplan-Meier": the estimate's steps
// (see kaplan_meier.h) in the header style, values rounded to 4 decimals,
// an empty cell where a limit does not exist; then, after an empty row, the
// median and its limits ("n.r." when not reached). Written beside the target
// and renamed. Throws WriteError.
// Returns the count of cells whose text was cut at a cell's length (cut_cells_notice).
std::uint64_t write_xkaplanm_workbook(const std::string& path, const std::vector<TtdPatient>& patients);

// Messages after the export.
inline constexpr const char* kXKaplanMSavedTitle = "Successo";
inline constexpr const char* kXKaplanMSavedQuestion =
    "Tabella xKaplanM salvata con formattazione (Giallo + Bold).\n\nVuoi aprire il file?";
inline constexpr const char* kXKaplanMErrorTitle = "Errore Salvataggio";
std::string xkaplanm_error_text(const std::string& error);  // "Errore durante l'esportazione: {error}"

}  // namespace orva::analyses
