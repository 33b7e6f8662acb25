// adherence: the adherence tool after it has loaded FILE, the searches typed
// into its entry, then its workbook (--xlsx) and its interactive page (--html).

#include <cstdio>
#include <optional>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/page_export.h"
#include "core/analyses/adherence.h"
#include "core/analyses/adherence_chart.h"
#include "core/analyses/page_export_messages.h"
#include "core/analyses/patient_search.h"
#include "core/export/xlsx_writer.h"
#include "core/reading/text_table.h"

namespace orva::cli {

namespace {

using nlohmann::json;

// A missing value becomes null, so it cannot be taken for a real 0.
json optional_json(const std::optional<double>& v) {
    return v ? json(*v) : json(nullptr);
}

json means_json(const analyses::AdherenceMeans& m) {
    return {{"mpr", m.mpr}, {"pdc", m.pdc}, {"pdcc", m.pdcc}};
}

// The codes in chart order as read (a number stays a number): the chart's
// drawn labels are texts, the JSON carries the values.
json chart_code_values(const analyses::AdherenceResult& r) {
    json codes = json::array();
    // chart_order holds indexes into patients. The pdc and pers lists elsewhere walk it the same
    // way, so position k in each list belongs to the same patient.
    for (std::size_t i : r.chart_order) codes.push_back(value_json(r.patients[i].code));
    return codes;
}

// Rows follow the order of patients, not chart_order, so a chart position such as highlight must
// not be used as an index into them.
json result_json(const analyses::AdherenceResult& r) {
    json rows = json::array();
    for (const analyses::AdherencePatient& p : r.patients)
        rows.push_back({{"code", value_json(p.code)},
                        {"pers", p.pers},
                        {"pers_mesi", p.pers_mesi},
                        {"mpr", p.mpr},
                        {"pdc", p.pdc},
                        {"pdcc", p.pdcc},
                        {"prod_MPR", p.prod_mpr},
                        {"prod_PDC", p.prod_pdc},
                        {"prod_PDCc", p.prod_pdcc},
                        {"MPR_pond", optional_json(p.mpr_pond)},
                        {"PDC_pond", optional_json(p.pdc_pond)},
                        {"PDCc_pond", optional_json(p.pdcc_pond)}});
    return rows;
}

// The workbook export, with the messages of "💾 Esporta Risultati". Returns
// the "written" entry, or null when nothing was written.
json export_workbook(CliOutput& out, const std::string& path, const analyses::AdherenceResult& result) {
    // The count returned by the writer goes only into the notice added to the saved question; it
    // does not make the export fail.
    std::uint64_t cut = 0;
    try {
        cut = write_adherence_workbook(path, result);
    } catch (const std::exception& e) {
        // The exception stops here: the caller sees null, turns the exit code into kExitInput and
        // still goes on to the page and the output.
        out.message(common::MessageKind::Error, analyses::kAdherenceXlsxErrorTitle,
                    analyses::adherence_xlsx_error_text(e.what()));
        return nullptr;
    }
    // The window opens the workbook on "Yes"; here the answer is recorded
    // and nothing is opened.
    out.message(common::MessageKind::Question, analyses::kAdherenceSavedTitle,
                exports::with_cut_cells_notice(analyses::adherence_saved_question(path), cut));
    // The listing is made from the result through the export table, not read back from the file,
    // so it must stay the same table that the workbook is meant to hold.
    const reading::Table written = adherence_export_table(result);
    return {{"path", path},
            {"sheets", json::array({{{"name", analyses::kAdherenceSheet},
                                     {"columns", written.column_names()},
                                     {"rows", rows_json(written)}}})}};
}

// The interactive page, with the messages of "🌐 Salva HTML". Returns the
// "html" entry, or null when nothing was written.
json export_page(CliOutput& out, const std::string& path, const analyses::AdherenceResult& result) {
    // This test comes before write_page(), so with no patients the warning is shown and no writing
    // is tried. The null returned still counts as a failed export.
    if (result.patients.empty()) {
        out.message(common::MessageKind::Warning, analyses::kNothingToExportTitle, analyses::kNoPageDataText);
        return nullptr;
    }
    // The writing is passed as a callable so that write_page() decides when it runs; a false
    // return becomes null with no further message from here.
    if (!write_page(out, path, [&] { write_adherence_page(path, result); })) return nullptr;
    json pdc = json::array(), pers = json::array();
    // Same walk as chart_code_values(), which keeps "x", "pdc" and "pers" aligned by position.
    for (std::size_t i : result.chart_order) {
        pdc.push_back(result.patients[i].pdc);
        pers.push_back(result.patients[i].pers);
    }
    return {{"path", path},
            {"title", analyses::kAdherencePageTitle},
            {"height", analyses::kAdherencePageHeight},
            {"x", chart_code_values(result)},
            {"pdc", pdc},
            {"pers", pers},
            {"mean_pdc", result.arithmetic.pdc}};
}

constexpr const char* kHelp =
    "Lo strumento Aderenze dopo il caricamento di FILE: ruoli code, pwp, mpr, pdc, pdcc; poi ogni --search\n"
    "come testo digitato nella ricerca, il foglio risultati (--xlsx) e la pagina interattiva (--html).\n"
    "Dettagli scelti:\n"
    "  - ordine dei codici: numeri per valore, poi date, orari, valori logici, testi per codice carattere;\n"
    "    un numero e un testo non sono mai lo stesso paziente (12 e \"12\"), 12 e 12.0 si';\n"
    "  - --html: senza pazienti l'avviso \"Nessun dato da esportare.\" viene prima del controllo del\n"
    "    componente grafico; le barre della pagina sono larghe 0.8 pazienti;\n"
    "  - la soglia PDC 0.80 e' segnata solo sul grafico della finestra.\n";

// Loads FILE, replays the searches, writes the workbook and then the page, and prints last so that
// the document holds the messages of every step. A failed load ends the command at once. A failed
// export only clears ok: the other export and the output still run, and the exit code tells of the
// failure.
int cmd_adherence(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::string& path = a.positional[0];
    const bool as_json = a.has("--json");

    // Created before the load, so that console lines written while the file is read are collected
    // too.
    CliOutput out;
    const reading::ReadOptions options = single_delivery_options(a.has("--exclude-single-delivery"), path);
    analyses::AdherenceLoad load;
    std::optional<common::UserMessage> failure;
    try {
        load = analyses::load_adherence(path, options);
        // A load can end without a result in two ways: it returns with the result empty, or it
        // throws and leaves load as constructed. Each way sets failure, which is why it can be
        // dereferenced below without a test.
        if (!load.result) failure = adherence_missing_message(load);
    } catch (const std::exception& e) {
        failure = common::UserMessage{common::MessageKind::Error, analyses::kAdherenceErrorTitle,
                                      analyses::adherence_error_text(e.what())};
    }
    if (!load.result) {
        out.message(*failure);
        // The empty object still gains "console" and "messages" in print_json(), so a reader of
        // the JSON finds the reason for the failure there.
        if (as_json) out.print_json(json::object());
        return kExitInput;
    }
    const analyses::AdherenceResult& result = *load.result;
    const std::vector<std::string> codes = result.chart_codes();

    // Each search as typed into the entry and run by "Cerca".
    json highlight = nullptr;  // a position in chart order
    // Each entry records the highlight after its own search, and highlight carries over to the
    // next one. If three searches end as Found at 3, Nothing and NotFound, the entries hold 3, 3
    // and null, and the chart gets the final null.
    json searches = json::array();
    for (const std::string& text : a.values_of("--search")) {
        const analyses::PatientSearch s = analyses::search_patient(codes, text, !codes.empty());
        switch (s.outcome) {
            // Leaves the highlight of the previous search in place, unlike Cleared and NotFound,
            // which both remove it.
            case analyses::PatientSearch::Outcome::Nothing:
                break;
            case analyses::PatientSearch::Outcome::Cleared:
                highlight = nullptr;
                break;
            case analyses::PatientSearch::Outcome::Found:
                // Without an index the highlight falls on the first chart position.
                highlight = s.index.value_or(0);
                break;
            case analyses::PatientSearch::Outcome::NotFound:
                // The only outcome that also shows a message, so it appears on stderr and in the
                // JSON "messages".
                out.message(common::MessageKind::Info, analyses::kSearchTitle, s.message);
                highlight = nullptr;
                break;
        }
        // The query is listed in the form search_key() gives it, which may differ from the word on
        // the command line.
        searches.push_back({{"query", analyses::search_key(text)}, {"highlight", highlight}});
    }

    // Cleared by either export and read only at the end, so one failure does not stop the other
    // export.
    bool ok = true;
    json written = json::array();
    if (const auto xlsx = a.value("--xlsx")) {
        json w = export_workbook(out, *xlsx, result);
        if (w.is_null())
            ok = false;
        else
            written.push_back(std::move(w));
    }
    // Stays null both when --html is not given and when the page fails; the exit code and the
    // messages tell the two apart.
    json html = nullptr;
    if (const auto page = a.value("--html")) {
        html = export_page(out, *page, result);
        if (html.is_null()) ok = false;
    }

    // Computed ahead of the branch because the JSON document and the plain text both carry it.
    const std::string stats = adherence_stats_text(result);
    if (as_json) {
        json pdc = json::array(), pers = json::array();
        // Follows chart_order so that the bars line up with the "codes" list of the same chart
        // object.
        for (std::size_t i : result.chart_order) {
            pdc.push_back(result.patients[i].pdc);
            pers.push_back(result.patients[i].pers);
        }
        out.print_json(
            {{"file_label", load.file_label},
             {"columns", load.columns},
             {"result", result_json(result)},
             {"means",
              {{"arithmetic", means_json(result.arithmetic)}, {"weighted", means_json(result.weighted)}}},
             {"stats_text", stats},
             {"pdc_adherent",
              {{"count", result.pdc_adherent.count},
               {"total", result.pdc_adherent.total},
               {"pct", result.pdc_adherent.pct}}},
             {"chart",
              {{"codes", chart_code_values(result)},
               {"pdc", pdc},
               {"pers", pers},
               {"mean_lines", means_json(result.arithmetic)},
               {"ticks_rotated", analyses::adherence_ticks_rotated(codes.size())},
               {"highlight", highlight}}},
             {"searches", searches},
             {"written", written},
             {"html", html}});
    } else {
        // The plain form has no place for the search highlights or the list of written files; what
        // it shows of them is the messages already sent to stderr.
        std::printf("%s\n\n%s\n\n%s\n\n%s\n", load.file_label.c_str(), stats.c_str(),
                    pdc_adherence_text(result.pdc_adherent).c_str(),
                    text_table(adherence_export_table(result)).c_str());
    }
    // A failed export gives the same exit code as a file that cannot be loaded.
    return ok ? kExitOk : kExitInput;
}

// cmd_adherence() reads positional[0] without a test and relies on the count of 1 declared here.
// --search is repeatable because it is read through values_of(), in command-line order; the other
// options are read through value() or has().
const CommandSpec kCommand{
    .name = "adherence",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--search", .value = "TEXT", .repeatable = true},
                {.name = "--xlsx", .value = "OUT"},
                {.name = "--html", .value = "OUT"},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_adherence,
    .place = 15,
    .help_switch = HelpSwitch::Long,
    .help = kHelp,
};

}  // namespace

// kCommand has internal linkage, so this line is its only way out to the rest of the program.
ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
