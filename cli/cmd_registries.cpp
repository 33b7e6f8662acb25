// registries: the open and closed registries tool driven as the user would: FILE loaded as the
// CHIUSI list, then every load and view action in command-line order.

#include <cstdio>
#include <filesystem>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/registry_view.h"
#include "core/common/file_name.h"
#include "core/reading/workbook_reader.h"
#include "core/registries/zazi1_session.h"

namespace orva::cli {

using namespace registries;

namespace {

// Replays a user's session on the registries tool. Run owns the session, the dialog answers and
// the log of view actions; cmd_registries has it load the CHIUSI file first and then work through
// the ordered actions, each acting on the state left by those before it. A failed load stops the
// sequence, but the view as it stands is still printed, and only the exit code tells of the
// failure.
constexpr const char* kHelp =
    R"(
Lo strumento dei registri aperti e chiusi, guidato come farebbe l'utente: CHIUSI viene caricato
con "1. Carica Chiusi", poi ogni caricamento e ogni azione si eseguono nell'ordine della riga di
comando.
  --attivi PATH   "2. Carica Attivi" con PATH      --chiusi PATH   "1. Carica Chiusi" con PATH
  --answer-no     risponde no a ogni domanda "Discrepanza Date" (altrimenti sì)
Azioni (ROW conta le righe mostrate da 0; INDEX i filtri da 0; COLUMN è il nome della colonna):
  --search TEXT   --origin ENTRY   --filter exact|text COLUMN VALUE   --cell-filter exact|text ROW COLUMN
  --remove-filter INDEX   --edit-filter INDEX VALUE   --sort COLUMN   --reset   --click ROW COLUMN

Dettagli scelti:
  - un ROW o INDEX negativo o oltre la fine indica una riga o un filtro che non c'è;
  - una colonna "Origine" già presente nel file viene sovrascritta dove si trova;
  - la ricerca: un termine che incontra i limiti di PCRE2 su un qualunque testo della tabella non
    trova nulla; un termine che non è un'espressione regolare valida si cerca come testo;
  - un link si apre solo se inizia con "http://" o "https://", ha un host e non contiene
    caratteri di controllo; ogni altro testo resta testo;
  - senza --json si stampano l'etichetta della data, lo stato e le righe mostrate separate da tab.
)";

class Run {
public:
    // Dialogs are answered yes unless --answer-no is given. The read options are worked out once,
    // from the path of the first file, and serve the later loads too.
    Run(const OrderedArguments& args, CliOutput& out)
        : m_args(args), m_dialogs(out, !args.has("--answer-no")) {
        m_options = single_delivery_options(args.has("--exclude-single-delivery"), args.file);
    }

    // Returns false when the load failed (its error box shown).
    bool load(RegistryListKind kind, const std::string& path) {
        // When the session declines an Attivi load, the file is not read, yet the result is true:
        // a refusal is not a failed load, so the actions that follow still run.
        if (kind == RegistryListKind::Attivi && !m_session.can_load_attivi(m_dialogs)) return true;
        const std::string name = file_name_of(path, common::PathSeparators::Native);
        RegistryList list;
        // Reading and preparing share the try block, so an error in either reaches load_failed.
        // The session receives a list only after both have succeeded.
        try {
            const reading::Table read = read_workbook_table(path, m_options);
            list =
                prepare_registry_list(read, kind == RegistryListKind::Chiusi ? kChiusiOrigin : kAttiviOrigin);
        } catch (const std::exception& e) {
            m_session.load_failed(kind, e.what(), m_dialogs);
            return false;
        }
        if (kind == RegistryListKind::Chiusi)
            m_session.load_chiusi(std::move(list), name, m_dialogs);
        else
            m_session.load_attivi(std::move(list), name, m_dialogs);
        return true;
    }

    // The loads and actions after FILE; false when a load failed.
    bool run_actions() {
        // The order matters: a --search placed before --attivi acts on the view before that load,
        // and one placed after it on the view that follows.
        for (const auto& a : m_args.actions) {
            if (a.name == "--attivi") {
                if (!load(RegistryListKind::Attivi, a.values[0])) return false;
            } else if (a.name == "--chiusi") {
                if (!load(RegistryListKind::Chiusi, a.values[0])) return false;
            } else {
                // Any action that is not a load is handed on to the view, with m_log collecting
                // what print needs to report later.
                run_view_action(m_session.view(), a, m_log);
            }
        }
        return true;
    }

    // The rows are not added here; the caller supplies them to print_json separately under
    // "/rows".
    nlohmann::json json() const {
        nlohmann::json doc = view_json(m_session.view(), m_session.status(), m_log);
        doc["date_label"] = m_session.date_label();
        return doc;
    }

    const Zazi1Session& session() const { return m_session; }

private:
    // A reference, so the parsed arguments must outlive the Run. cmd_registries ensures this by
    // declaring them first.
    const OrderedArguments& m_args;
    CliDialogs m_dialogs;
    reading::ReadOptions m_options;
    // The single session behind all loads and view actions; its view is also what gets printed at
    // the end.
    Zazi1Session m_session;
    ViewLog m_log;
};

int cmd_registries(const CommandLine& line) {
    const OrderedArguments parsed = parse_ordered_arguments(line.words, line.spec);
    CliOutput out;
    Run run(parsed, out);
    // The && keeps the actions from running when the first load fails, as they would have no
    // CHIUSI list to work on.
    const bool ok = run.load(RegistryListKind::Chiusi, parsed.file) && run.run_actions();
    // Printed whether or not ok is true, so after a failed load the output shows the state reached
    // up to that point.
    if (parsed.has("--json"))
        out.print_json(run.json(), {{"/rows", view_rows_maker(run.session().view())}});
    else
        print_view_text(run.session().view(), run.session().date_label(), run.session().status());
    return ok ? kExitOk : kExitInput;
}

// The loads and the view actions run in the order given, so the command reads its words itself.
const CommandSpec kCommand{
    .name = "registries",
    .positional = "CHIUSI",
    .positional_count = 1,
    .options = {{.name = "--attivi", .value = "PATH"},
                {.name = "--chiusi", .value = "PATH"},
                {.name = "--answer-no"},
                {.name = "VIEW ACTIONS", .value = "AZIONI", .break_before = true, .placeholder = true},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_registries,
    .place = 10,
    .help_switch = HelpSwitch::LongAndShort,
    .help_indent = 27,
    .help = kHelp,
    .parsed_by_command = true,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
