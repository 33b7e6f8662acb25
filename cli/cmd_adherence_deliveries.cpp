// adherence-deliveries: adherence computed by the suite itself from the raw
// deliveries of FILE (days of supply = mg / pdd), with every rejected row
// listed, and its four-sheet workbook (--xlsx).

#include <cstdio>
#include <optional>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/json_stream.h"
#include "core/analyses/adherence.h"
#include "core/analyses/adherence_deliveries.h"
#include "core/export/xlsx_writer.h"
#include "core/reading/clean_id.h"

namespace orva::cli {

namespace {

using nlohmann::json;

// Works for an optional of any type that json can be built from; an empty one becomes null, so a
// figure that could not be computed is distinct from 0.
template <typename T>
json opt(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// Dates need their own helper: opt() would hand the Millis itself to json, while this one writes
// the same date text as the cells.
json opt_date(const std::optional<reading::Millis>& v) {
    return v ? datetime_json(*v) : json(nullptr);
}

// The code goes through value_json(), so a numeric code stays a number and a text code stays a
// text. Fields wrapped in opt() may be null; the others are present for every unit.
json unit_json(const analyses::DeliveryUnit& u) {
    return {{"code", value_json(u.code)},
            {"drug_id", opt(u.drug_id)},
            {"index_date", opt_date(u.index_date)},
            {"window_end", opt_date(u.window_end)},
            {"follow_up_days", opt(u.follow_up_days)},
            {"fills", u.fills},
            {"after_window", u.after_window},
            {"rejected", u.rejected},
            {"complete", u.complete},
            {"covered_days", opt(u.covered_days)},
            {"total_supply", opt(u.total_supply)},
            {"last_day", opt(u.last_day)},
            {"pdc", opt(u.pdc)},
            {"pdc_carry", opt(u.pdc_carry)},
            {"mpr", opt(u.mpr)},
            {"mprm", opt(u.mprm)},
            {"cma", opt(u.cma)},
            {"cmg", opt(u.cmg)},
            {"cr", opt(u.cr)},
            {"dbr", opt(u.dbr)},
            {"cmos_surplus_days", opt(u.cmos_surplus_days)},
            {"cmos_deficit_days", opt(u.cmos_deficit_days)},
            {"cmos_surplus", opt(u.cmos_surplus)},
            {"cmos_deficit", opt(u.cmos_deficit)}};
}

// Serves both the overall summary and the one for each drug. Without with_drug the "drug_id" key
// is left out altogether, not written as null.
json summary_json(const analyses::DeliverySummary& s, bool with_drug) {
    json means = json::object(), counts = json::object();
    // means and counts are parallel to kDeliveryMeanKeys: entry k of each belongs to key k, so a
    // key added or moved there needs the same change in both.
    for (std::size_t k = 0; k < analyses::kDeliveryMeanKeys.size(); ++k) {
        means[analyses::kDeliveryMeanKeys[k]] = opt(s.means[k]);
        counts[analyses::kDeliveryMeanKeys[k]] = s.counts[k];
    }
    json out = {
        {"units", s.units},
        {"complete", s.complete},
        {"means", means},
        {"counts", counts},
        {"pdc_adherent", {{"count", s.adherent}, {"total", s.adherent_total}, {"pct", s.adherent_pct}}}};
    if (with_drug) out["drug_id"] = s.drug_id;
    return out;
}

constexpr const char* kHelp =
    "Aderenza calcolata dalle erogazioni (code, drug_id, dos, mg, pdd): giorni di copertura = mg / pdd,\n"
    "un'unita' per codice e farmaco (--pool: per codice). Indicatori PDC, PDC con riporto, MPR, MPRm, CMA,\n"
    "CMG, CR, DBR, CMOS, CSA per intervallo. Ogni erogazione scartata e' elencata con riga e motivo.\n"
    "Gli indicatori sono a base dose; le colonne pwp/mpr/pdc/pdcc del file universale sono a base ciclo.\n"
    "  --follow-up DAYS  finestra di ogni unita' in giorni, 1..36500 (predefinito 365)\n"
    "  --start           first (predefinito) o una data: le erogazioni precedenti sono escluse\n"
    "  --end             data di chiusura dei dati: le erogazioni successive sono escluse e la finestra\n"
    "                    termina alla chiusura se questa viene prima\n"
    "  --drug ID         solo questi farmaci (ID puliti come nel cruscotto), ripetibile\n"
    "  --xlsx OUT        fogli Aderenza, Intervalli, Riepilogo, Scartate\n"
    "Dettagli scelti:\n"
    "  - con --json le liste (scartate, unita', erogazioni, intervalli, celle scritte) sono scritte\n"
    "    elemento per elemento, senza tenere in memoria il documento intero;\n"
    "  - senza --json su stdout non si stampa nulla (i messaggi vanno su stderr).\n";

// Accepts plain digits only, so a sign, a blank or a decimal point is refused as not a whole
// number, while a number outside the limits gets the second error.
int follow_up_option(const std::optional<std::string>& text) {
    if (!text) return analyses::kDeliveryFollowUpDefault;
    if (text->empty() || text->find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("--follow-up vuole un numero intero di giorni, non '" + *text + "'");
    // Leading zeros are dropped so that the length test below counts real digits: "00365" gives
    // "365". For "000" nothing is found, and min() turns npos into the size, because substr()
    // throws when it starts past the end; the result is empty and is refused as out of range.
    const std::string digits = text->substr(std::min(text->find_first_not_of('0'), text->size()));
    // The length is tested before stoi(), so the number it converts is at most 99999 and cannot
    // overflow an int. "36500" passes, "36501" fails on its value and "100000" on its length.
    if (digits.empty() || digits.size() > 5 || std::stoi(digits) > analyses::kDeliveryFollowUpMax)
        throw UsageError("--follow-up fuori intervallo (1..36500): " + *text);
    return std::stoi(digits);
}

// A returned optional always holds a date, since a text that cannot be parsed throws; callers may
// dereference it at once.
std::optional<reading::Millis> date_option(const char* option, const std::string& text) {
    const auto d = analyses::parse_delivery_date_option(text);
    if (!d) throw UsageError(std::string(option) + " vuole una data GG-MM-AAAA, non '" + text + "'");
    return d;
}

// Checks all the options, loads and computes, writes the workbook, then prints the JSON. Option
// errors leave as UsageError before the file is opened or a message is shown. After a good load, a
// failed workbook changes only the exit code and the "written" list.
int cmd_adherence_deliveries(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    analyses::DeliveryOptions options;
    options.follow_up = follow_up_option(a.value("--follow-up"));
    // "first" and a missing --start both leave options.start empty, so the code after this cannot
    // tell them apart, and the JSON shows null for both.
    if (const auto s = a.value("--start"); s && *s != "first") options.start = date_option("--start", *s);
    if (const auto e = a.value("--end")) {
        options.end = date_option("--end", *e);
        // Needs options.start already set, so --start is read first. Equal dates are accepted, and
        // without a start date there is nothing to compare.
        if (options.start && *options.end < *options.start) throw UsageError("--end viene prima di --start");
    }
    for (const std::string& d : a.values_of("--drug")) {
        // The ID is cleaned as a text value, and the emptiness test comes after cleaning, so a
        // word that has characters but cleans to nothing is refused too. An ID given twice is kept
        // twice.
        std::string id = clean_id(reading::Value::str(d));
        if (id.empty()) throw UsageError("--drug vuoto");
        options.drugs.push_back(std::move(id));
    }
    options.pool = a.has("--pool");
    const std::string& path = a.positional[0];
    const bool as_json = a.has("--json");

    // Has to exist before the load, or console lines written during it would not reach the JSON
    // document.
    CliOutput out;
    analyses::DeliveryLoad load;
    std::optional<common::UserMessage> failure;
    try {
        load = load_adherence_from_deliveries(
            path, options, single_delivery_options(a.has("--exclude-single-delivery"), path));
        // Set here when the load returns without a result, and in the handler when it throws. The
        // block below depends on this: it dereferences failure whenever the result is empty.
        if (!load.result) failure = delivery_missing_message(load);
    } catch (const std::exception& e) {
        failure = common::UserMessage{common::MessageKind::Error, analyses::kAdherenceErrorTitle,
                                      analyses::adherence_error_text(e.what())};
    }
    if (!load.result) {
        out.message(*failure);
        // A failed load still prints a document, with only the console lines and messages that
        // print_json() adds.
        if (as_json) out.print_json(json::object());
        return kExitInput;
    }
    // A reference into load, which must stay alive and unchanged until the document is printed,
    // since the streamed lists read from it.
    const analyses::DeliveryResult& r = *load.result;
    // The warnings go out ahead of the export, so they precede its message in the JSON list as
    // well. They leave the exit code alone.
    for (const common::UserMessage& m : delivery_warnings(r)) out.message(m);

    bool ok = true;
    // Kept apart from ok: without --xlsx the command succeeds although nothing was written, so ok
    // is true while this is false.
    bool written = false;
    if (const auto xlsx = a.value("--xlsx")) {
        try {
            write_delivery_workbook(*xlsx, r);
            // Reached only if the writer did not throw, so a failed export is never listed under
            // "written".
            written = true;
            out.message(common::MessageKind::Info, "Export Completo", "File salvato: " + *xlsx);
        } catch (const std::exception& e) {
            out.message(common::MessageKind::Error, analyses::kAdherenceXlsxErrorTitle,
                        analyses::adherence_xlsx_error_text(e.what()));
            // The computed result is still good, so the command goes on to print it and reports
            // the failure through the exit code.
            ok = false;
        }
    }

    // Leaves before the document is built, so the lists and the export tables are not made for
    // nothing.
    if (!as_json) return ok ? kExitOk : kExitInput;  // the messages on stderr are the whole output

    // The lists are as long as the deliveries: each is made element by element as it is printed.
    json doc = {{"file_label", load.file_label},
                {"follow_up", options.follow_up},
                {"start", opt_date(options.start)},
                {"end", opt_date(options.end)},
                {"pooled", options.pool},
                {"drugs", options.drugs},
                {"deliveries",
                 {{"read", r.deliveries.read},
                  {"counted", r.deliveries.counted},
                  {"rejected", r.deliveries.rejected},
                  {"not_selected", r.deliveries.not_selected},
                  {"before_start", r.deliveries.before_start},
                  {"after_end", r.deliveries.after_end},
                  {"after_window", r.deliveries.after_window}}},
                {"rejected", nullptr},
                {"units", nullptr},
                {"fills", nullptr},
                {"intervals", nullptr},
                {"written", json::array()}};
    // The summaries are built whole, unlike the lists below: there is one for each drug, not one
    // for each delivery.
    json by_drug = json::array();
    for (const analyses::DeliverySummary& s : r.by_drug) by_drug.push_back(summary_json(s, true));
    doc["summary"] = {{"all", summary_json(r.all, false)}, {"by_drug", by_drug}};

    // Each entry pairs the path of a null placeholder in doc with the function that fills it. A
    // key renamed in one place must be renamed in the other. The functions run inside
    // print_json(), not here, and capture by reference, so whatever they read must live until that
    // call returns.
    std::vector<StreamedArray> streamed = {{"/rejected",
                                            [&](JsonArrayWriter& w) {
                                                // The values are printed with the type they hold, so
                                                // a text found where a number was expected is shown
                                                // as that text next to the reason.
                                                for (const analyses::RejectedDelivery& d : r.rejected)
                                                    w.push({{"row", d.row},
                                                            {"code", value_json(d.code)},
                                                            {"drug_id", value_json(d.drug_id)},
                                                            {"dos", value_json(d.dos)},
                                                            {"mg", value_json(d.mg)},
                                                            {"pdd", value_json(d.pdd)},
                                                            {"reason", d.reason}});
                                            }},
                                           {"/units",
                                            [&](JsonArrayWriter& w) {
                                                // A unit's object exists only while it is being
                                                // pushed, so memory does not grow with the length of
                                                // the list.
                                                for (const analyses::DeliveryUnit& u : r.units)
                                                    w.push(unit_json(u));
                                            }},
                                           {"/fills",
                                            [&](JsonArrayWriter& w) {
                                                // dos is a plain date here, not an optional one, so
                                                // it goes straight to datetime_json() without a null
                                                // case.
                                                for (const analyses::DeliveryFill& f : r.fills)
                                                    w.push({{"unit", f.unit},
                                                            {"row", f.row},
                                                            {"dos", datetime_json(f.dos)},
                                                            {"rx_day", f.rx_day},
                                                            {"supply", f.supply},
                                                            {"supply_used", f.supply_used}});
                                            }},
                                           {"/intervals", [&](JsonArrayWriter& w) {
                                                // csa is the one optional field of an interval and
                                                // is null when it has no value.
                                                for (const analyses::DeliveryInterval& i : r.intervals)
                                                    w.push({{"unit", i.unit},
                                                            {"from_day", i.from_day},
                                                            {"to_day", i.to_day},
                                                            {"days", i.days},
                                                            {"supply", i.supply},
                                                            {"csa", opt(i.csa)}});
                                            }}};
    // "written": the cells as the writer stores them (a NaN is empty, an infinity its text).
    const analyses::DeliverySheets sheets = written ? delivery_export_tables(r) : analyses::DeliverySheets{};
    // The sheets table set is declared outside this block because the functions added here read it
    // later, in print_json(); declared inside, it would be gone by then.
    if (written) {
        json listed = json::array();
        // The loop counts by index because the path needs the number: the third sheet has s = 2
        // and its rows go to "/written/0/sheets/2/rows".
        for (std::size_t s = 0; s < sheets.sheets.size(); ++s) {
            // Named references, not a structured binding: a lambda may not capture one in every
            // compiler the suite is built with.
            const auto& name = sheets.sheets[s].first;
            const auto& t = sheets.sheets[s].second;
            // One entry is pushed on each turn, so a sheet's position in listed equals s. Skipping
            // a sheet here would shift the later ones away from their paths.
            listed.push_back({{"name", name}, {"columns", t.column_names()}, {"rows", nullptr}});
            // t refers to a table inside sheets, not to a local copy, so the captured reference
            // stays good after this turn of the loop ends.
            streamed.push_back({"/written/0/sheets/" + std::to_string(s) + "/rows", [&t](JsonArrayWriter& w) {
                                    for (std::size_t row = 0; row < t.row_count(); ++row) {
                                        // One row is held at a time, and a table without rows
                                        // pushes nothing.
                                        json cells = json::array();
                                        for (std::size_t c = 0; c < t.column_count(); ++c)
                                            cells.push_back(
                                                value_json(exports::value_as_written(t.value(row, c))));
                                        w.push(cells);
                                    }
                                }});
        }
        // The single entry pushed lands at index 0, which the "/written/0/" paths count on, and it
        // must be in doc before printing. The option can be dereferenced because written is set
        // only where --xlsx has a value.
        doc["written"].push_back({{"path", *a.value("--xlsx")}, {"sheets", std::move(listed)}});
    }
    // Comes last, so the list of messages includes the warnings and the outcome of the export. doc
    // is moved from and must not be used after this.
    out.print_json(std::move(doc), streamed);
    return ok ? kExitOk : kExitInput;
}

// The declarations match how the command reads its words: --drug is repeatable and read through
// values_of(), --pool, --exclude-single-delivery and --json have no value and are read through
// has(). The count of 1 is what positional[0] relies on.
const CommandSpec kCommand{
    .name = "adherence-deliveries",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--follow-up", .value = "DAYS"},
                {.name = "--start", .value = "first|DD-MM-YYYY"},
                {.name = "--end", .value = "DD-MM-YYYY"},
                {.name = "--drug", .value = "ID", .repeatable = true, .break_before = true},
                {.name = "--pool"},
                {.name = "--xlsx", .value = "OUT"},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_adherence_deliveries,
    .place = 17,
    .usage_note = " (--help: dettagli)",
    .help_switch = HelpSwitch::Long,
    .help_indent = 17,
    .help = kHelp,
};

}  // namespace

// Hands the specification to the registry; kCommand is in the unnamed namespace, so other files
// cannot name it themselves.
ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
