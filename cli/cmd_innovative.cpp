// innovative: the innovative drugs tool driven as the user would: FILE loaded as the innovative
// drugs workbook (or, with --as-eap, as the EAP workbook), then every load and view action in
// command-line order.

#include <cstdio>
#include <filesystem>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/registry_view.h"
#include "core/common/file_name.h"
#include "core/reading/workbook_reader.h"
#include "core/registries/innovativi_session.h"

namespace orva::cli {

using namespace registries;

namespace {

// The options and actions named here are also listed in kCommand, so a change to one calls for a
// change to the other. The raw literal opens before its first line, so the text begins with a line
// break.
constexpr const char* kHelp = R"(
Lo strumento dei farmaci innovativi, guidato come farebbe l'utente: FILE viene caricato con
"📁 Carica File Innovativi" (con --as-eap con "📁 Carica EAP"), poi ogni caricamento e ogni azione
si eseguono nell'ordine della riga di comando.
  --innovative PATH   "📁 Carica File Innovativi" con PATH (ogni foglio, intestazioni in riga 1)
  --eap PATH          "📁 Carica EAP" con PATH (primo foglio, intestazioni in riga 3)
Azioni (ROW conta le righe mostrate da 0; INDEX i filtri da 0; COLUMN è il nome della colonna):
  --search TEXT   --origin ENTRY   --filter exact|text COLUMN VALUE   --cell-filter exact|text ROW COLUMN
  --remove-filter INDEX   --edit-filter INDEX VALUE   --sort COLUMN   --reset   --click ROW COLUMN

Dettagli scelti:
  - le righe EAP sono quelle portate da un caricamento EAP: un foglio dei farmaci innovativi il cui
    nome inizia con "EAP" resta un foglio dell'elenco (il colore delle righe segue il nome);
  - un ROW o INDEX negativo o oltre la fine indica una riga o un filtro che non c'è;
  - una colonna "Origine" già presente in un foglio viene sovrascritta (e, nei fogli dei farmaci
    innovativi, portata in prima posizione);
  - nomi di colonna che dopo la rimozione degli spazi coincidono restano colonne distinte: nelle
    unioni la k-esima colonna di un nome si unisce alla k-esima dello stesso nome;
  - la lettura di tutti i fogli insieme non applica il filtro delle consegne singole (riga DEBUG);
  - la ricerca: un termine che incontra i limiti di PCRE2 su un qualunque testo della tabella non
    trova nulla; un termine che non è un'espressione regolare valida si cerca come testo;
  - un link si apre solo se inizia con "http://" o "https://", ha un host e non contiene
    caratteri di controllo; ogni altro testo resta testo;
  - senza --json si stampano l'etichetta del file, lo stato e le righe mostrate separate da tab.
)";

// Each "tag" is a style name, the same kind of value that streamed() writes for each row in
// "row_tags", so a reader can look up a row's label and colours here.
nlohmann::json legend_json() {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& s : row_tag_styles())
        out.push_back({{"label", s.label},
                       {"tag", s.name},
                       {"background", s.background},
                       {"foreground", s.foreground}});
    return out;
}

// Holds the state of one command: the session, its dialogs and the log of view actions. load()
// comes first with FILE, then run_actions(), and json() and streamed() describe whatever state
// those two left behind.
class Run {
public:
    // The read options are worked out once, from the FILE argument, and serve as the starting
    // point for each later load.
    Run(const OrderedArguments& args, CliOutput& out) : m_args(args), m_dialogs(out, true) {
        m_options = single_delivery_options(args.has("--exclude-single-delivery"), args.file);
    }

    // Returns false when the load failed (its error box shown).
    bool load(bool eap, const std::string& path) {
        // The try block covers reading, preparing and handing over to the session, so an exception
        // from any of these steps ends in the same load_failed call. The eap flag tells the
        // session which kind of load it was.
        try {
            if (eap) {
                // Works on a copy, because the header row applies only to EAP files. Set on
                // m_options, it would carry over to a later --innovative load in the same command
                // line.
                reading::ReadOptions options = m_options;
                options.header_row = kEapHeaderRow;
                TextGrid list = prepare_eap_list(read_workbook_table(path, options));
                m_session.load_eap_file(std::move(list), m_dialogs);
            } else {
                // Copied for the same reason: the choice of all sheets must not reach a later
                // --eap load, which reads a single table.
                reading::ReadOptions options = m_options;
                options.sheet = reading::SheetChoice::all();
                InnovativeWorkbook workbook =
                    prepare_innovative_workbook(read_workbook_sheets(path, options));
                m_session.load_file(std::move(workbook), file_name_of(path, common::PathSeparators::Native),
                                    m_dialogs);
            }
        } catch (const std::exception& e) {
            m_session.load_failed(eap, e.what(), m_dialogs);
            return false;
        }
        return true;
    }

    // Carries out the actions strictly in the order given and stops at the first load that fails,
    // leaving the later ones undone. Only loads can make it return false; for a view action there
    // is no result to test.
    bool run_actions() {
        for (const auto& a : m_args.actions) {
            if (a.name == "--innovative" || a.name == "--eap") {
                // The action name alone picks the kind of load: "--eap" passes true,
                // "--innovative" passes false, and the first value is the path.
                if (!load(a.name == "--eap", a.values[0])) return false;
            } else {
                // The view is asked for again at each action, so an action placed after a load
                // works on the session as that load left it.
                run_view_action(m_session.view(), a, m_log);
            }
        }
        return true;
    }

    // "rows" and "row_tags", one entry per displayed row, made while printing.
    std::vector<StreamedArray> streamed() const {
        // The makers keep this object and the view for later use, so the Run must still exist when
        // they are called.
        const FilterableTable& view = m_session.view();
        return {{"/rows", view_rows_maker(view)},
                {"/row_tags", [this, &view](JsonArrayWriter& w) {
                     // The origin column is looked up once for the whole table and passed to each
                     // row's tag lookup, instead of being searched for again per row.
                     const auto origin = m_session.origin_header_column();
                     for (std::size_t r = 0; r < view.displayed_count(); ++r) {
                         // A row without a style still writes an entry, a null, so entry r of
                         // "row_tags" always belongs to displayed row r.
                         const RowTagStyle* style = row_tag_style(m_session.displayed_row_tag(r, origin));
                         w.push(style ? nlohmann::json(style->name) : nlohmann::json());
                     }
                 }}};
    }

    nlohmann::json json() const {
        const FilterableTable& view = m_session.view();
        nlohmann::json doc = view_json(view, m_session.status(), m_log);
        doc["file_label"] = m_session.file_label();
        doc["sheet_order"] = m_session.sheet_order();
        doc["origin_entries"] = m_session.origin_entries();
        // Holds the place that the "/row_tags" maker from streamed() fills, so json() and
        // streamed() have to be passed to print_json together.
        doc["row_tags"] = nullptr;
        doc["legend"] = legend_json();
        return doc;
    }

    const InnovativiSession& session() const { return m_session; }

private:
    // Kept by reference, so the parsed arguments must outlive the Run. cmd_innovative declares
    // them first for that reason.
    const OrderedArguments& m_args;
    CliDialogs m_dialogs;
    reading::ReadOptions m_options;
    InnovativiSession m_session;
    // Filled by the view actions and read by json(). A load in between does not clear it, so it
    // covers the whole command line.
    ViewLog m_log;
};

// Parses the words itself, because the order of loads and view actions matters and has to survive
// the parsing.
int cmd_innovative(const CommandLine& line) {
    const OrderedArguments parsed = parse_ordered_arguments(line.words, line.spec);
    CliOutput out;
    Run run(parsed, out);
    // The && means no action runs when the first load fails. The output below is printed in either
    // case, showing the session as it stands, and only the exit code tells the difference.
    const bool ok = run.load(parsed.has("--as-eap"), parsed.file) && run.run_actions();
    if (parsed.has("--json"))
        out.print_json(run.json(), run.streamed());
    else
        print_view_text(run.session().view(), run.session().file_label(), run.session().status());
    return ok ? kExitOk : kExitInput;
}

// The loads and the view actions run in the order given, so the command reads its words itself.
const CommandSpec kCommand{
    .name = "innovative",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--as-eap"},
                {.name = "--innovative", .value = "PATH"},
                {.name = "--eap", .value = "PATH"},
                {.name = "VIEW ACTIONS", .value = "AZIONI", .break_before = true, .placeholder = true},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_innovative,
    .place = 11,
    .help_switch = HelpSwitch::LongAndShort,
    .help_indent = 27,
    .help = kHelp,
    .parsed_by_command = true,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
