// pseudonymise: the pseudo-anonymiser driven as a user would: FILE loaded,
// the start number typed, "⚙️ Esegui Trasformazione" pressed once and, with
// --out, the workbook exported.
//
// The dictionary re-identifies the patients: it goes into OUT and, with
// --json, into the "written" list on stdout, and nowhere else (not on
// stderr, not in the console lines, not in the plain output).

#include <cstdio>
#include <string>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/workbook_listing.h"
#include "core/export/xlsx_writer.h"
#include "core/preparation/pseudonymiser.h"

namespace orva::cli {

namespace {

// Loads a table, has its codes replaced in place and, if asked, writes the changed table and the
// dictionary into one workbook. Each step that can fail shows a message and leaves through finish
// with an empty written list, so the JSON has the same shape after success and failure. The table
// and the dictionary are locals of cmd_pseudonymise, and the written list borrows them, so they
// must stay alive and unchanged until finish has printed.
constexpr const char* kHelp =
    "\n"
    "La pseudoanonimizzazione: carica FILE (primo foglio, intestazioni come lette), sostituisce i\n"
    "valori della colonna intestata esattamente \"code\" con X{numero}Y e, con --out, salva i fogli\n"
    "\"Dati\" e \"Dizionario_code\".\n"
    "\n"
    "  --start TEXT        \"Numero progressivo iniziale:\" (predefinito 1000): segno facoltativo e cifre,\n"
    "                      di qualsiasi lunghezza (\"007\" vale 7, -5 dà X-5Y)\n"
    "  --out OUT.xlsx      dove esportare (usato così com'è); senza, non si scrive nulla\n"
    "  --exclude-single-delivery  FILE è il file universale con il filtro single delivery attivo\n"
    "  --json              il risultato in JSON: \"written\", \"console\", \"messages\"\n"
    "\n"
    "ATTENZIONE: il dizionario permette di risalire ai pazienti. Con --json l'elenco \"written\"\n"
    "riporta ogni cella scritta, quindi anche il foglio \"Dizionario_code\" con i codici originali.\n"
    "Senza --json il comando non stampa mai codici, né originali né nuovi.\n"
    "\n"
    "I codici generati seguono l'ordine di prima comparsa: il k-esimo codice distinto (da 0) diventa\n"
    "X{start + k}Y; nessun caso, nessun seme. Il numero 12 e il testo \"12\" sono due codici, 12 e\n"
    "12.0 uno; i testi non sono ripuliti dagli spazi. Le celle vuote restano vuote.\n"
    "Uscita 2 dopo ogni messaggio che ferma lo strumento; allora non si scrive nulla.\n";

int cmd_pseudonymise(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::string& path = a.positional[0];
    const bool json = a.has("--json");
    // The common way out once the arguments are read. It prints the JSON document if one was asked
    // for and hands back the exit code it was given; without --json it prints nothing.
    auto finish = [&](CliOutput& out, const WrittenList& written, int code) {
        if (json) out.print_json({{"written", written.json()}}, written.streamed("/written"));
        return code;
    };

    CliOutput out;
    const reading::ReadOptions options = single_delivery_options(a.has("--exclude-single-delivery"), path);
    reading::Table table;
    try {
        table = preparation::load_pseudo_table(path, options);
    } catch (const std::exception& e) {
        out.message(common::MessageKind::Error, preparation::kPseudoReadErrorTitle,
                    preparation::pseudo_read_error_text(e.what()));
        return finish(out, WrittenList{}, kExitInput);
    }

    // The table is passed by address because its codes are overwritten, so from here on the
    // original codes are in the dictionary and no longer in the table. The start number goes in as
    // raw text. With the start at 1000, the third distinct code has k = 2 and becomes X1002Y.
    auto transformed = preparation::pseudonymise_codes(
        &table, a.value("--start").value_or(preparation::kPseudoDefaultStart));
    // The result holds either a failure or the dictionary. get_if gives null for the dictionary,
    // and returning on failure is what makes the std::get below certain to succeed.
    if (const auto* failed = std::get_if<preparation::PseudoFailure>(&transformed)) {
        out.message(common::MessageKind::Warning, failed->title, failed->text);
        return finish(out, WrittenList{}, kExitInput);
    }
    const reading::Table& dictionary = std::get<reading::Table>(transformed);
    // This message comes before the export, so when saving fails the user sees both the success of
    // the transformation and the save error.
    out.message(common::MessageKind::Info, preparation::kPseudoDoneTitle, preparation::kPseudoDoneText);

    WrittenList written;
    const auto target = a.value("--out");
    // Without --out the transformation still runs and its counts are reported, but the written
    // list stays empty.
    if (target) {
        try {
            const std::uint64_t cut = preparation::write_pseudo_workbook(*target, table, &dictionary);
            // The window opens the workbook on "Yes"; here nothing is opened.
            out.message(common::MessageKind::Question, preparation::kPseudoSavedTitle,
                        exports::with_cut_cells_notice(preparation::pseudo_saved_question(*target), cut));
        } catch (const std::exception& e) {
            out.message(common::MessageKind::Error, preparation::kPseudoSaveErrorTitle, e.what());
            return finish(out, WrittenList{}, kExitInput);
        }
        // Added only after the write has succeeded. The sheets are listed with the data first and
        // the dictionary second.
        written.add(*target, {{preparation::kPseudoDataSheet, borrowed(table)},
                              {preparation::kPseudoDictionarySheet, borrowed(dictionary)}});
    }
    if (!json) {
        // Only counts may be printed here, since the plain output must not reveal any code. The
        // dictionary has one row per distinct code, so its row count is the number of codes
        // replaced.
        std::printf("Righe: %zu\nCodici distinti sostituiti: %zu\n", table.row_count(),
                    dictionary.row_count());
        if (target) std::printf("Scritto: %s\n", target->c_str());
    }
    return finish(out, written, kExitOk);
}

const CommandSpec kCommand{
    .name = "pseudonymise",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--start", .value = "TEXT"},
                {.name = "--out", .value = "OUT.xlsx"},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_pseudonymise,
    .place = 6,
    .usage_note = " (--help: dettagli; --json elenca anche il dizionario)",
    .help_switch = HelpSwitch::LongAndShort,
    .help = kHelp,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
