/*
 * Turns a PDF into its ruled tables page by page, and those tables into an Excel workbook. The two
 * extraction entry points differ only in how the document is opened; a shared routine then reads
 * each requested page, searches it for tables and keeps the character and time totals for the
 * whole document. A cancel passes through to the caller, while other failures end as a message in
 * the result. For export, the tables are flattened to named sheets of strings, and the workbook
 * writer walks the same pages in the same order to pair them with their merged ranges.
 */
#include "core/smpc/pdf_tables.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>

#include "core/export/xlsx_writer.h"
#include "core/smpc/smpc_error.h"

namespace orva::smpc {
namespace {

// An .xlsx worksheet holds at most this many rows and columns. The largest column index, 16,383,
// fits the 16-bit column numbers used below.
constexpr std::size_t kMaxSheetRows = 1'048'576;
constexpr std::size_t kMaxSheetColumns = 16'384;

// Accepts digits only, so a sign, a blank or an empty part is refused. Nine digits give at most
// 999,999,999, which fits an int, so the sum cannot overflow. `out` is written only on success.
bool parse_page_number(std::string_view s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    int n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1) return false;
    out = n;
    return true;
}

// `open` is called inside the try, so a document that cannot be opened is reported like one that
// fails on a later page. `page_count` stays set when the failure comes after the page tree was
// read.
PdfTablesResult run_extraction(const std::function<PdfDocument()>& open, const std::vector<int>& wanted,
                               common::ProgressState* progress, const PdfLimits& limits) {
    PdfTablesResult result;
    const auto started = std::chrono::steady_clock::now();
    try {
        PdfDocument doc = open();
        const int count = doc.page_count();
        result.page_count = count;
        std::vector<int> pages;
        if (wanted.empty()) {
            for (int p = 1; p <= count; ++p) pages.push_back(p);
        } else {
            // If `wanted` names only pages past the end, nothing is read and the result has
            // neither pages nor an error.
            for (const int p : wanted)
                if (p <= count) pages.push_back(p);
        }
        add_progress_total(progress, pages.size());
        std::size_t total_chars = 0;
        for (const int p : pages) {
            const PdfPageContent content = doc.read_page(p - 1, progress);
            // Tested before the table search, so the page that passes the limit costs no search.
            // Exactly `max_total_chars` characters are still accepted.
            total_chars += content.chars.size();
            if (total_chars > limits.max_total_chars)
                throw SmpcError("Il documento contiene più di " + std::to_string(limits.max_total_chars) +
                                " caratteri: è oltre il limite del lettore.");
            result.pages.push_back(PageTables{p, find_ruled_tables(content, progress)});
            report_progress(progress, 1);
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
            // The elapsed time includes opening the document, because the clock started before it.
            if (spent.count() > limits.seconds_total) {
                char seconds[32];
                // %g prints 180.0 as 180, where std::to_string would give 180.000000.
                std::snprintf(seconds, sizeof seconds, "%g", limits.seconds_total);
                throw SmpcError(
                    std::string("L'analisi del documento richiede più di ") + seconds +
                    " secondi: il documento sembra danneggiato o costruito per bloccare il lettore.");
            }
        }
        return result;
    } catch (const common::Cancelled&) {
        // Caught ahead of the other handlers so that a cancel reaches the caller and does not
        // become an error text.
        throw;
    } catch (const SmpcError& e) {
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one.
        result.error = "Memoria insufficiente per analizzare il documento.";
    } catch (const std::exception& e) {
        result.error = std::string("Errore imprevisto durante l'analisi: ") + e.what();
    }
    result.pages.clear();
    return result;
}

}  // namespace

std::optional<std::vector<int>> parse_page_list(std::string_view list) {
    std::vector<int> pages;
    std::size_t b = 0;
    for (;;) {
        // For "2,7-9" the first part is "2" and the second "7-9". An empty list or a trailing
        // comma leaves an empty part, which parse_page_number refuses.
        const std::size_t e = list.find(',', b);
        const std::string_view part =
            list.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
        // Only the first dash splits the part: in "1-2-3" the right side is "2-3", whose dash is
        // not a digit, so the list is refused.
        const std::size_t dash = part.find('-');
        int first = 0, last = 0;
        if (dash == std::string_view::npos) {
            if (!parse_page_number(part, first)) return std::nullopt;
            last = first;
        } else if (!parse_page_number(part.substr(0, dash), first) ||
                   !parse_page_number(part.substr(dash + 1), last) || last < first) {
            return std::nullopt;
        }
        // No document has more pages than the reader opens: a longer range needs no listing.
        last = std::min(last, PdfLimits{}.max_pages + 1);
        for (int p = first; p <= last; ++p) pages.push_back(p);
        if (e == std::string_view::npos) break;
        b = e + 1;
    }
    // "1-3,2-4" lists 1, 2, 3, 2, 3, 4; std::unique drops only equal neighbours, so the sort must
    // come first.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

PdfTablesResult extract_pdf_tables(const std::string& path, const std::vector<int>& pages,
                                   common::ProgressState* progress, const PdfLimits& limits) {
    return run_extraction([&] { return PdfDocument::open_file(path, limits); }, pages, progress, limits);
}

PdfTablesResult extract_pdf_tables_bytes(std::string bytes, const std::vector<int>& pages,
                                         common::ProgressState* progress, const PdfLimits& limits) {
    // Moving the bytes out relies on run_extraction calling `open` just once.
    return run_extraction([&] { return PdfDocument::open_memory(std::move(bytes), limits); }, pages, progress,
                          limits);
}

bool has_tables(const std::vector<PageTables>& pages) {
    return std::any_of(pages.begin(), pages.end(), [](const PageTables& p) { return !p.tables.empty(); });
}

std::vector<TablesSheet> tables_sheets(const std::vector<PageTables>& pages) {
    std::vector<TablesSheet> out;
    for (const PageTables& p : pages) {
        int k = 0;
        for (const RuledTable& t : p.tables) {
            TablesSheet sheet{"p" + std::to_string(p.page) + "_t" + std::to_string(++k), {}};
            for (const TableRow& row : t.rows) {
                std::vector<std::string> cells;
                cells.reserve(row.size());
                // A position without a value becomes an empty string, so the row keeps its full
                // width.
                for (const TableCell& c : row) cells.push_back(c ? *c : std::string());
                sheet.rows.push_back(std::move(cells));
            }
            out.push_back(std::move(sheet));
        }
    }
    return out;
}

std::vector<TablesSheet> write_tables_workbook(const std::string& path,
                                               const std::vector<PageTables>& pages) {
    std::vector<TablesSheet> sheets = tables_sheets(pages);
    exports::XlsxWriter writer(path);
    exports::CellFormat look;
    look.wrap = true;  // a cell's lines stay lines
    look.v_centre = true;
    const exports::FormatId cell_format = writer.format(look);
    std::size_t s = 0;
    for (const PageTables& p : pages) {
        for (const RuledTable& t : p.tables) {
            // tables_sheets made one sheet per table in this same order, so a running index pairs
            // them.
            const TablesSheet& data = sheets[s++];
            // The rows share one width, so the first is enough for the column test. The test has
            // to precede the narrowing casts below.
            if (t.rows.size() > kMaxSheetRows || (!t.rows.empty() && t.rows[0].size() > kMaxSheetColumns))
                throw exports::WriteError::for_path(
                    path, "la tabella " + data.name + " supera le righe o le colonne di un foglio");
            exports::XlsxSheet& sheet = writer.add_sheet(data.name);
            std::vector<std::vector<bool>> covered(t.rows.size(),
                                                   std::vector<bool>(t.rows.empty() ? 0 : t.rows[0].size()));
            for (const CellSpan& m : t.merges) {
                const auto last_row = static_cast<std::uint32_t>(m.row + m.rows - 1);
                const auto last_col = static_cast<std::uint16_t>(m.col + m.cols - 1);
                sheet.merge_text(static_cast<std::uint32_t>(m.row), static_cast<std::uint16_t>(m.col),
                                 last_row, last_col, data.rows[m.row][m.col], cell_format);
                // Marks the whole merged range, its origin too, since merge_text has already
                // written that text.
                for (std::size_t r = m.row; r < m.row + m.rows && r < covered.size(); ++r)
                    for (std::size_t c = m.col; c < m.col + m.cols && c < covered[r].size(); ++c)
                        covered[r][c] = true;
            }
            // Starting at 8 makes a column at least 10 wide; a longest line of 20 bytes gives 22,
            // and one of 70 is cut to 60. Merged cells are skipped below and do not widen a
            // column.
            std::vector<std::size_t> width(covered.empty() ? 0 : covered[0].size(), 8);
            for (std::size_t r = 0; r < t.rows.size(); ++r) {
                for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
                    if (covered[r][c] || !t.rows[r][c] || t.rows[r][c]->empty()) continue;
                    sheet.write_text(static_cast<std::uint32_t>(r), static_cast<std::uint16_t>(c),
                                     *t.rows[r][c], cell_format);
                    std::size_t b = 0;
                    const std::string& text = *t.rows[r][c];
                    for (;;) {  // the longest line, in bytes: enough for a readable width
                        const std::size_t e = text.find('\n', b);
                        width[c] = std::max(width[c], (e == std::string::npos ? text.size() : e) - b);
                        if (e == std::string::npos) break;
                        b = e + 1;
                    }
                }
            }
            for (std::size_t c = 0; c < width.size(); ++c)
                sheet.set_column_width(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(c),
                                       static_cast<double>(std::min<std::size_t>(width[c] + 2, 60)));
        }
    }
    // Reached only once the sheets are filled; a table too large for a sheet throws before this.
    writer.save();
    return sheets;
}

}  // namespace orva::smpc
