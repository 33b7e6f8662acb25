// join: the join aggregator ("Excel Aggregator Pro") driven as a user would:
// load FILE1 (and FILE2), apply the join, switch the toggles on, and with
// --out export the "Consolidato" workbook.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/workbook_listing.h"
#include "core/export/xlsx_writer.h"
#include "core/preparation/join_export.h"
#include "core/preparation/join_session.h"
#include "core/reading/workbook_reader.h"

namespace orva::cli {

namespace {

// Drives one join session from start to finish. cmd_join checks the file count, then passes a
// single JoinRun through load, the join, the toggles and export_workbook, in that order, because
// each step works on what the earlier ones left in the session. Messages are shown as they arise,
// while the mismatch report and the list of written files wait in JoinRun for print_json. A failed
// load, join or export ends in kExitInput, whereas wrong usage is thrown as UsageError, and the
// column checks among those come only once the files are loaded.
constexpr const char* kJoinHelp =
    R"(
Carica FILE1 come Tabella 1 (e FILE2 come Tabella 2), preme "Applica Join" con le chiavi
--key1/--key2 (non con --no-apply), accende gli interruttori delle colonne indicate e, con
--out, esporta il foglio "Consolidato" in OUT (sostituito se esiste).
Le domande ricevono "Sì"; "Join Incompleto" riceve "No" con --inner.
Scelte di questa versione:
  - un file oltre 50 MB viene caricato (la domanda "File Voluminoso" riceve "Sì");
  - una colonna ripetuta tra le opzioni conta una volta; un nome presente due volte tra le
    colonne offerte accende il primo;
  - un'opzione con valore ripetuta (--key1, --out) vale per l'ultima volta;
  - senza --json, a lavoro riuscito, il percorso scritto su stdout; la finestra di
    riepilogo delle chiavi su stderr in una riga.
)";

// cmd_join walks this table from top to bottom, so toggles are switched on in this order of
// sections whatever the order on the command line. Each name must also be declared in kCommand, as
// repeatable, because the values are read with values_of.
const std::pair<const char*, preparation::JoinSection> kSectionOptions[] = {
    {"--group", preparation::JoinSection::Group},   {"--extremes", preparation::JoinSection::Extremes},
    {"--sum", preparation::JoinSection::Sum},       {"--distinct", preparation::JoinSection::Distinct},
    {"--detail", preparation::JoinSection::Detail},
};

// FILE1 [FILE2]; the options of the second table want FILE2.
void check_files(const ParsedArguments& out) {
    const std::vector<std::string>& files = out.positional;
    if (files.empty()) throw UsageError("manca FILE1");
    if (files.size() > 2) throw UsageError("argomento di troppo: " + files[2]);
    // Options with a value are kept in values and plain switches in flags, so each name is looked
    // up in both. Presence alone is enough to refuse: with one file, --inner is an error even when
    // no --out is given.
    if (files.size() == 1)
        for (const char* o : {"--key1", "--key2", "--no-apply", "--inner"})
            if (out.values.count(o) || out.flags.count(o)) throw UsageError(std::string(o) + " vuole FILE2");
}

nlohmann::json table_json(const reading::Table& t) {
    return {{"columns", t.column_names()}, {"rows", rows_json(t)}};
}

// The keys only_t1 and only_t2 occur twice on purpose: inside "statistics" they come from
// JoinStatistics, at the top level from the report itself.
nlohmann::json join_json(const preparation::JoinAggregatorSession::AppliedJoin& j) {
    const preparation::JoinStatistics& s = j.report.statistics;
    return {{"key1", j.key1},
            {"key2", j.key2},
            {"statistics",
             {{"total_rows_t1", s.total_rows_t1},
              {"total_rows_t2", s.total_rows_t2},
              {"total_t1", s.total_t1},
              {"total_t2", s.total_t2},
              {"matches", s.matches},
              {"only_t1", s.only_t1},
              {"only_t2", s.only_t2}}},
            {"only_t1", j.report.only_t1},
            {"only_t2", j.report.only_t2}};
}

nlohmann::json report_json(const preparation::MismatchReport& r) {
    nlohmann::json blocks = nlohmann::json::array();
    for (const auto& b : r.blocks)
        blocks.push_back({{"caption", b.caption},
                          {"value", b.value},
                          {"colour", std::string(colour_role_name(b.colour))}});
    nlohmann::json sections = nlohmann::json::array();
    for (const auto& s : r.sections)
        sections.push_back(
            {{"title", s.title}, {"caption", s.caption}, {"lines", s.lines}, {"total", s.total}});
    return {{"title", r.title}, {"heading", r.heading}, {"t1", r.t1},           {"t2", r.t2},
            {"blocks", blocks}, {"alert", r.alert},     {"sections", sections}, {"button", r.button}};
}

// Everything the command shows, gathered as it goes.
struct JoinRun {
    CliOutput out;
    preparation::JoinAggregatorSession session;
    // Filled from the outcome of apply_join, so it stays empty with a single file or with
    // --no-apply.
    std::optional<preparation::MismatchReport> report;
    // Gains an entry only after a workbook has been written in full.
    WrittenList written;

    void show(const common::UserMessage& m) { out.message(m); }

    // This also runs after a failed load, so it has to cope with a half-filled session: a table
    // that is not there is skipped, the join is null until one is applied, and a missing preview
    // becomes an object with empty columns and rows, which keeps its shape the same for the reader
    // of the JSON.
    void print_json() const {
        nlohmann::json tables = nlohmann::json::array();
        for (int n : {1, 2})
            if (const auto* t = session.table(n))
                tables.push_back({{"table", n},
                                  {"file", preparation::join_file_name(t->path)},
                                  {"rows", t->table.row_count()},
                                  {"columns", t->table.column_names()}});
        // The report is given only beside an applied join. If the join ended otherwise, its report
        // may have appeared on stderr but is null here.
        const auto& applied = session.applied_join();
        out.print_json(
            {
                {"file_label", session.file_label()},
                {"tables", std::move(tables)},
                {"join", applied ? join_json(*applied) : nlohmann::json()},
                {"mismatch_report", report && applied ? report_json(*report) : nlohmann::json()},
                {"offered_columns", session.offered_columns()},
                {"preview", session.preview() ? table_json(*session.preview())
                                              : nlohmann::json{{"columns", nlohmann::json::array()},
                                                               {"rows", nlohmann::json::array()}}},
                {"written", written.json()},
            },
            written.streamed("/written"));
    }
};

// `load_file(n)`; false when the load failed (its error box shown).
bool load(JoinRun& run, int n, const std::string& path, const reading::ReadOptions& options) {
    // With the error_code overload a file whose size can't be had does not throw. The size
    // question is then skipped, and any failure is left to the read below, which turns it into an
    // error message.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (!ec)
        if (const auto q = preparation::large_file_question(bytes)) run.show(*q);  // answered yes
    reading::Table table;
    try {
        table = read_workbook_table(path, options);
    } catch (const std::exception& e) {
        run.show(preparation::load_error_message(path, e.what(), preparation::read_access_denied(path)));
        return false;
    }
    // The advice has to be gathered before accept_table, since the table is moved into the session
    // there and must not be read afterwards.
    for (const common::UserMessage& m : preparation::JoinAggregatorSession::load_advice(table, n))
        run.show(m);
    run.session.accept_table(n, path, std::move(table));
    run.show(preparation::loaded_message(n));
    return true;
}

// "🚀 ELABORA ED ESPORTA" with the save dialog answering `path`; false when nothing was written.
bool export_workbook(JoinRun& run, const std::string& path, bool inner) {
    // Declared outside the try block because the closing message, built after it, needs the number
    // of cut cells.
    std::uint64_t cut = 0;
    try {
        const auto start = run.session.begin_export();
        // A stop message ends the export before anything is consolidated or written, and the
        // caller sees it as a failed export.
        if (start.stop) {
            run.show(*start.stop);
            return false;
        }
        // Unmatched rows are dropped only if the session asks the question and --inner was given.
        // When there is no question, --inner changes nothing and the value stays true.
        bool keep_unmatched = true;
        if (start.question) {
            run.show(*start.question);
            keep_unmatched = !inner;
        }
        // Held by a shared_ptr so that the address of its inner table, handed to the written list
        // below, stays valid after this function returns and until print_json runs.
        auto consolidated = std::make_shared<const preparation::ConsolidatedTable>(
            run.session.consolidate(start, keep_unmatched));
        // Writing comes before written.add, so an exception here leaves no entry for a file that
        // was not completed.
        cut = write_consolidated_workbook(path, *consolidated);
        // The workbook's cells are listed as read: the table is kept until the list is printed.
        run.written.add(path, {{preparation::kConsolidatedSheet,
                                SheetSource(consolidated, &consolidated->table), false}});
    } catch (const std::exception& e) {
        // The try block spans begin_export, consolidate and the write, so an exception from any of
        // them ends in this same error box.
        run.show({common::MessageKind::Error, preparation::kConsolidatedErrorTitle,
                  preparation::consolidated_error_text(e.what())});
        return false;
    }
    // The window opens the workbook on "Yes"; here the answer is recorded and nothing is opened.
    run.show({common::MessageKind::Question, preparation::kConsolidatedSavedTitle,
              exports::with_cut_cells_notice(preparation::consolidated_saved_question(path), cut)});
    return true;
}

// The comparison is exact, so a difference in case or spacing makes a name unknown.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

int cmd_join(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    check_files(a);
    const std::vector<std::string>& files = a.positional;
    const bool json = a.has("--json");
    const bool two = files.size() == 2;

    JoinRun run;
    // The options are built from the path of FILE1, and the same ones are then used to read FILE2.
    const reading::ReadOptions options =
        single_delivery_options(a.has("--exclude-single-delivery"), files[0]);
    // Tables are numbered from 1, so files[0] becomes table 1. The first failed load ends the
    // command before the join and the column checks; if FILE2 fails, the JSON still shows FILE1.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (load(run, static_cast<int>(i + 1), files[i], options)) continue;
        if (json) run.print_json();
        return kExitInput;
    }

    bool join_failed = false;
    if (two) {
        // A missing option sets an empty key. The names are not checked against the columns yet,
        // so the join is tried first and its messages are shown before a wrong key is refused
        // further down.
        run.session.set_key(1, a.value("--key1").value_or(""));
        run.session.set_key(2, a.value("--key2").value_or(""));
        if (!a.has("--no-apply")) {
            const auto outcome = run.session.apply_join();
            if (outcome.message) run.show(*outcome.message);
            run.report = outcome.report;
            // The summary goes to stderr to keep stdout for the JSON or the path. It relies on the
            // report having at least three blocks, with the T1-only count at index 1 and the
            // T2-only count at index 2.
            if (outcome.report)
                std::fprintf(stderr, "[%s] %s | %s | Solo T1: %zu | Solo T2: %zu\n",
                             outcome.report->title.c_str(), outcome.report->t1.c_str(),
                             outcome.report->t2.c_str(), outcome.report->blocks[1].value,
                             outcome.report->blocks[2].value);
            // Any status but Applied counts as a failure. It is only remembered here and takes
            // effect in the exit code.
            join_failed = outcome.status != preparation::JoinAggregatorSession::JoinOutcome::Status::Applied;
        }
    }

    // Choices the window would never let a user make.
    for (int n : {1, 2}) {
        // With a single file, check_files has already refused --key2, so the second pass finds no
        // key and table 2 is not consulted.
        const auto key = a.value(n == 1 ? "--key1" : "--key2");
        if (key && !contains(run.session.columns(n), *key))
            throw UsageError("--key" + std::to_string(n) + ": '" + *key + "' non è una colonna di FILE" +
                             std::to_string(n));
    }
    const std::vector<std::string>& offered = run.session.offered_columns();
    for (const auto& [option, section] : kSectionOptions) {
        for (const auto& name : a.values_of(option)) {
            // find stops at the first match, and its distance from the start is the index
            // set_toggle gets. With offered columns A, B, A, the name A gives 0 and B gives 1.
            // Naming a column twice just sets the same toggle to true again.
            const auto at = std::find(offered.begin(), offered.end(), name);
            if (at == offered.end())
                throw UsageError(std::string(option) + ": '" + name + "' non è una colonna offerta");
            run.session.set_toggle(section, static_cast<std::size_t>(at - offered.begin()), true);
        }
    }
    // Both switches are set explicitly: without options the maximum is on and the minimum off.
    run.session.set_maximum(!a.has("--no-max"));
    run.session.set_minimum(a.has("--min"));

    // A join that was not applied does not stop the user from pressing the export button.
    const auto out_path = a.value("--out");
    // Without --out the right-hand side is not evaluated, so exported is false simply because
    // nothing was asked for. The next line therefore tests out_path as well.
    const bool exported = out_path && export_workbook(run, *out_path, a.has("--inner"));
    // A join that failed followed by an export that worked leaves a workbook on disk, yet ok is
    // false: the plain output omits the path and the exit code is kExitInput.
    const bool ok = !join_failed && (!out_path || exported);

    if (json)
        run.print_json();
    else if (ok && exported)
        std::printf("%s\n", out_path->c_str());
    return ok ? kExitOk : kExitInput;
}

const CommandSpec kCommand{
    .name = "join",
    .positional = "FILE1 [FILE2]",
    .positional_count = CommandSpec::kAnyCount,  // one or two: check_files
    .options = {{.name = "--key1", .value = "COL"},
                {.name = "--key2", .value = "COL"},
                {.name = "--no-apply"},
                {.name = "--inner"},
                {.name = "--group", .value = "COL", .repeatable = true, .break_before = true},
                {.name = "--extremes", .value = "COL", .repeatable = true},
                {.name = "--sum", .value = "COL", .repeatable = true},
                {.name = "--distinct", .value = "COL", .repeatable = true},
                {.name = "--detail", .value = "COL", .repeatable = true},
                {.name = "--min", .break_before = true},
                {.name = "--no-max"},
                {.name = "--out", .value = "OUT.xlsx"},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_join,
    .place = 4,
    .help_switch = HelpSwitch::Long,
    .help_prefix = "orva-batch ",
    .help_indent = 5,
    .help = kJoinHelp,
};

}  // namespace

ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
