// pdf-tables: the ruled tables of any PDF, found by the SmPC reader's table finder, as JSON and,
// with --xlsx, as a workbook of one sheet per table.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/export/write_error.h"
#include "core/smpc/pdf_tables.h"

namespace orva::cli {
namespace {

// Extracts the ruled tables of a PDF once and feeds that one result to both outputs, the optional
// workbook and the JSON or plain text on stdout. cmd_pdf_tables checks the page list before
// extracting, and writes the workbook before printing, so that the JSON can list what was written.
// Extraction and write errors set the exit status instead of returning early, which means the
// chosen output is still printed after them.
constexpr const char* kHelp =
    "  Le tabelle con righe tracciate delle pagine di FILE (qualunque PDF, anche senza estensione .pdf).\n"
    "  --pages LIST: \"3\", \"1-5\" o \"2,4,7-9\" (da 1; le pagine oltre la fine sono tralasciate);\n"
    "                predefinito: tutte le pagine.\n"
    "  --xlsx OUT:   un foglio per tabella, \"p{pagina}_t{k}\", celle come testi, celle unite unite.\n"
    "                OUT non può essere FILE stesso (né un suo collegamento).\n"
    "  Le celle sotto una cella unita (tranne quella in alto a sinistra) sono null nel JSON e vuote nel\n"
    "  foglio; il testo di una cella ha le sue righe separate da \"\\n\".\n";

// A cell without a value becomes null, which keeps it distinct from a cell whose text is empty.
nlohmann::json cell_json(const smpc::TableCell& c) {
    return c ? nlohmann::json(*c) : nlohmann::json(nullptr);
}

// The nesting follows the result: pages, tables, rows, cells. A page that has no tables but is in
// the result keeps its entry, with an empty list.
nlohmann::json pages_json(const std::vector<smpc::PageTables>& pages) {
    nlohmann::json out = nlohmann::json::array();
    for (const smpc::PageTables& p : pages) {
        nlohmann::json tables = nlohmann::json::array();
        for (const smpc::RuledTable& t : p.tables) {
            nlohmann::json rows = nlohmann::json::array();
            for (const smpc::TableRow& row : t.rows) {
                nlohmann::json cells = nlohmann::json::array();
                for (const smpc::TableCell& c : row) cells.push_back(cell_json(c));
                rows.push_back(std::move(cells));
            }
            // The box is a plain array, so its order is part of the output format: left, top,
            // right, bottom.
            tables.push_back({{"bbox", {t.left, t.top, t.right, t.bottom}}, {"rows", std::move(rows)}});
        }
        out.push_back({{"page", p.page}, {"tables", std::move(tables)}});
    }
    return out;
}

int cmd_pdf_tables(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::string file = a.positional[0];
    // Left empty when --pages is absent, which stands for all pages.
    std::vector<int> pages;
    if (const auto list = a.value("--pages")) {
        const auto parsed = smpc::parse_page_list(*list);
        // A list that can't be parsed is a usage error, raised before the PDF is opened.
        if (!parsed) throw UsageError("--pages vuole \"3\", \"1-5\" o \"2,4,7-9\", non '" + *list + "'");
        pages = *parsed;
    }
    const auto out_path = a.value("--xlsx");
    const bool json = a.has("--json");

    CliOutput out;
    const smpc::PdfTablesResult result = smpc::extract_pdf_tables(file, pages);
    int status = kExitOk;
    nlohmann::json written = nlohmann::json::array();
    if (result.error) {
        out.message(common::MessageKind::Error, "Errore", "Errore:\n" + *result.error);
        status = kExitInput;
    } else if (out_path) {
        // Finding no tables is a warning, not a failure: no workbook is written, "written" stays
        // empty and the status remains kExitOk.
        if (!smpc::has_tables(result.pages)) {
            out.message(common::MessageKind::Warning, "Attenzione", smpc::kNoTablesFound);
        } else {
            try {
                nlohmann::json sheets = nlohmann::json::array();
                for (const smpc::TablesSheet& s : smpc::write_tables_workbook(*out_path, result.pages))
                    sheets.push_back(
                        {{"name", s.name}, {"columns", nlohmann::json::array()}, {"rows", s.rows}});
                // Reached only when write_tables_workbook has returned, so a failed write is not
                // listed. The "columns" lists are empty because the sheets carry no separate
                // header; all the content is under "rows".
                written.push_back({{"path", *out_path}, {"sheets", std::move(sheets)}});
            } catch (const exports::WriteError& e) {
                out.message(common::MessageKind::Error, "Errore",
                            std::string(smpc::kTablesExportFailed) + e.what());
                status = kExitInput;
            }
        }
    }

    if (json) {
        nlohmann::json doc;
        doc["file"] = file;
        // The page count may be unknown, for which the JSON has null rather than 0.
        doc["page_count"] = result.page_count ? nlohmann::json(*result.page_count) : nlohmann::json(nullptr);
        doc["pages"] = pages_json(result.pages);
        doc["written"] = std::move(written);
        out.print_json(std::move(doc));
    } else {
        for (const smpc::PageTables& p : result.pages) {
            // Numbering starts again on each page, in line with the p{pagina}_t{k} sheet names
            // described in the help.
            int k = 0;
            for (const smpc::RuledTable& t : p.tables) {
                // The width shown is that of the first row, and a table without rows is reported
                // as 0 x 0 instead of reading a row that isn't there.
                std::printf("Pagina %d, tabella %d (%zu x %zu)\n", p.page, ++k, t.rows.size(),
                            t.rows.empty() ? std::size_t{0} : t.rows[0].size());
                for (const smpc::TableRow& row : t.rows) {
                    std::string line;
                    for (std::size_t c = 0; c < row.size(); ++c) {
                        if (c) line += " | ";
                        // A missing cell prints as nothing but keeps its separators, and line
                        // breaks become spaces so that a table row stays on one line. The cells
                        // "A\nB", null and "C" give "A B |  | C".
                        std::string text = row[c] ? *row[c] : std::string();
                        for (char& ch : text)
                            if (ch == '\n') ch = ' ';
                        line += text;
                    }
                    std::printf("  %s\n", line.c_str());
                }
            }
        }
    }
    return status;
}

const CommandSpec kCommand{
    .name = "pdf-tables",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--pages", .value = "LIST"}, {.name = "--xlsx", .value = "OUT"}, {.name = "--json"}},
    .run = cmd_pdf_tables,
    .place = 9,
    .usage_note = " (--help: dettagli)",
    .help_switch = HelpSwitch::LongAndShort,
    .help_prefix = "",
    .help = kHelp,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
