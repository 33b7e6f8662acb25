// timeline: the drug-timeline tool opened from the dashboard on FILE, driven
// through its controls in a fixed order (labels, gap and switch, load, label
// tables, searches, page, close), as the JSON contract gives it.

#include <cmath>
#include <cstdio>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/command_description.h"
#include "cli/commands.h"
#include "core/analyses/drug_timeline.h"
#include "core/analyses/timeline_chart.h"
#include "core/analyses/timeline_tool.h"
#include "core/reading/text_table.h"

namespace orva::cli {

namespace {

// Runs the timeline command: cmd_timeline sets up a TimelineTool, loads FILE into it, applies the
// label tables, searches and page export in a fixed order, then reports the state it ends in. The
// *_json functions turn the drawing, the page and the gap table into JSON, while print_text gives
// a short summary of the same state. Arrays with an entry per patient, period or line are not
// built in memory but written by callbacks that read the drawing, so the tool must live until the
// output is done. Failed label tables or page exports change the exit code but don't stop the run.
constexpr const char* kHelp =
    "\n"
    "La timeline dei farmaci aperta dalla dashboard su FILE. Ordine: etichette (--label, come digitate\n"
    "nella dashboard), gap e interruttore PDD, caricamento di FILE, ogni --mapping, ogni --search, la\n"
    "pagina --html, la chiusura (--close svuota le etichette).\n"
    "\n"
    "Scelte di dettaglio:\n"
    "  - una PDD e' un numero quando la cella e' un numero finito o un testo che, senza spazi ai lati,\n"
    "    e' un numero decimale (segno, cifre, punto, esponente: \"12.5\", \"-3\", \"1e2\"); \"inf\", "
    "\"nan\",\n"
    "    le virgole decimali e i valori oltre il campo dei double sono PDD vuote;\n"
    "  - un gap oltre il campo degli interi a 64 bit vale il suo estremo;\n"
    "  - nella pagina il codice paziente e il testo del farmaco entrano nei testi al passaggio del mouse\n"
    "    con &, < e > scritti come entita' (il JSON \"hover\" li riporta come sono);\n"
    "  - \"error\" del JSON di un caricamento fallito e' il testo dell'errore senza il prefisso del "
    "riquadro;\n"
    "  - il riquadro \"Errore Export\" scrive anche una riga DEBUG nella console.\n";

nlohmann::json color_json(const charts::Color& c) {
    return c.hex_string();
}

// JSON has no NaN, so an empty PDD becomes an explicit null.
nlohmann::json number_or_null(double v) {
    if (std::isnan(v)) return nullptr;
    return v;
}

// The drawing's small parts; "patients", "periods" and "lines" (one entry per
// patient or period) are left null for drawing_streamed.
nlohmann::json drawing_json(const analyses::TimelineDrawing& d) {
    nlohmann::json drugs = nlohmann::json::array();
    // drugs, labels and drug_colors are parallel arrays. The drug colour is read in Drug mode
    // alone; in PDD mode the entry has a null colour, because the bars are then coloured by PDD.
    for (std::size_t k = 0; k < d.drugs.size(); ++k)
        drugs.push_back({{"drug", d.drugs[k]},
                         {"label", d.labels[k]},
                         {"color", d.mode == analyses::TimelineColorMode::Drug ? color_json(d.drug_colors[k])
                                                                               : nullptr}});

    nlohmann::json classes = nlohmann::json::array();
    // The palette is reused in a cycle: the class at index kPddColors.size() gets the first colour
    // again, so two classes can share a colour when there are more classes than colours.
    for (std::size_t k = 0; k < d.pdd_classes.size(); ++k)
        classes.push_back({{"base", d.pdd_classes[k]},
                           {"color", color_json(analyses::kPddColors[k % analyses::kPddColors.size()])}});

    nlohmann::json legend = nlohmann::json::array();
    for (const analyses::TimelineLegendEntry& e : timeline_legend(d))
        legend.push_back({{"text", e.text}, {"color", color_json(e.color)}});

    // The three nulls hold the place of the arrays that drawing_streamed fills under the same
    // names; a key renamed here must be renamed there too.
    return {{"patients", nullptr}, {"drugs", std::move(drugs)}, {"pdd_classes", std::move(classes)},
            {"periods", nullptr},  {"lines", nullptr},          {"legend", std::move(legend)}};
}

// Gives one callback for each large array, pushing its entries one at a time. The callbacks
// capture the drawing by reference and run later, inside print_json, so the drawing must neither
// change nor be destroyed before that call returns.
std::vector<StreamedArray> drawing_streamed(const analyses::TimelineDrawing& d) {
    return {
        {"/patients",
         [&d](JsonArrayWriter& w) {
             // codes and first are parallel; the position in this array is the number that
             // "patient" refers to in the periods and lines.
             for (std::size_t i = 0; i < d.codes.size(); ++i)
                 w.push({{"code", d.codes[i]}, {"first", datetime_json(d.first[i])}});
         }},
        {"/periods",
         [&d](JsonArrayWriter& w) {
             // A period stores its drug as an index into d.drugs. The JSON resolves it to the drug
             // itself but leaves the patient as an index. "text" carries the drug's display text,
             // so a label shows up there and not in "drug".
             for (const analyses::TimelinePeriod& p : d.periods)
                 w.push({{"patient", p.patient},
                         {"drug", d.drugs[p.drug]},
                         {"start", datetime_json(p.start)},
                         {"end", datetime_json(p.end)},
                         {"auto", p.is_auto},
                         {"pdd", number_or_null(p.pdd)},
                         {"text", period_text(d, p)},
                         {"color", color_json(period_color(d, p))},
                         {"hover", period_hover(d, p)}});
         }},
        {"/lines",
         [&d](JsonArrayWriter& w) {
             // A line need not belong to a period; "period" is null for those that don't.
             for (const analyses::TimelineLine& l : d.lines)
                 w.push({{"patient", l.patient},
                         {"start", datetime_json(l.start)},
                         {"end", datetime_json(l.end)},
                         {"x", l.x},
                         {"width", l.width},
                         {"style", l.dashed ? "dashed" : "solid"},
                         {"color", color_json(l.color)},
                         {"period", l.period ? nlohmann::json(*l.period) : nlohmann::json()}});
         }},
    };
}

// Describes the exported page from the same TimelinePage that export_page filled, so the JSON
// doesn't depend on parsing the written HTML.
nlohmann::json page_json(const std::string& path, const analyses::TimelinePage& page) {
    nlohmann::json ticks = nlohmann::json::array(), codes = nlohmann::json::array();
    // Patients sit at whole-number positions on the x axis and their codes are the tick texts:
    // codes A and B give tickvals [0, 1] and ticktext ["A", "B"].
    for (std::size_t i = 0; i < page.codes.size(); ++i) {
        ticks.push_back(i);
        codes.push_back(page.codes[i]);
    }
    nlohmann::json bars = nlohmann::json::array();
    for (const analyses::TimelinePageBar& b : page.bars) {
        // Colour, group and name belong to the group and are repeated on each of its bars, so a
        // bar can be read without a lookup.
        const analyses::TimelinePageGroup& g = page.groups[b.group];
        bars.push_back({{"patient", b.patient},
                        {"x", b.x},
                        {"width", b.width},
                        {"start", datetime_json(b.start)},
                        {"end", datetime_json(b.end)},
                        {"color", color_json(g.color)},
                        {"group", g.group},
                        {"name", g.name},
                        {"showlegend", b.show_legend},
                        {"hover", page_bar_hover(page, b, false)}});
    }
    nlohmann::json gaps = nlohmann::json::array();
    for (const analyses::TimelinePageGap& g : page.gaps)
        gaps.push_back({{"patient", g.patient},
                        {"x", g.x},
                        {"start", datetime_json(g.start)},
                        {"end", datetime_json(g.end)}});
    nlohmann::json curve_x = nlohmann::json::array(), curve_y = nlohmann::json::array();
    // The curve has one point per position, its x being the index of the date in page.curve.
    for (std::size_t i = 0; i < page.curve.size(); ++i) {
        curve_x.push_back(i);
        curve_y.push_back(datetime_json(page.curve[i]));
    }
    return {{"path", path},
            {"title", analyses::kTimelinePageTitle},
            {"height", analyses::kTimelinePageHeight},
            {"xaxis",
             {{"title", analyses::kTimelinePageXAxisTitle},
              {"tickvals", std::move(ticks)},
              {"ticktext", std::move(codes)}}},
            {"yaxis", {{"title", analyses::kTimelineYAxisTitle}}},
            {"bars", std::move(bars)},
            {"gaps", std::move(gaps)},
            {"curve",
             {{"name", analyses::kTimelinePageCurve}, {"x", std::move(curve_x)}, {"y", std::move(curve_y)}}}};
}

nlohmann::json sensitivity_json(const std::vector<analyses::GapSensitivityRow>& rows) {
    nlohmann::json out = nlohmann::json::array();
    for (const analyses::GapSensitivityRow& r : rows)
        out.push_back({{"gap", r.gap},
                       {"drug", r.drug},
                       {"patients", r.patients},
                       {"periods", r.periods},
                       {"median_days", r.median_days}});
    return out;
}

// sensitivity is a pointer so that "not asked for" (null, nothing printed) differs from "asked for
// but empty" (the title is still printed).
void print_text(const analyses::TimelineTool& tool, const std::optional<analyses::TimelinePage>& page,
                const std::vector<analyses::GapSensitivityRow>* sensitivity) {
    std::printf("%s\n", tool.status().c_str());
    const auto& d = tool.drawing();
    if (!d) {
        std::printf("Nessun disegno.\n");
    } else {
        // The gap is cast because %lld needs exactly long long, while a 64-bit integer type may be
        // plain long on some platforms.
        std::printf("Gap: %lld gg  Colori: %s  Pazienti: %zu  Farmaci: %zu  Periodi: %zu  Linee: %zu\n",
                    static_cast<long long>(d->gap),
                    d->mode == analyses::TimelineColorMode::Pdd ? "PDD" : "farmaco", d->codes.size(),
                    d->drugs.size(), d->periods.size(), d->lines.size());
        reading::Table periods;
        for (const char* name : {"paziente", "farmaco", "inizio", "fine", "auto"}) periods.add_column(name);
        // The rows must exist before the set_ calls below address them by row and column. The
        // column numbers 0 to 4 follow the order of the names above.
        periods.resize_rows(d->periods.size());
        for (std::size_t r = 0; r < d->periods.size(); ++r) {
            const analyses::TimelinePeriod& p = d->periods[r];
            periods.set_text(r, 0, d->codes[p.patient]);
            // Uses the display text of the drug, as "text" does in the JSON, and not the bare
            // identifier.
            periods.set_text(r, 1, period_text(*d, p));
            periods.set_datetime(r, 2, p.start);
            periods.set_datetime(r, 3, p.end);
            periods.set_bool(r, 4, p.is_auto);
        }
        std::printf("%s\n", text_table(periods).c_str());
    }
    // An index of 0 is a valid highlight, so the test is on the optional and not on the number.
    if (tool.highlight()) std::printf("Evidenziato: %zu\n", *tool.highlight());
    if (page) std::printf("Pagina: %zu barre, %zu intervalli vuoti\n", page->bars.size(), page->gaps.size());
    if (sensitivity)
        std::printf("\n%s:\n%s\n", analyses::kGapSensitivityTitle,
                    text_table(gap_sensitivity_table(*sensitivity, tool.labels())).c_str());
}

// Follows the numbered steps in order, since each works on the state left by the one before. Bad
// option values throw UsageError before the tool exists. A failed load ends the command, while
// later failures are collected in ok and the final state is still printed.
int cmd_timeline(const CommandLine& line) {
    const ParsedArguments& a = line.parsed;
    const std::string& path = a.positional[0];
    const bool json = a.has("--json");
    auto all = [&](const char* option) { return a.values_of(option); };

    // 1. The state before the window opens.
    int cycle = 28;
    // Without --cycle the value stays at 28. It is passed to the tool and also repeated in the
    // JSON.
    if (const auto c = a.value("--cycle")) cycle = static_cast<int>(whole_number_option("--cycle", *c, 1));
    analyses::DrugLabels labels;
    for (const std::string& pair : all("--label")) {
        // Splits at the first "=", so the text may contain more of them: "D1=a=b" labels D1 as
        // "a=b", and "D1=" gives it an empty text. When an ID is repeated, the last --label wins.
        const auto eq = pair.find('=');
        if (eq == std::string::npos) throw UsageError("--label vuole ID=TESTO, non '" + pair + "'");
        labels[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    // The same options are used for FILE and for each label table.
    const reading::ReadOptions options = single_delivery_options(a.has("--exclude-single-delivery"), path);

    CliOutput out;
    // The tool's dialogs end up as messages on out. The declaration order matters: out and dialogs
    // are destroyed after the tool that uses them.
    CliDialogs dialogs(out);
    analyses::TimelineTool tool(labels, dialogs);
    // 2. The window's entry and switch.
    tool.set_gap_text(a.value("--gap").value_or(analyses::kDefaultTimelineGapText));
    // The gap, this switch and the cycle are set before the load, so the loaded data meets the
    // final settings from the start.
    tool.set_color_by_pdd(a.has("--pdd"));
    tool.set_cycle(cycle);

    // 3. load_file_from_path(FILE).
    analyses::PreparedTimelineLoad loaded;
    // Reading is kept apart from applying: if preparation throws, nothing has reached the tool.
    // With --json the document then consists of the "error" key alone, and no later step runs.
    try {
        loaded = analyses::prepare_timeline_load(path, options);
    } catch (const std::exception& e) {
        out.message(analyses::timeline_load_failure(e));
        if (json) out.print_json({{"error", e.what()}});
        return kExitInput;
    }
    tool.apply_load(std::move(loaded));

    // Falls to false on any failed label table or page. In the line below load_mapping stands left
    // of &&, so it is called even after an earlier failure; with the operands swapped, the
    // remaining tables would be skipped.
    bool ok = true;
    // 4. Each label table, 5. each search.
    for (const std::string& mapfile : all("--mapping")) ok = tool.load_mapping(mapfile, options) && ok;
    // A search has no say in the exit code; its effect is read later through highlight().
    for (const std::string& query : all("--search")) tool.search(query);
    // 6. The page.
    std::optional<analyses::TimelinePage> page;
    if (const auto html = a.value("--html")) {
        analyses::TimelinePage written;
        // Page writing is tried only when the precheck passes. page is filled on success alone, so
        // a failed export shows as null in the JSON and as no page line in the text.
        if (tool.export_precheck() && tool.export_page(*html, &written))
            page = std::move(written);
        else
            ok = false;
    }
    // Computed before the window is closed, so it reflects the tool while still open. The vector
    // is empty when the option is absent, which is why the output below asks a.has() again instead
    // of testing for emptiness.
    const std::vector<analyses::GapSensitivityRow> sensitivity =
        a.has("--gap-sensitivity") ? tool.gap_sensitivity_table()
                                   : std::vector<analyses::GapSensitivityRow>{};
    // 7. Closing the window.
    if (a.has("--close")) tool.close();

    if (json) {
        const auto& d = tool.drawing();
        const analyses::TimelineSettings settings = tool.settings();
        // With a drawing, its own mode is reported. Without one, the mode is worked out from the
        // loaded data and the settings, and with no data either it falls back to Drug.
        const analyses::TimelineColorMode mode =
            d ? d->mode
              : (tool.data() ? timeline_color_mode(*tool.data(), settings)
                             : analyses::TimelineColorMode::Drug);
        nlohmann::json doc{{"status", tool.status()},
                           {"cycle", cycle},
                           {"drawn", d.has_value()},
                           {"gap", d ? d->gap : settings.gap},
                           {"color_mode", mode == analyses::TimelineColorMode::Pdd ? "pdd" : "drug"}};
        // Stays empty without a drawing, and then the plain arrays set below are printed as they
        // are.
        std::vector<StreamedArray> streamed;
        if (d) {
            // update() merges the drawing's keys into the document at top level, next to "status"
            // and "gap".
            doc.update(drawing_json(*d));
            streamed = drawing_streamed(*d);
        } else {
            // The same keys as drawing_json, so the shape of the document doesn't depend on
            // whether something was drawn.
            for (const char* key : {"patients", "drugs", "pdd_classes", "periods", "lines", "legend"})
                doc[key] = nlohmann::json::array();
        }
        doc["highlight"] = tool.highlight() ? nlohmann::json(*tool.highlight()) : nlohmann::json();
        doc["unmapped"] = tool.unmapped() ? nlohmann::json(*tool.unmapped()) : nlohmann::json();
        // Read after a possible --close, so it shows the labels as the tool holds them at the end
        // and not those given by --label.
        doc["mapping"] = nlohmann::json(tool.labels());
        // Dereferencing the option is sound because page is set only inside the --html branch.
        doc["page"] = page ? page_json(*a.value("--html"), *page) : nlohmann::json();
        // The key is left out, not set to null, when the option wasn't given.
        if (a.has("--gap-sensitivity")) doc["gap_sensitivity"] = sensitivity_json(sensitivity);
        out.print_json(std::move(doc), streamed);
    } else {
        print_text(tool, page, a.has("--gap-sensitivity") ? &sensitivity : nullptr);
    }
    // Reached with the full output already printed, so a caller may get a complete document
    // together with the input error code.
    return ok ? kExitOk : kExitInput;
}

// Options marked repeatable are the ones cmd_timeline reads with all(); it takes the other valued
// ones through value(). Their order here doesn't set the order of the steps, which is fixed in
// cmd_timeline.
const CommandSpec kCommand{
    .name = "timeline",
    .positional = "FILE",
    .positional_count = 1,
    .options = {{.name = "--gap", .value = "TEXT"},
                {.name = "--pdd"},
                {.name = "--cycle", .value = "N"},
                {.name = "--label", .value = "ID=TEXT", .repeatable = true},
                {.name = "--mapping", .value = "MAPFILE", .repeatable = true, .break_before = true},
                {.name = "--search", .value = "TEXT", .repeatable = true},
                {.name = "--html", .value = "OUT"},
                {.name = "--close"},
                {.name = "--gap-sensitivity"},
                {.name = "--exclude-single-delivery", .break_before = true},
                {.name = "--json"}},
    .run = cmd_timeline,
    .place = 14,
    .help_switch = HelpSwitch::LongAndShort,
    .help_indent = 9,
    .help = kHelp,
};

}  // namespace

// Must stay below kCommand, which it names; the options, help text and run function reach the
// registry through that one object.
ORVA_REGISTER_COMMAND(kCommand);

}  // namespace orva::cli
