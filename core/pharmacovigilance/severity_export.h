#pragma once
// The three reports of the severity ranking, each written from the result as
// shown, in its order and with its row colours; every cell is the export
// value (`format_val`), so a cell shown blank is written as 0.
//
// - Workbook: one sheet "Dati Processati"; the header in white bold on
//   4472C4, centred; each row in its fill, text colour and weight, text
//   columns (name containing "adr") left-aligned and 25 wide, the others
//   centred and 15 wide. Values keep their type.
// - PDF: A4 landscape; the title "Analisi Segnalazioni ADR x feedback" on
//   every page, the column headings on the first; rows of 6 mm in their
//   colours; text columns 110.8 mm, the others sharing 166.2 mm; the file's
//   name and "Pagina n di m" in the footer of every page.
// - HTML: a plain page with the heading "Analisi Segnalazioni ADR" and one
//   table in the same colours; names and values escaped, no script.
//
// Every writer goes through a temporary file beside the target and throws
// WriteError (an earlier file at the target is then left as it was).

#include <cstdint>
#include <string>

#include "core/pharmacovigilance/severity.h"

namespace orva::pv {

inline constexpr const char* kSeveritySheetName = "Dati Processati";
inline constexpr const char* kSeverityPdfTitle = "Analisi Segnalazioni ADR x feedback";

// Returns the count of cells whose text was cut at a cell's length (cut_cells_notice).
std::uint64_t write_severity_workbook(const std::string& path, const SeverityResult& result);
void write_severity_pdf(const std::string& path, const SeverityResult& result);

// The page's text.
std::string severity_html(const SeverityResult& result);
void write_severity_html(const std::string& path, const SeverityResult& result);

// PDF column widths in millimetres, in column order.
std::vector<double> severity_pdf_widths(const SeverityResult& result);

}  // namespace orva::pv
