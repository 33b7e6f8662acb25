// libFuzzer target: the whole SmPC analysis (MuPDF pages, page text, section rules, ruled tables,
// reaction table and its rendering) and the three searches on any bytes, then the tables of every
// page as `orva-batch pdf-tables` finds them and lays them out for its workbook. An analysis that
// ends with its error message is the expected answer to a bad document; a crash, a sanitizer
// report, a hang or memory past the limit is a bug.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/smpc/pdf_tables.h"
#include "core/smpc/smpc_analysis.h"
#include "core/smpc/smpc_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orva::smpc::PdfLimits limits;
    limits.max_memory_bytes = 512u << 20;
    limits.seconds_per_page = 5;
    limits.seconds_total = 10;
    const orva::smpc::SmpcAnalysis a = orva::smpc::analyze_smpc_bytes(
        std::string(reinterpret_cast<const char*>(data), size), "fuzz.pdf", nullptr, limits);
    if (a.error && a.error->empty()) __builtin_trap();
    orva::smpc::SmpcSearch search;
    search.set_content(a.section_text, a.box_text(), a.table ? &*a.table : nullptr);
    const std::array<std::string, 3> entries{"comune", "a", "(e+)+$"};
    search.apply(std::nullopt, entries);
    search.navigate(0, 1, entries);
    (void)search.view_rows(entries);

    const orva::smpc::PdfTablesResult tables = orva::smpc::extract_pdf_tables_bytes(
        std::string(reinterpret_cast<const char*>(data), size), {}, nullptr, limits);
    if (tables.error && (tables.error->empty() || !tables.pages.empty())) __builtin_trap();
    for (const orva::smpc::TablesSheet& sheet : orva::smpc::tables_sheets(tables.pages))
        for (const auto& row : sheet.rows)
            if (!sheet.rows.empty() && row.size() != sheet.rows[0].size()) __builtin_trap();
    for (const auto& page : tables.pages)
        for (const auto& t : page.tables)
            for (const auto& m : t.merges)
                if (m.row + m.rows > t.rows.size() || m.col + m.cols > t.rows[m.row].size()) __builtin_trap();
    return 0;
}
