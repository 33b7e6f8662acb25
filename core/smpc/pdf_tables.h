#pragma once
// The ruled tables of any PDF, page by page, and the workbook they are exported to: what
// `orva-batch pdf-tables` prints and writes, and what the SmPC reader's "Esporta tabelle (Excel)"
// writes for the tables of section 4.8.
//
// The document is read with the reader's bounds (pdf_source.h): the same refusals of damaged,
// encrypted and hostile files, the per-page and whole-document limits, and a cancel seen in
// `progress` between and inside pages.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/progress.h"
#include "core/smpc/pdf_source.h"
#include "core/smpc/ruled_tables.h"

namespace orva::smpc {

struct PdfTablesResult {
    std::optional<int> page_count;     // set once the page tree was read
    std::vector<PageTables> pages;     // one per page asked for that exists, in page order
    std::optional<std::string> error;  // the failure in Italian; `pages` is then empty
};

// The pages of "3", "1-5" or "2,4,7-9" (from 1; any order; repeats once), ascending. nullopt for
// any other form (a zero, a descending range, a blank part).
std::optional<std::vector<int>> parse_page_list(std::string_view list);

// The tables of `pages` (every page when empty; pages past the end left out). Never throws but
// Cancelled; a failure is in `error`.
PdfTablesResult extract_pdf_tables(const std::string& path, const std::vector<int>& pages = {},
                                   common::ProgressState* progress = nullptr, const PdfLimits& limits = {});
// The same on a document in memory (the fuzz target and the benchmark).
PdfTablesResult extract_pdf_tables_bytes(std::string bytes, const std::vector<int>& pages = {},
                                         common::ProgressState* progress = nullptr,
                                         const PdfLimits& limits = {});

// One sheet of the tables workbook: "p{page}_t{k}", its cells as texts ("" for a position under a
// merged cell).
struct TablesSheet {
    std::string name;
    std::vector<std::vector<std::string>> rows;
};

// The sheets the workbook of `pages` holds, in order (k counts from 1 on each page).
std::vector<TablesSheet> tables_sheets(const std::vector<PageTables>& pages);

// Writes the workbook (one sheet per table, cells as texts, merged cells merged) to `path`
// through a temporary file beside it. Returns its sheets. Throws WriteError.
std::vector<TablesSheet> write_tables_workbook(const std::string& path, const std::vector<PageTables>& pages);

// Whether any page holds a table.
bool has_tables(const std::vector<PageTables>& pages);

inline constexpr const char* kNoTablesFound = "Nessuna tabella trovata.";
inline constexpr const char* kTablesExportFailed = "Impossibile esportare il file Excel: ";

}  // namespace orva::smpc
