// severity: the severity and PT ranking window (ExcelProcessorApp) after
// "Carica File Excel" has picked FILE, then the searches, removals, another
// load and the three exports, in that order.

#include <cstdio>
#include <optional>
#include <set>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/pv_cli.h"
#include "core/export/xlsx_writer.h"
#include "core/pharmacovigilance/severity.h"
#include "core/pharmacovigilance/severity_export.h"

namespace orva::cli {
namespace {

// Runs the severity command: a SeverityRun holds the state of the window, and cmd_severity takes
// it through the first load, the search and the removals before handing it to finish_pv_run. Load,
// search and removal each lead to process(), which rebuilds the ranking from the table, the search
// fields and the excluded reactions. The exports, the JSON and the text output read that one
// ranking. What the window would show as a dialog goes to CliOutput as a message, so a failed
// read, rebuild or export is reported and the state from before it stays usable.
constexpr const char* kHelp =
    "\n"
    "La finestra \"Analisi gravità e PT\" dopo il caricamento di FILE (.csv come testo separato\n"
    "da virgole, altrimenti il primo foglio), poi nell'ordine: i campi di ricerca, le rimozioni\n"
    "(risposta sì), il caricamento di FILE2 (le rimozioni restano), le esportazioni.\n"
    "\n"
    "Dettagli scelti:\n"
    "  - una cella data o vero/falso si mostra ed esporta nella sua forma testuale\n"
    "    (2024-03-15 00:00:00, True); in classifica un vero/falso conta 1 o 0, una data 0;\n"
    "  - un testo numerico oltre l'intervallo di un double (1e400) non è un numero;\n"
    "  - nel PDF un testo più largo della sua cella è tagliato al bordo della cella.\n";

class SeverityRun {
public:
    // The output is held by reference and must outlive the run. The read options are kept because
    // load() may be called again for another file, which is then read under the same options.
    SeverityRun(CliOutput& out, reading::ReadOptions options) : m_out(out), m_options(std::move(options)) {}

    void load(const std::string& path) {
        // Set before the read, so the label names the chosen file even when reading it fails.
        m_label = pv::severity_file_label(path);
        try {
            // The table is replaced once the read has returned. If it throws, the table of an
            // earlier load and the ranking built from it stay as they were.
            m_table = pv::read_severity_file(path, m_options);
        } catch (const std::exception& e) {
            m_out.message(common::MessageKind::Error, pv::kErrorTitle, pv::read_error_text(e.what()));
            return;
        }
        // Neither the search fields nor the exclusions are reset here, so a second file is ranked
        // with the searches and removals made on the first.
        process();
    }

    void search(const pv::SeverityFields& fields) {
        // Stored even when no table is loaded: process() reads the fields from here, so a later
        // load applies them.
        m_fields = fields;
        if (m_table && pv::severity_search_changed(m_last_search, m_fields)) process();
    }

    // Removes the first shown row whose reaction text equals the argument. The comparison uses
    // shown_text, so the caller gives the reaction as it is displayed. A reaction that the current
    // ranking doesn't show, for instance because a search filtered it out, is ignored without a
    // message.
    void remove(const std::string& reaction) {
        if (!m_shown) return;
        for (std::size_t i = 0; i < m_shown->rows.size(); ++i) {
            // The reaction column is optional in the layout; without it no row can match.
            if (!m_shown->layout.reaction) return;
            if (pv::shown_text(m_shown->rows[i].values[*m_shown->layout.reaction]) != reaction) continue;
            const auto text = pv::removable_reaction(*m_shown, i);
            // The first match decides: if that row can't be removed, as when removable_reaction
            // gives nothing for it, later rows with the same text are not tried.
            if (!text) return;
            // The question is written out and its answer taken as yes, so the removal follows at
            // once.
            m_out.message(common::MessageKind::Question, pv::kRemoveReactionTitle,
                          pv::remove_reaction_question(*text));
            m_excluded.insert(*text);
            process();
            // process() may have replaced m_shown, so the loop must not go on with its old index.
            return;
        }
    }

    // The three exports: each warns when nothing is shown.
    void export_workbook(const std::string& path) {
        // Besides giving the warning, this check guarantees that m_shown holds a value, which the
        // writer and written_json dereference.
        if (!has_rows()) return;
        std::uint64_t cut = 0;
        try {
            cut = pv::write_severity_workbook(path, *m_shown);
        } catch (const std::exception& e) {
            m_out.message(common::MessageKind::Error, pv::kErrorTitle,
                          pv::severity_export_error_text("Excel", e.what()));
            return;
        }
        // Recorded after the write has succeeded, so "written" never lists a workbook whose export
        // threw. The PDF and HTML exports add nothing to it.
        m_written.push_back(written_json(path));
        m_out.message(common::MessageKind::Info, pv::kSuccessTitle,
                      exports::with_cut_cells_notice(pv::severity_saved_text(path), cut));
    }
    void export_pdf(const std::string& path) {
        if (!has_rows()) return;
        try {
            pv::write_severity_pdf(path, *m_shown);
        } catch (const std::exception& e) {
            m_out.message(common::MessageKind::Error, pv::kErrorTitle,
                          pv::severity_export_error_text("PDF", e.what()));
            return;
        }
        m_out.message(common::MessageKind::Info, pv::kSuccessTitle, pv::severity_saved_text(path));
    }
    void export_html(const std::string& path) {
        if (!has_rows()) return;
        try {
            pv::write_severity_html(path, *m_shown);
        } catch (const std::exception& e) {
            m_out.message(common::MessageKind::Error, pv::kErrorTitle,
                          pv::severity_export_error_text("HTML", e.what()));
            return;
        }
        m_out.message(common::MessageKind::Info, pv::kSuccessTitle, pv::severity_saved_text(path));
    }

    // Before a ranking exists, "columns" and "rows" are empty arrays and not null, so a reader can
    // loop over them in either case.
    nlohmann::json json() const {
        nlohmann::json rows = nlohmann::json::array();
        if (m_shown) {
            for (std::size_t i = 0; i < m_shown->rows.size(); ++i) {
                const auto& row = m_shown->rows[i];
                // Each value goes out twice: "cells" has the text as displayed, "values" the
                // result of format_val, the same form that written_json uses for the workbook.
                nlohmann::json cells = nlohmann::json::array(), values = nlohmann::json::array();
                for (const auto& v : row.values) {
                    cells.push_back(pv::shown_text(v));
                    values.push_back(value_json(pv::format_val(v)));
                }
                rows.push_back({{"kind", pv::severity_kind_name(row.kind)},
                                {"tag", pv::severity_tag_name(m_shown->tag(i))},
                                {"cells", std::move(cells)},
                                {"values", std::move(values)}});
            }
        }
        return {{"file_label", m_label},
                {"columns", m_shown ? nlohmann::json(m_shown->columns) : nlohmann::json::array()},
                {"rows", std::move(rows)},
                {"excluded", m_excluded},  // a std::set: sorted
                {"written", m_written}};
    }

    // The ranking is short (its top entries and the omission rows): printed whole.
    std::vector<StreamedArray> streamed() const { return {}; }

    void print_text() const {
        std::printf("%s\n", m_label.c_str());
        if (!m_shown) return;
        for (std::size_t i = 0; i < m_shown->rows.size(); ++i) {
            std::string line(pv::severity_tag_name(m_shown->tag(i)));
            for (const auto& v : m_shown->rows[i].values) line += " | " + pv::shown_text(v);
            std::printf("%s\n", line.c_str());
        }
    }

private:
    // Rebuilds the ranking from scratch out of the table and both filters. Without a result the
    // missing-total error is reported and the previous ranking stays shown, so the exports still
    // have that one to write.
    void process() {
        if (!m_table) return;
        auto result = pv::build_severity_result(*m_table, m_fields, m_excluded);
        if (!result) {
            m_out.message(common::MessageKind::Error, pv::kErrorTitle, pv::kMissingTotalText);
            return;
        }
        m_shown = std::move(result);
    }

    bool has_rows() {
        if (m_shown && !m_shown->rows.empty()) return true;
        m_out.message(common::MessageKind::Warning, pv::kNothingToExportTitle, pv::kNothingToExportText);
        return false;
    }

    // Describes the workbook just written, from the ranking it was written from. It must run
    // before anything rebuilds m_shown, and needs m_shown set.
    nlohmann::json written_json(const std::string& path) const {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& row : m_shown->rows) {
            nlohmann::json cells = nlohmann::json::array();
            for (const auto& v : row.values) cells.push_back(value_json(pv::format_val(v)));
            rows.push_back(std::move(cells));
        }
        return {{"path", path},
                {"sheets", nlohmann::json::array({{{"name", pv::kSeveritySheetName},
                                                   {"columns", m_shown->columns},
                                                   {"rows", std::move(rows)}}})}};
    }

    CliOutput& m_out;
    reading::ReadOptions m_options;
    std::string m_label = pv::kNoFileLabel;
    // Kept whole after the ranking is built, so a search or removal can rebuild it without reading
    // the file again.
    std::optional<reading::Table> m_table;
    pv::SeverityFields m_fields;
    pv::SeveritySearchState m_last_search;
    // Reactions removed so far. Nothing here clears it, and removing the same text twice leaves
    // one entry.
    std::set<std::string> m_excluded;
    // Empty until a first rebuild succeeds; after that it is replaced but never emptied.
    std::optional<pv::SeverityResult> m_shown;
    nlohmann::json m_written = nlohmann::json::array();
};

int cmd_severity(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::vector<std::string> removals = a.values_of("--remove");
    // Index 0 relies on the command's positional_count of 1.
    const std::string& path = a.positional[0];
    const reading::ReadOptions options = single_delivery_options(a.has("--exclude-single-delivery"), path);

    CliOutput out;
    SeverityRun run(out, options);
    run.load(path);
    const auto global = a.value("--global");
    const auto s1 = a.value("--search1"), s2 = a.value("--search2"), s3 = a.value("--search3");
    // One given field is enough to start a search, and the others count as empty: --search2 rash
    // alone gives the global text "" and the three fields "", "rash", "". With none given,
    // search() isn't called at all.
    if (global || s1 || s2 || s3)
        run.search(
            pv::SeverityFields{global.value_or(""), {s1.value_or(""), s2.value_or(""), s3.value_or("")}});
    // Runs after the search, so the reactions are looked up in the filtered ranking, and each
    // removal sees the ranking left by the one before it.
    for (const auto& reaction : removals) run.remove(reaction);
    return finish_pv_run(run, out, a);
}

// Designated initializers must follow the order in which CommandSpec declares its members.
// --reload and the three export options are not read in cmd_severity; they travel in the parsed
// arguments to finish_pv_run.
const CommandSpec kCommand{
    .name = "severity",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--global", .value = "T"},
                {.name = "--search1", .value = "T"},
                {.name = "--search2", .value = "T"},
                {.name = "--search3", .value = "T"},
                {.name = "--remove",
                 .value = "REACTION",
                 .repeatable = true,
                 .pass = OptionPass::First,
                 .break_before = true},
                {.name = "--reload", .value = "FILE2"},
                {.name = "--xlsx", .value = "OUT"},
                {.name = "--pdf", .value = "OUT"},
                {.name = "--html", .value = "OUT"},
                {.name = "--exclude-single-delivery", .break_before = true},
                {.name = "--json"}},
    .run = cmd_severity,
    .place = 12,
    .help_switch = HelpSwitch::LongAndShort,
    .help_indent = 7,
    .help = kHelp,
};

}  // namespace

// Names from the unnamed namespace are visible here without qualification, while staying local to
// this file, so other command files can define their own kCommand.
ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
