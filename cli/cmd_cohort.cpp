// cohort: the cohort tool opened on FILE with the given cycle length, its
// results window, then its yearly page (--html-yearly) and its distribution
// page (--html-distribution).

#include <cstdio>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "cli/page_export.h"
#include "core/analyses/cohort.h"
#include "core/analyses/cohort_chart.h"
#include "core/analyses/page_export_messages.h"
#include "core/common/console.h"

namespace orva::cli {

namespace {

using nlohmann::json;

// Runs the cohort analysis on a file and reports its result in several forms. load_cohort fills
// one CohortResults, which the functions below read without changing: some turn parts of it into
// JSON, and two write an HTML page and return a JSON description of it. Requested pages come
// first, then the figures go out as one JSON document or as text. A failed analysis ends the
// command before that, while a failed page changes the exit code and the figures are still
// printed. This constant is the cycle length used when --cycle is absent.
constexpr int kDefaultCycle = 28;

// A missing count becomes the not-available text, so the JSON field is either a number or that
// text; a count of 0 stays the number 0.
json count_json(const std::optional<std::size_t>& n) {
    return n ? json(*n) : json(analyses::kNotAvailable);
}

// values_name lets two charts share this shape: cmd_cohort asks for "counts" for the sex pie and
// "percents" for the PDD pie. A missing pie gives null.
json pie_json(const std::optional<analyses::CohortPie>& pie, const char* values_name) {
    if (!pie) return nullptr;
    return {
        {"labels", pie->labels}, {values_name, pie->values}, {"texts", pie->texts}, {"colors", pie->colors}};
}

json tables_json(const analyses::CohortResults& r) {
    json variability = json::array(), percents = json::array();
    // One source row feeds two tables in the same order, one with the count and one with the
    // percentage.
    for (const analyses::CohortPddCount& c : r.pdd_variability) {
        variability.push_back({{"PDDvar", c.pdd_var}, {"count", c.count}});
        percents.push_back({{"PDDvar", c.pdd_var}, {"percent", c.percent}});
    }
    json sexes = json::array();
    // A patient whose sex is unset keeps a row, with null in place of the value.
    for (const analyses::CohortPatientSex& s : r.sexes)
        sexes.push_back({{"code", value_json(s.code)}, {"sex", s.sex ? json(*s.sex) : json(nullptr)}});
    json ages = json::array();
    for (const analyses::CohortAge& a : r.ages)
        ages.push_back({{"code", value_json(a.code)}, {"age", a.age}});
    json pdd_vars = json::array();
    for (const analyses::CohortPddVar& v : r.pdd_vars)
        pdd_vars.push_back({{"code", value_json(v.code)}, {"PDDvar", v.pdd_var}});
    // rapporto is optional and becomes null when unset, so readers of this table must allow for a
    // missing ratio.
    json doses = json::array();
    for (const analyses::CohortDose& d : r.doses)
        doses.push_back({{"code", value_json(d.code)},
                         {"PDDs", d.pdds},
                         {"gg_diff", d.gg_diff},
                         {"gg_tr", d.gg_tr},
                         {"mg_stand", d.mg_stand},
                         {"mg_rec", d.mg_rec},
                         {"rapporto", d.rapporto ? json(*d.rapporto) : json(nullptr)}});
    json yearly = json::array();
    for (const analyses::CohortYear& y : r.yearly)
        yearly.push_back({{"anno", y.anno},
                          {"Totali", y.totali},
                          {"Incidenti", y.incidenti},
                          {"Prevalenti", y.prevalenti}});
    return {{"PDD_Variability", variability}, {"frequenza_pddvar_percent", percents},
            {"df_sesso_minimo", sexes},       {"df_eta_per_code", ages},
            {"df_pdd_var", pdd_vars},         {"dose_intensity", doses},
            {"df_casi_annuali", yearly}};
}

// Null tells the caller that no page was made, either because there are no yearly rows or because
// write_page returned false. The first case warns before the path is touched.
json yearly_page(CliOutput& out, const std::string& path, const analyses::CohortResults& r) {
    if (r.yearly.empty()) {
        out.message(common::MessageKind::Warning, analyses::kNothingToExportTitle,
                    analyses::kCohortNoYearlyExport);
        return nullptr;
    }
    if (!write_page(out, path, [&] { write_cohort_yearly_page(path, r); })) return nullptr;
    json years = json::array(), prevalenti = json::array(), incidenti = json::array(), notes = json::array();
    // The three arrays run in parallel, one entry per year, but a note is added only for a total
    // above 0. Totals of 5 in 2020 and 0 in 2021 give two years and one note, at x 2020 and y 5.
    for (const analyses::CohortYear& y : r.yearly) {
        years.push_back(y.anno);
        prevalenti.push_back(y.prevalenti);
        incidenti.push_back(y.incidenti);
        if (y.totali > 0)
            notes.push_back({{"x", y.anno}, {"y", y.totali}, {"text", std::to_string(y.totali)}});
    }
    return {{"path", path},
            {"title", analyses::kCohortYearlyPageTitle},
            {"height", analyses::kCohortYearlyPageHeight},
            {"years", years},
            {"prevalenti", prevalenti},
            {"incidenti", incidenti},
            {"annotations", notes}};
}

// Unlike yearly_page, this has no early exit for empty data: the page is written first, and a
// missing pie then shows as null in the description.
json distribution_page(CliOutput& out, const std::string& path, const analyses::CohortResults& r) {
    if (!write_page(out, path, [&] { write_cohort_distribution_page(path, r); })) return nullptr;
    const auto sex = cohort_sex_pie(r);
    const auto pdd = cohort_pdd_pie(r);
    // The sex pie lists its colors; the PDD pie leaves them out because, as the help text says, it
    // keeps the plotly defaults.
    return {{"path", path},
            {"title", analyses::kCohortDistributionPageTitle},
            {"height", analyses::kCohortDistributionPageHeight},
            {"subtitles", analyses::kCohortDistributionSubtitles},
            {"sex", sex ? json{{"labels", sex->labels}, {"values", sex->values}, {"colors", sex->colors}}
                        : json(nullptr)},
            {"pdd", pdd ? json{{"labels", pdd->labels}, {"values", pdd->values}} : json(nullptr)}};
}

constexpr const char* kHelp =
    "Lo strumento Popolazione aperto su FILE con GLOBAL_GCICLO = N (intero >= 1, 28 se assente); poi la\n"
    "pagina annuale (--html-yearly) e la pagina delle distribuzioni (--html-distribution).\n"
    "Dettagli scelti:\n"
    "  - ordine dei codici come in adherence (numeri, date, orari, valori logici, testi);\n"
    "  - una data dos o ddn con l'ora conta con l'ora (eta' e giorni di trattamento);\n"
    "  - pagina annuale: una tacca per ogni anno dal primo all'ultimo, anche senza pazienti;\n"
    "  - pagina delle distribuzioni: la torta PDD con i colori predefiniti di plotly;\n"
    "  - un'analisi non riuscita scrive anche la riga \"DEBUG: Errore durante l'analisi della\n"
    "    popolazione: {errore}\" nella console.\n";

int cmd_cohort(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::string& path = a.positional[0];
    // The last argument is the lowest value accepted, so a cycle of 0 is refused; without --cycle
    // the result is 28.
    const int gciclo = a.value("--cycle")
                           ? static_cast<int>(whole_number_option("--cycle", *a.value("--cycle"), 1))
                           : kDefaultCycle;
    const bool as_json = a.has("--json");

    CliOutput out;
    const reading::ReadOptions options = single_delivery_options(a.has("--exclude-single-delivery"), path);
    analyses::CohortResults r;
    try {
        r = analyses::load_cohort(path, gciclo, options);
    } catch (const std::exception& e) {
        // The error goes out twice, as a console line and as a message. With --json an empty
        // object still follows, so a reader gets a valid document, and no page is written.
        common::console_line(std::string("DEBUG: Errore durante l'analisi della popolazione: ") + e.what());
        out.message(common::MessageKind::Error, analyses::kCohortAnalysisErrorTitle,
                    analyses::cohort_analysis_error_text(e.what()));
        if (as_json) out.print_json(json::object());
        return kExitInput;
    }

    // Turns false only for a page that was asked for and not made. A page not asked for is null in
    // the JSON as well, so the exit code tells the two cases apart.
    bool ok = true;
    json html_yearly = nullptr, html_distribution = nullptr;
    if (const auto page = a.value("--html-yearly")) {
        html_yearly = yearly_page(out, *page, r);
        ok = ok && !html_yearly.is_null();
    }
    // Tried even after the yearly page has failed; ok keeps that earlier failure.
    if (const auto page = a.value("--html-distribution")) {
        html_distribution = distribution_page(out, *page, r);
        ok = ok && !html_distribution.is_null();
    }

    const std::vector<analyses::KeyStatSection> stats = cohort_key_stats(r);
    const std::optional<std::string> yearly_text = cohort_yearly_text(r);
    if (as_json) {
        json key_stats = json::array();
        for (const analyses::KeyStatSection& s : stats)
            key_stats.push_back({{"heading", s.heading}, {"lines", s.lines}});
        const std::optional<std::string> chart_label = cohort_yearly_chart_label(r);
        json years = json::array(), prevalenti = json::array(), incidenti = json::array(),
             totals = json::array();
        // A label takes the place of the chart, so when there is one the four arrays stay empty.
        if (!chart_label)
            for (const analyses::CohortYear& y : r.yearly) {
                years.push_back(y.anno);
                prevalenti.push_back(y.prevalenti);
                incidenti.push_back(y.incidenti);
                totals.push_back(y.totali);
            }
        // Exactly one of yearly_text and yearly_label is null. Age_M is filled from age_all,
        // Age_M_group from age_m.
        json doc = {{"gciclo", gciclo},
                    {"results",
                     {{"Nr_tratt", count_json(r.nr_tratt)},
                      {"Nr_F", count_json(r.nr_f)},
                      {"Nr_M", count_json(r.nr_m)},
                      {"Age_M", analyses::cohort_age_text(r.age_all)},
                      {"Age_F", analyses::cohort_age_text(r.age_f)},
                      {"Age_M_group", analyses::cohort_age_text(r.age_m)},
                      {"Dose Intensity", analyses::cohort_dose_text(r.dose_intensity)}}},
                    {"key_stats", key_stats},
                    {"sex_pie", pie_json(cohort_sex_pie(r), "counts")},
                    {"pdd_pie", pie_json(cohort_pdd_pie(r), "percents")},
                    {"yearly_text", yearly_text ? json(*yearly_text) : json(nullptr)},
                    {"yearly_label", yearly_text ? json(nullptr) : json(analyses::kCohortNoYearlyTable)},
                    {"yearly_chart",
                     {{"label", chart_label ? json(*chart_label) : json(nullptr)},
                      {"years", years},
                      {"prevalenti", prevalenti},
                      {"incidenti", incidenti},
                      {"totals", totals}}},
                    {"html_yearly", html_yearly},
                    {"html_distribution", html_distribution}};
        // The tables join the top level of the document. update overwrites equal keys, so a name
        // added in tables_json must not repeat one used above.
        doc.update(tables_json(r));
        out.print_json(std::move(doc));
    } else {
        for (const analyses::KeyStatSection& s : stats) {
            std::printf("%s\n", s.heading.c_str());
            // Inside this loop, line is a text line of the section and hides the command's
            // parameter of the same name.
            for (const std::string& line : s.lines) std::printf("  %s\n", line.c_str());
        }
        std::printf("\n%s\n", yearly_text ? yearly_text->c_str() : analyses::kCohortNoYearlyTable);
    }
    return ok ? kExitOk : kExitInput;
}

// The option names are looked up as plain strings in cmd_cohort, so both places must change
// together.
const CommandSpec kCommand{
    .name = "cohort",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--cycle", .value = "N"},
                {.name = "--html-yearly", .value = "OUT"},
                {.name = "--html-distribution", .value = "OUT"},
                {.name = "--exclude-single-delivery"},
                {.name = "--json"}},
    .run = cmd_cohort,
    .place = 16,
    .help_switch = HelpSwitch::Long,
    .help = kHelp,
};

}  // namespace

// Names kCommand, so it has to stay below that definition.
ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
