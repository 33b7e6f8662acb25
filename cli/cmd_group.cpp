// group: the record grouper driven as a user would: FILE loaded, the boxes
// ticked, the entries typed, "▶ Esegui Elaborazione e Salva" pressed and the
// save dialog answered with --out.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/workbook_listing.h"
#include "core/export/xlsx_writer.h"
#include "core/preparation/record_grouper.h"

namespace orva::cli {

namespace {

// cmd_group hands the --start, --oper and --pdd texts on as typed, so the limits described here
// have to be kept in step with the way the grouper treats those texts.
constexpr const char* kHelp =
    "\n"
    "Il raggruppatore di record (\"Excel Aggregator\"): carica FILE (primo foglio, nomi delle\n"
    "colonne normalizzati), spunta le colonne, compila i campi, esegue l'elaborazione e salva.\n"
    "\n"
    "  --group-by COL,...  colonne \"Raggruppa per\" (nomi normalizzati, separati da virgole)\n"
    "  --max COL,...       colonne \"Prendi Massimo di\"\n"
    "  --sum COL           la colonna \"Campo da sommare\"\n"
    "  --start TEXT        \"ID Iniziale (num):\" (predefinito 1)\n"
    "  --oper TEXT         \"ID Operazione (str):\" (predefinito OP_001)\n"
    "  --pdd DRUG=TEXT     il PDD di DRUG, scritto come nell'elenco \"pdd_drugs\"; diviso all'ultimo\n"
    "                      \"=\", ripetibile; gli altri farmaci restano a 0.00\n"
    "  --out OUT.xlsx      dove salvare (usato così com'è); senza, non si scrive nulla\n"
    "  --exclude-single-delivery  FILE è il file universale con il filtro single delivery attivo\n"
    "  --json              il risultato in JSON: \"pdd_drugs\", \"written\" (ogni cella scritta),\n"
    "                      \"console\", \"messages\"\n"
    "\n"
    "Una colonna o un farmaco che la finestra non elenca è un errore d'uso (uscita 1).\n"
    "Uscita 2 dopo ogni messaggio che ferma lo strumento; allora non si scrive nulla.\n"
    "\n"
    "Scelte dove la descrizione lascia spazio:\n"
    "- ID Iniziale: segno facoltativo e cifre, maggiore di 0 e al massimo 9007199254740992\n"
    "  (oltre, gli id scritti come numeri non sarebbero più distinti).\n"
    "- PDD: un valore troppo grande per un numero (1e999) è rifiutato come \"nan\" e \"inf\";\n"
    "  uno troppo piccolo vale 0.\n"
    "- La somma è compensata (Neumaier), nell'ordine delle righe del file.\n"
    "- Un valore numerico NaN conta come vuoto.\n";

// Splits at each comma and keeps empty pieces, so the result has one more entry than there are
// commas: "a,,b" gives "a", "" and "b", and an empty string gives one empty piece.
std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = s.find(',', from);
        out.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return out;
        // After a trailing comma, from equals the length of s. find then returns npos and substr
        // gives an empty string without throwing, so "a," yields "a" and "".
        from = comma + 1;
    }
}

// Ticks every box of the named columns. Throws UsageError for a name the
// window does not list.
std::vector<bool> ticks(const std::string& option, const std::optional<std::string>& value,
                        const reading::Table& table) {
    // One flag per table column, in column order. Without the option all of them stay false.
    std::vector<bool> out(table.column_count(), false);
    if (!value) return out;
    for (const std::string& name : split_commas(*value)) {
        bool found = false;
        // The loop does not stop at the first match, so when two columns share a name both are
        // ticked.
        for (std::size_t c = 0; c < table.column_count(); ++c)
            if (table.column(c).name() == name) out[c] = found = true;
        // An empty piece, as from "a,", is looked up like any other name, so it is refused unless
        // some column really has an empty name.
        if (!found) throw UsageError(option + ": la colonna '" + name + "' non è tra le colonne del file");
    }
    return out;
}

// Gives null both when there is no table and when the table carries no drug list. An empty list
// stays an empty array, so the two cases can be told apart.
nlohmann::json pdd_drugs_json(const preparation::GrouperTable* loaded) {
    if (!loaded || !loaded->pdd_drugs) return nullptr;
    return *loaded->pdd_drugs;
}

// Errors in what was asked for are thrown as UsageError, while a failed load, a stopped run or a
// failed save shows its message and returns kExitInput. All the usage checks come before the
// grouper runs, so a wrong name never leaves a workbook half done.
int cmd_group(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    std::vector<std::pair<std::string, std::string>> pdd;
    // Splitting at the last '=' lets a drug name contain that sign: "A=B=2" has its last '=' at
    // position 3 and gives "A=B" and "2". check_pdd_entry has to refuse entries without one,
    // because eq would be npos, eq + 1 would wrap to 0, and both halves would become the whole
    // entry.
    for (const std::string& entry : a.values_of("--pdd")) {
        const std::size_t eq = entry.rfind('=');
        pdd.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    const std::string& path = a.positional[0];
    const bool json = a.has("--json");

    CliOutput out;
    const reading::ReadOptions options = single_delivery_options(a.has("--exclude-single-delivery"), path);
    std::optional<preparation::GrouperTable> loaded;
    try {
        loaded = preparation::load_grouper_table(path, options);
    } catch (const std::exception& e) {
        out.message(common::MessageKind::Error, preparation::kGrouperReadErrorTitle,
                    preparation::grouper_read_error_text(e.what()));
        // A failed load still prints a document with the same two keys, so a reader of the JSON
        // needs no special case.
        if (json) out.print_json({{"pdd_drugs", nullptr}, {"written", nlohmann::json::array()}});
        return kExitInput;
    }
    out.message(grouper_load_box(*loaded));

    // The window's inputs, checked against what it lists.
    preparation::GrouperInputs inputs;
    const reading::Table& table = loaded->table;
    inputs.group_by = ticks("--group-by", a.value("--group-by"), table);
    inputs.max = ticks("--max", a.value("--max"), table);
    if (const auto sum = a.value("--sum")) {
        inputs.sum = table.find_column(*sum);
        if (!inputs.sum) throw UsageError("--sum: la colonna '" + *sum + "' non è tra le colonne del file");
    }
    // Without these options the defaults already in GrouperInputs stand.
    if (const auto start = a.value("--start")) inputs.start = *start;
    if (const auto oper = a.value("--oper")) inputs.oper = *oper;
    // The list needs one entry per drug before the loop below, which writes into it by position.
    // Drugs not named by --pdd keep this default.
    if (loaded->pdd_drugs)
        inputs.pdd_entries.assign(loaded->pdd_drugs->size(), preparation::kGrouperDefaultPdd);
    // A table without a drug list is searched as an empty one, so any --pdd entry then throws
    // before pdd_entries is indexed. When the same drug is given twice, the later text replaces
    // the earlier one.
    for (const auto& [drug, text] : pdd) {
        const std::vector<std::string> none;
        const auto& listed = loaded->pdd_drugs ? *loaded->pdd_drugs : none;
        const auto it = std::find(listed.begin(), listed.end(), drug);
        if (it == listed.end())
            throw UsageError("--pdd: il farmaco '" + drug + "' non è nell'elenco dei PDD");
        // The position in the drug list is also the position in pdd_entries: the third drug listed
        // gives it - begin() = 2 and fills entry 2.
        inputs.pdd_entries[static_cast<std::size_t>(it - listed.begin())] = text;
    }

    // Every box of the run is shown before any save is tried. A stopped run leaves ok false, which
    // skips the save even with --out.
    const preparation::GrouperResult result = run_record_grouper(&*loaded, inputs);
    for (const auto& b : result.boxes) out.message(b);
    WrittenList written;
    bool ok = !result.stopped;
    if (ok) {
        if (const auto target = a.value("--out")) {
            try {
                // The workbook is written before the question is built, because the notice added
                // to its text needs the returned count. The target enters written only after those
                // steps, so a failed write leaves the list empty.
                const std::uint64_t cut = preparation::write_grouped_workbook(*target, result.table);
                // The window opens the workbook on "Yes"; here the answer is
                // recorded and nothing is opened.
                common::UserMessage saved = preparation::grouper_saved_question(*target);
                saved.text = exports::with_cut_cells_notice(std::move(saved.text), cut);
                out.message(saved);
                // result is declared before written and is therefore destroyed after it, so the
                // table passed through borrowed outlives the list. Keep that order.
                written.add(*target, {{preparation::kGrouperSheetName, borrowed(result.table)}});
            } catch (const std::exception& e) {
                out.message(preparation::grouper_processing_error_box(e.what()));
                ok = false;
            }
        }
    }
    // The JSON is printed even when the run stopped or the save failed, whereas the text preview
    // appears only on success. The "/written" path must match the "written" key.
    if (json) {
        out.print_json({{"pdd_drugs", pdd_drugs_json(&*loaded)}, {"written", written.json()}},
                       written.streamed("/written"));
    } else if (ok) {
        std::printf("%s\n", result.preview.c_str());
    }
    return ok ? kExitOk : kExitInput;
}

// DRUG=TEXT, split at the last '='.
void check_pdd_entry(const std::string& entry, std::size_t) {
    // Only the sign itself is required. "A=" passes with an empty value, and "=5" passes here with
    // an empty drug name, which cmd_group then looks up in the list.
    if (entry.rfind('=') == std::string::npos)
        throw UsageError("--pdd vuole FARMACO=VALORE, non '" + entry + "'");
}

// The check on --pdd is what the split at the start of cmd_group relies on, and repeatable goes
// with its use of values_of. Removing either changes what that loop may assume.
const CommandSpec kCommand{
    .name = "group",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--group-by", .value = "COL,..."},
                {.name = "--max", .value = "COL,..."},
                {.name = "--sum", .value = "COL"},
                {.name = "--start", .value = "TEXT"},
                {.name = "--oper", .value = "TEXT", .break_before = true},
                {.name = "--pdd",
                 .value = "DRUG=TEXT",
                 .repeatable = true,
                 .check = check_pdd_entry,
                 .pass = OptionPass::FirstPastValues},
                {.name = "--out", .value = "OUT.xlsx"},
                {.name = "--exclude-single-delivery", .break_before = true},
                {.name = "--json"}},
    .run = cmd_group,
    .place = 5,
    .usage_note = " (--help: dettagli)",
    .help_switch = HelpSwitch::LongAndShort,
    .help_indent = 27,
    .help = kHelp,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
