// adr: the ADR protocol window (ExcelProcessorPTApp) after "Carica File PT"
// has picked FILE, then the filters, removals, another load and the three
// exports, in that order.

#include <cstdio>
#include <memory>
#include <optional>
#include <set>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/pv_cli.h"
#include "core/export/xlsx_writer.h"
#include "core/pharmacovigilance/protocol.h"
#include "core/pharmacovigilance/protocol_export.h"
#include "core/pharmacovigilance/severity.h"

namespace orva::cli {
namespace {

// Replays one session of the ADR window: a file is loaded into a list, and a view of that list is
// rebuilt after a successful load, a filter change or a removal. AdrRun holds this state. The list
// has the cells, while the view holds row positions into it, so a view exists only once a list
// does. cmd_adr loads, filters and removes in that order, then passes the run to finish_pv_run.
// Exports and printing read the current view without changing it.
constexpr const char* kHelp =
    "\n"
    "La finestra \"Protocollo ADRs\" dopo il caricamento di FILE (intestazioni nella riga 6),\n"
    "poi nell'ordine: i filtri, le rimozioni (KEY: posizione della riga nell'elenco espanso,\n"
    "da 0; risposta sì), il caricamento di FILE2 (svuota le rimozioni), le esportazioni.\n"
    "\n"
    "Dettagli scelti:\n"
    "  - un termine di reazione che supera i limiti di calcolo dell'espressione regolare\n"
    "    non trova la riga;\n"
    "  - di un file .csv con meno di sei righe non si trovano le colonne (Errore Colonne);\n"
    "  - nel PDF un testo più largo della sua cella è tagliato al bordo della cella;\n"
    "  - nella pagina HTML gli a capo di una cella sono scritti come &#10;, così la pagina\n"
    "    resta di una riga.\n";

class AdrRun {
public:
    AdrRun(CliOutput& out, reading::ReadOptions options) : m_out(out), m_options(std::move(options)) {}

    // Replaces the list only when the file yields one. After a read error or missing columns the
    // old list, label, removals and view stay, so a failed second load leaves the first file on
    // show.
    void load(const std::string& path) {
        pv::ProtocolLoad loaded;
        try {
            loaded = pv::load_protocol_file(path, m_options);
        } catch (const std::exception& e) {
            m_out.message(common::MessageKind::Error, pv::kErrorTitle, pv::read_error_text(e.what()));
            return;
        }
        switch (loaded.outcome) {
            case pv::ProtocolLoad::Outcome::MissingColumns:
                m_out.message(pv::protocol_missing_message(loaded));
                return;
            // A file without rows warns but is still taken: the break leads on to the assignments
            // below, so its list and label replace the earlier ones.
            case pv::ProtocolLoad::Outcome::NoRows:
                m_out.message(common::MessageKind::Warning, pv::kNoRowsTitle, pv::kNoRowsText);
                break;
            case pv::ProtocolLoad::Outcome::Loaded:
                break;
        }
        m_list = std::move(loaded.list);
        m_label = pv::protocol_file_label(path);
        // Removals are positions in the list just replaced; if kept, they would hide unrelated
        // rows of the new one. m_filters is left alone, so the filters apply to the new file as
        // well.
        m_excluded.clear();
        process();
    }

    // Stores the filters even when no list is loaded; process then does nothing, and the next
    // successful load picks them up.
    void filter(pv::ProtocolFilters filters) {
        m_filters = std::move(filters);
        process();
    }

    // The key is a position in the list, not in the view, so one removal does not shift the keys
    // of the next. With rows 0, 2 and 5 on show, key 2 is excluded, while key 3 is ignored without
    // a message.
    void remove(std::size_t key) {
        if (!m_view) return;
        bool shown = false;
        for (const std::size_t r : m_view->rows) shown = shown || r == key;
        if (!shown) return;
        // The question is reported but no answer is read: the removal goes ahead as if it were
        // yes.
        m_out.message(common::MessageKind::Question, pv::kRemoveRowTitle, pv::kRemoveRowQuestion);
        m_excluded.insert(key);
        process();
    }

    void export_workbook(const std::string& path) {
        // A missing or empty view gets a warning here, whereas export_pdf and export_html return
        // without a message.
        if (!m_view || m_view->rows.empty()) {
            m_out.message(common::MessageKind::Warning, pv::kNothingToExportTitle, pv::kNothingToExportText);
            return;
        }
        std::uint64_t cut = 0;
        try {
            cut = pv::write_protocol_workbook(path, *m_list, *m_view);
        } catch (const std::exception& e) {
            m_out.message(common::MessageKind::Error, pv::kExcelErrorTitle, e.what());
            return;
        }
        // Recorded only after the write has succeeded, so the JSON lists no workbook that failed.
        // Sharing the view keeps these rows available even if process later builds another.
        m_written.push_back({path, m_view});
        m_out.message(common::MessageKind::Info, pv::kSuccessTitle,
                      exports::with_cut_cells_notice(pv::protocol_xlsx_saved_text(path), cut));
    }
    void export_pdf(const std::string& path) {
        if (!m_view || m_view->rows.empty()) return;
        try {
            pv::write_protocol_pdf(path, *m_list, *m_view);
        } catch (const std::exception& e) {
            m_out.message(common::MessageKind::Error, pv::kPdfErrorTitle, e.what());
            return;
        }
        m_out.message(common::MessageKind::Info, pv::kSuccessTitle, pv::protocol_pdf_saved_text(path));
    }
    void export_html(const std::string& path) {
        if (!m_view || m_view->rows.empty()) return;
        try {
            pv::write_protocol_html(path, *m_list, *m_view);
        } catch (const std::exception& e) {
            m_out.message(common::MessageKind::Error, pv::kHtmlErrorTitle, e.what());
            return;
        }
        m_out.message(common::MessageKind::Info, pv::kSuccessTitle, pv::protocol_html_saved_text(path));
    }

    // "rows" and the rows of every written workbook are left null here and
    // made by streamed() while the document is printed.
    nlohmann::json json() const {
        nlohmann::json written = nlohmann::json::array();
        for (const auto& w : m_written)
            written.push_back({{"path", w.path},
                               {"sheets", nlohmann::json::array({{{"name", "Sheet1"},
                                                                  {"columns", pv::kDisplayColumns},
                                                                  {"rows", nullptr}}})}});
        // m_excluded is an ordered set, so the keys come out ascending and without repeats,
        // whatever order --remove gave them in.
        return {{"file_label", m_label},
                {"columns", pv::kDisplayColumns},
                {"rows", nullptr},
                {"statistics", m_view ? m_view->statistics : std::string(pv::kInitialStatistics)},
                {"excluded", m_excluded},
                {"written", std::move(written)}};
    }

    // Pairs the path of each null array with the function that fills it. The paths must match the
    // shape built in json(): the second workbook is at /written/1/sheets/0/rows. The functions
    // capture this, so the run must stay alive and unchanged until the document is printed.
    std::vector<StreamedArray> streamed() const {
        std::vector<StreamedArray> out{{"/rows", [this](JsonArrayWriter& w) {
                                            if (!m_view) return;
                                            for (std::size_t i = 0; i < m_view->rows.size(); ++i)
                                                w.push({{"key", m_view->rows[i]},
                                                        {"group", m_view->group[i]},
                                                        {"cells", cells(m_view->rows[i])}});
                                        }}};
        for (std::size_t i = 0; i < m_written.size(); ++i)
            out.push_back({"/written/" + std::to_string(i) + "/sheets/0/rows", [this, i](JsonArrayWriter& w) {
                               // These rows come from the workbook's own view but their cells from
                               // m_list, so exports must come after the last load.
                               for (const std::size_t r : m_written[i].view->rows) w.push(cells(r));
                           }});
        return out;
    }

    void print_text() const {
        std::printf("%s\n%s\n", m_label.c_str(),
                    m_view ? m_view->statistics.c_str() : pv::kInitialStatistics);
        if (!m_view) return;
        for (std::size_t i = 0; i < m_view->rows.size(); ++i) {
            // The row at position 12 in group 3 starts as "12 [3]"; the first number is the one
            // --remove takes.
            std::string line =
                std::to_string(m_view->rows[i]) + " [" + std::to_string(m_view->group[i]) + "]";
            for (std::size_t c = 0; c < pv::kDisplayColumnCount; ++c)
                line += " | " + std::string(m_list->cell(m_view->rows[i], c));
            std::printf("%s\n", line.c_str());
        }
    }

private:
    // Rebuilds the view from the list, the filters and the removals, so callers change one of
    // these first and then call it. With no list it does nothing.
    void process() {
        if (!m_list) return;
        // The old view goes first: a view of a large list is not small.
        m_view.reset();
        m_view =
            std::make_shared<const pv::ProtocolView>(pv::filter_protocol(*m_list, m_filters, m_excluded));
    }

    // Needs a loaded list, since m_list is dereferenced without a test. The callers pass positions
    // taken from a view, which guarantees one.
    nlohmann::json cells(std::size_t row) const {
        nlohmann::json out = nlohmann::json::array();
        for (std::size_t c = 0; c < pv::kDisplayColumnCount; ++c)
            out.push_back(std::string(m_list->cell(row, c)));
        return out;
    }

    CliOutput& m_out;
    reading::ReadOptions m_options;
    std::string m_label = pv::kNoFileLabel;
    std::optional<pv::ProtocolList> m_list;
    // Shared with the workbooks written from it.
    std::shared_ptr<const pv::ProtocolView> m_view;
    pv::ProtocolFilters m_filters;
    std::set<std::size_t> m_excluded;
    // Each workbook written, with the view whose rows it holds (the list
    // itself stays as it was once the exports have run).
    struct Written {
        std::string path;
        std::shared_ptr<const pv::ProtocolView> view;
    };
    std::vector<Written> m_written;
};

int cmd_adr(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    std::vector<std::size_t> removals;
    for (const auto& key : a.values_of("--remove"))
        removals.push_back(static_cast<std::size_t>(whole_number_option("--remove", key, 0)));
    const std::string& path = a.positional[0];
    const reading::ReadOptions options = single_delivery_options(a.has("--exclude-single-delivery"), path);

    CliOutput out;
    AdrRun run(out, options);
    run.load(path);
    pv::ProtocolFilters filters;
    filters.global = a.value("--global").value_or("");
    filters.rnf = a.value("--rnf").value_or("");
    filters.reaction = a.value("--reaction").value_or("");
    filters.drug1 = a.value("--drug1").value_or("");
    filters.drug2 = a.value("--drug2").value_or("");
    filters.exclude_concomitants = a.has("--exclude-concomitants");
    // Comes before the removals, because remove ignores a key whose row is not in the filtered
    // view. After a failed load it still stores the filters for a later one.
    run.filter(std::move(filters));
    for (const std::size_t key : removals) run.remove(key);
    return finish_pv_run(run, out, a);
}

// KEY: a row's place in the expanded list, from 0.
void check_removal_key(const std::string& key, std::size_t) {
    // Called for its check alone: the number is dropped, and cmd_adr converts the text again.
    whole_number_option("--remove", key, 0);
}

// Designated initializers must follow the order in which CommandSpec declares its fields. The
// option names are repeated as plain strings in cmd_adr, so a renamed option must change in both
// places.
const CommandSpec kCommand{
    .name = "adr",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--global", .value = "T"},
                {.name = "--rnf", .value = "T"},
                {.name = "--reaction", .value = "T"},
                {.name = "--drug1", .value = "T"},
                {.name = "--drug2", .value = "T"},
                {.name = "--exclude-concomitants", .break_before = true},
                {.name = "--remove",
                 .value = "KEY",
                 .repeatable = true,
                 .check = check_removal_key,
                 .pass = OptionPass::First},
                {.name = "--reload", .value = "FILE2"},
                {.name = "--xlsx", .value = "OUT"},
                {.name = "--pdf", .value = "OUT"},
                {.name = "--html", .value = "OUT", .break_before = true},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_adr,
    .place = 13,
    .help_switch = HelpSwitch::LongAndShort,
    .help_indent = 7,
    .help = kHelp,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
