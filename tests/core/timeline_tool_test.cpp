// The drug-timeline tool's operations and messages (the state machine the
// window and orva-batch drive), its chart models, and `orva-batch timeline`
// run as a user would.

#include "core/analyses/timeline_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_runner.h"
#include "core/analyses/timeline_chart.h"
#include "core/common/console.h"
#include "core/export/html_page.h"
#include "core/export/plotly_figure.h"
#include "recording_dialogs.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace test::cells;

using Kind = common::MessageKind;

// The deliveries of the flows below: P1 with drugs 101 and 202, p2 with 101,
// and a row whose date cannot be read (drug 303 is only there).
test::Rows deliveries() {
    // The fourth cell is the PDD, named only by the tests that write a fourth heading. The mixed
    // case of P1 and p2 serves the search tests, and P1 comes before p2 in drawings because its
    // first date is earlier.
    return {
        {S("P1"), N(101), D(2024, 1, 1), N(10)},
        {S("P1"), N(101), D(2024, 2, 1), N(20)},
        {S("P1"), N(202), D(2024, 1, 15), N(5)},
        {S("p2"), N(101.0), D(2024, 3, 1), E()},
        {S("P3"), N(303), S("mai")},
    };
}

// The tool works on the labels and dialogs through references, so a test can change labels
// directly and see what the tool did to them. The tool must stay declared last: its initialiser
// uses the members above it, and it is destroyed before them. Its callback captures this, so a
// harness must not be copied or moved.
struct Harness {
    analyses::DrugLabels labels;
    test::RecordingDialogs dialogs;
    std::vector<common::UserMessage>& shown = dialogs.shown;
    int labels_changed = 0;
    analyses::TimelineTool tool{labels, dialogs, [this] { ++labels_changed; }};

    std::vector<std::string> titles() const { return dialogs.titles(); }
};

TEST(TimelineTool, LoadCoverageAndDrawing) {
    test::TempDir dir;
    const std::string data = dir.file("erogazioni.xlsx");
    test::write_workbook(data, {"Code", "Drug ID", "DOS", "PDD"}, deliveries());

    Harness h;
    // An empty label counts as no label: 202 is reported as unmapped and drawn under its own id.
    h.labels = {{"101", "Humira"}, {"202", ""}};
    ASSERT_TRUE(h.tool.load(data, {}));
    EXPECT_EQ(h.tool.status(), "File: erogazioni.xlsx");
    // The coverage check lists the ids without a label, the undrawable row's too.
    ASSERT_EQ(h.titles(), (std::vector<std::string>{"Mapping Incompleto"}));
    EXPECT_EQ(h.shown[0].kind, Kind::Error);
    EXPECT_EQ(
        h.shown[0].text,
        "Errore Mapping: I seguenti drug_id presenti nel file dati non hanno una corrispondenza nel mapping "
        "caricato:\n\n202, 303");
    EXPECT_EQ(h.tool.unmapped(), (std::vector<std::string>{"202", "303"}));
    ASSERT_TRUE(h.tool.drawing());
    EXPECT_EQ(h.tool.drawing()->codes, (std::vector<std::string>{"P1", "p2"}));
    EXPECT_EQ(h.tool.drawing()->labels, (std::vector<std::string>{"Humira", "202"}));

    // The gap entry and the switch are read at every drawing.
    const auto version = h.tool.drawing_version();
    // The blanks around the number are accepted. Setting the text does not redraw by itself here;
    // process_and_plot() picks it up.
    h.tool.set_gap_text(" 20 ");
    h.tool.set_color_by_pdd(true);
    ASSERT_TRUE(h.tool.process_and_plot());
    EXPECT_GT(h.tool.drawing_version(), version);
    EXPECT_EQ(h.tool.drawing()->gap, 20);
    EXPECT_EQ(h.tool.drawing()->mode, analyses::TimelineColorMode::Pdd);
    EXPECT_EQ(h.tool.drawing()->periods.size(), 4u);  // 31 days > 20: P1's drug 101 splits

    // A new file clears the highlight and keeps the entry, the switch and the labels.
    h.tool.search("p1");
    // The query is lower case and the code is P1, so the match ignores case. The highlight is an
    // index into the drawing's codes.
    ASSERT_EQ(h.tool.highlight(), std::optional<std::size_t>(0));
    ASSERT_TRUE(h.tool.load(data, {}));
    EXPECT_EQ(h.tool.highlight(), std::nullopt);
    EXPECT_EQ(h.tool.drawing()->gap, 20);
    EXPECT_EQ(h.labels.at("101"), "Humira");
}

TEST(TimelineTool, FailedLoadsForgetThePreviousFile) {
    test::TempDir dir;
    const std::string good = dir.file("ok.xlsx");
    test::write_workbook(good, {"code", "drug_id", "dos"}, {{S("A"), N(1), D(2024, 1, 1)}});
    const std::string no_columns = dir.file("colonne.xlsx");
    // Drug_ID is recognised in spite of its capitals, so the message lists just the two columns
    // that are absent.
    test::write_workbook(no_columns, {"Drug_ID", "altro"}, {{N(1), S("x")}});
    const std::string not_a_workbook = dir.file("testo.xlsx");
    {
        // Plain text under an .xlsx name gets past any check of the extension and fails when the
        // content is read. The file is closed before the load tries to open it.
        std::FILE* f = std::fopen(not_a_workbook.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("non sono un file excel", f);
        std::fclose(f);
    }

    Harness h;
    ASSERT_TRUE(h.tool.load(good, {}));
    auto version = h.tool.drawing_version();
    const struct {
        std::string path;
        std::string text;  // the whole text, or its start when it ends in a line break
    } cases[] = {
        {no_columns, "Pannello richiede le colonne: ['code', 'dos']"},
        {not_a_workbook, "Errore nel caricamento:\n"},
        {dir.file("manca.xlsx"), "Errore nel caricamento:\n"},
    };
    // A good file is loaded before each bad one, first above the loop and then at its end, so
    // there is a previous drawing to forget in all three cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        h.shown.clear();
        EXPECT_FALSE(h.tool.load(c.path, {}));
        ASSERT_EQ(h.titles(), (std::vector<std::string>{"Errore"}));
        // What follows the line break is the reader's own reason, which these cases do not fix.
        // They check the start of the text and that some reason follows it.
        if (c.text.back() == '\n') {
            EXPECT_EQ(h.shown[0].text.rfind(c.text, 0), 0u) << h.shown[0].text;
            EXPECT_GT(h.shown[0].text.size(), c.text.size());
        } else {
            EXPECT_EQ(h.shown[0].text, c.text);
        }
        // Nothing of ok.xlsx is left to show or to export under the new file.
        EXPECT_EQ(h.tool.status(), "Nessun file caricato");
        EXPECT_FALSE(h.tool.loaded());
        EXPECT_FALSE(h.tool.drawing());
        EXPECT_NE(h.tool.drawing_version(), version);  // the window redraws (empties) its chart
        h.shown.clear();
        EXPECT_FALSE(h.tool.export_precheck());
        EXPECT_EQ(h.titles(), (std::vector<std::string>{"Attenzione"}));
        // The next good load draws again.
        ASSERT_TRUE(h.tool.load(good, {}));
        ASSERT_TRUE(h.tool.drawing());
        EXPECT_EQ(h.tool.drawing()->codes, (std::vector<std::string>{"A"}));
        // The reload has moved the version on, so the next case must compare with this value and
        // not the one from before the loop.
        version = h.tool.drawing_version();
    }
}

TEST(TimelineTool, NoValidRowsWarnsAndDrawsNothing) {
    test::TempDir dir;
    const std::string empty = dir.file("vuoto.xlsx");
    // One row has a date that cannot be read and the other has no code, so neither can be drawn
    // although the three columns are present.
    test::write_workbook(empty, {"code", "drug_id", "dos"},
                         {{S("A"), N(1), S("mai")}, {E(), N(2), D(2024, 1, 1)}});
    const std::string good = dir.file("dati.xlsx");
    test::write_workbook(good, {"code", "drug_id", "dos"}, deliveries());
    Harness h;
    // The good file goes first so that the missing drawing further down proves the old one was
    // dropped, not just that none was made.
    ASSERT_TRUE(h.tool.load(good, {}));
    ASSERT_TRUE(h.tool.drawing());
    h.shown.clear();
    ASSERT_TRUE(h.tool.load(empty, {}));  // loaded all the same, without the previous drawing
    EXPECT_EQ(h.tool.status(), "File: vuoto.xlsx");
    ASSERT_EQ(h.titles(), (std::vector<std::string>{"Dati vuoti"}));
    EXPECT_EQ(h.shown[0].kind, Kind::Warning);
    EXPECT_EQ(h.shown[0].text, "Nessun dato valido da visualizzare (controlla colonne code, drug_id, dos)");
    EXPECT_FALSE(h.tool.drawing());
    // No drawing: a search does nothing, the page is refused.
    h.shown.clear();
    EXPECT_EQ(h.tool.search("A"), analyses::TimelineTool::SearchOutcome::Nothing);
    // The refusal comes from the missing drawing and not from the missing file: the workbook
    // counts as loaded here.
    EXPECT_FALSE(h.tool.export_precheck());
    ASSERT_EQ(h.titles(), (std::vector<std::string>{"Attenzione"}));
    EXPECT_EQ(h.shown[0].text, "Nessun dato visualizzato da esportare.");
}

TEST(TimelineTool, LabelTables) {
    test::TempDir dir;
    const std::string data = dir.file("dati.xlsx");
    test::write_workbook(data, {"code", "drug_id", "dos"}, deliveries());
    const std::string partial = dir.file("mapping.xlsx");
    // Drug ID and Label are accepted as headings, whereas drug in the table below is not taken for
    // drug_id.
    test::write_workbook(partial, {"Drug ID", "Label"}, {{N(101), S("Humira")}, {E(), S("senza id")}});
    const std::string wrong = dir.file("sbagliato.xlsx");
    test::write_workbook(wrong, {"drug", "label"}, {{N(101), S("x")}});

    Harness h;
    // Without a data file nothing is checked or drawn.
    ASSERT_TRUE(h.tool.load_mapping(partial, {}));
    EXPECT_EQ(h.titles(), (std::vector<std::string>{"Mapping Caricato"}));
    // The number counts table rows: the one without an id is included, though it adds no entry to
    // the labels.
    EXPECT_EQ(h.shown[0].text, "Caricate 2 corrispondenze.");
    EXPECT_EQ(h.labels_changed, 1);
    EXPECT_EQ(h.tool.unmapped(), std::nullopt);

    h.shown.clear();
    ASSERT_TRUE(h.tool.load(data, {}));
    ASSERT_TRUE(h.tool.load_mapping(partial, {}));
    // The first warning comes from loading the data, where 202 and 303 have no label. Loading the
    // label table then confirms itself and repeats the check, because new labels can change its
    // result.
    EXPECT_EQ(h.titles(),
              (std::vector<std::string>{"Mapping Incompleto", "Mapping Caricato", "Mapping Incompleto"}));
    EXPECT_EQ(h.tool.drawing()->labels, (std::vector<std::string>{"Humira", "202"}));

    h.shown.clear();
    EXPECT_FALSE(h.tool.load_mapping(wrong, {}));
    ASSERT_EQ(h.titles(), (std::vector<std::string>{"Errore Mapping"}));
    EXPECT_EQ(h.shown[0].text, "La tabella deve contenere le colonne 'drug_id' e 'label'.");
    h.shown.clear();
    EXPECT_FALSE(h.tool.load_mapping(dir.file("manca.xlsx"), {}));
    ASSERT_EQ(h.titles(), (std::vector<std::string>{"Errore"}));
    EXPECT_EQ(h.shown[0].text.rfind("Impossibile caricare il mapping:\n", 0), 0u);
    // Neither failed table touched the labels: what the last good one gave is still there.
    EXPECT_EQ(h.labels, (analyses::DrugLabels{{"101", "Humira"}}));

    h.tool.close();
    EXPECT_TRUE(h.labels.empty());
    // Two good label tables and close() make three. Loading data and the two failed tables do not
    // call back.
    EXPECT_EQ(h.labels_changed, 3);
}

TEST(TimelineTool, Search) {
    test::TempDir dir;
    const std::string data = dir.file("dati.xlsx");
    test::write_workbook(data, {"code", "drug_id", "dos"}, deliveries());
    Harness h;
    ASSERT_TRUE(h.tool.load(data, {}));
    // The steps share one tool, so each starts from the highlight the previous one left. That is
    // how the failed search for ZZ9 is seen to remove the highlight of p2, and the blank query
    // that of p1. A null message means no box is expected. P3 is in the file, but its only row has
    // no readable date, so it is not in the drawing and cannot be found.
    const struct {
        const char* query;
        analyses::TimelineTool::SearchOutcome outcome;
        std::optional<std::size_t> highlight;
        const char* message;
    } steps[] = {
        {"  P2 ", analyses::TimelineTool::SearchOutcome::Found, 1, nullptr},
        {" ZZ9 ", analyses::TimelineTool::SearchOutcome::NotFound, std::nullopt,
         "Codice 'zz9' non trovato nella timeline."},
        {"p1", analyses::TimelineTool::SearchOutcome::Found, 0, nullptr},
        {"   ", analyses::TimelineTool::SearchOutcome::Cleared, std::nullopt, nullptr},
        {"P3", analyses::TimelineTool::SearchOutcome::NotFound, std::nullopt,
         "Codice 'p3' non trovato nella timeline."},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.query);
        h.shown.clear();
        const auto version = h.tool.drawing_version();
        EXPECT_EQ(h.tool.search(s.query), s.outcome);
        EXPECT_EQ(h.tool.highlight(), s.highlight);
        EXPECT_GT(h.tool.drawing_version(), version);  // always redrawn
        if (s.message) {
            ASSERT_EQ(h.titles(), (std::vector<std::string>{"Ricerca"}));
            EXPECT_EQ(h.shown[0].kind, Kind::Info);
            // The message quotes the query after trimming and lower-casing, so ZZ9 with blanks
            // around it is shown as zz9.
            EXPECT_EQ(h.shown[0].text, s.message);
        } else {
            EXPECT_TRUE(h.shown.empty());
        }
    }
}

TEST(TimelineTool, Page) {
    test::TempDir dir;
    const std::string data = dir.file("dati.xlsx");
    test::write_workbook(data, {"code", "drug_id", "dos"}, deliveries());
    Harness h;
    ASSERT_TRUE(h.tool.load(data, {}));

    // Availability is forced off so the refusal is tested whether or not the bundle is installed.
    // The drawing exists at this point, which leaves the bundle as the reason.
    h.tool.set_html_charts_available(false);
    EXPECT_FALSE(h.tool.export_precheck());
    ASSERT_EQ(h.titles(), (std::vector<std::string>{"Errore"}));
    EXPECT_EQ(h.shown[0].text, exports::html_charts_missing_message());

    // Writing the page needs the real bundle, so the rest of the test depends on it. The checks
    // above have already run.
    if (!exports::html_charts_available()) GTEST_SKIP() << "plotly bundle not installed";
    h.tool.set_html_charts_available(true);
    h.shown.clear();
    ASSERT_TRUE(h.tool.export_precheck());
    const std::string page = dir.file("timeline.html");
    // The optional second argument receives the model behind the page, so its codes can be
    // compared without parsing the HTML.
    analyses::TimelinePage written;
    ASSERT_TRUE(h.tool.export_page(page, &written));
    ASSERT_EQ(h.titles(), (std::vector<std::string>{"Export Completo"}));
    EXPECT_EQ(h.shown[0].text, "File salvato correttamente:\n" + page);
    EXPECT_EQ(written.codes, (std::vector<std::string>{"P1", "p2"}));
    const std::string html = test::file_contents(page);
    EXPECT_NE(html.find("Timeline Interattiva dei Trattamenti"), std::string::npos);

    // A folder that does not exist: the error box and a console line; nothing written.
    std::vector<std::string> console;
    // Console lines go to this vector while the sink is in scope. It is created after the good
    // export, so the single line expected below belongs to the failure.
    common::ScopedConsoleSink sink([&](std::string_view line) { console.emplace_back(line); });
    h.shown.clear();
    EXPECT_FALSE(h.tool.export_page(dir.file("manca/timeline.html")));
    ASSERT_EQ(h.titles(), (std::vector<std::string>{"Errore Export"}));
    EXPECT_EQ(h.shown[0].text.rfind("Errore durante l'export HTML:\n", 0), 0u);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].rfind("DEBUG: ", 0), 0u);
}

TEST(TimelineChart, WindowModel) {
    // A has drug 1 in January and again in June, 152 days apart, which is beyond the default gap
    // of 60 and gives two periods. Drug 2 shares A's first date.
    const analyses::TimelineData data = analyses::clean_timeline_table(
        test::make_table({"code", "drug_id", "dos"}, {
                                                         {S("A"), N(1), D(2024, 1, 1)},
                                                         {S("A"), N(2), D(2024, 1, 1)},
                                                         {S("A"), N(1), D(2024, 6, 1)},
                                                         {S("B&"), N(1), D(2024, 2, 1)},
                                                     }));
    const analyses::TimelineDrawing d = build_timeline(data, {}, {{"1", "Uno"}});
    // The second argument is the index of the patient to highlight: 1 is B&, whose first date is
    // later than A's.
    const charts::Chart c = build_timeline_chart(d, 1);

    EXPECT_EQ(c.title, "Timeline dei Trattamenti per Paziente");
    EXPECT_EQ(c.width_inches, 12);
    EXPECT_EQ(c.height_inches, 8);
    ASSERT_TRUE(c.plot_area);
    EXPECT_EQ(c.plot_area->left, 0.08);
    EXPECT_EQ(c.plot_area->top, 0.92);
    EXPECT_EQ(c.x.label, "Codice Paziente (ordinato per prima somministrazione assoluta)");
    ASSERT_EQ(c.x.ticks.size(), 2u);
    EXPECT_EQ(c.x.ticks[1].label, "B&");  // the window's texts are plain
    EXPECT_TRUE(c.x.ticks[1].highlighted);
    EXPECT_FALSE(c.x.ticks[0].highlighted);
    EXPECT_EQ(c.x.tick_font_size, 6);
    EXPECT_EQ(c.x.highlight_font_size, 8.0);
    EXPECT_EQ(c.x.tick_rotation, 90);
    EXPECT_EQ(c.y.kind, charts::AxisKind::Date);
    EXPECT_EQ(c.y.date_format, "%d-%m-%Y");
    EXPECT_EQ(c.y.label, "Data (Timeline)");
    ASSERT_EQ(c.legends.size(), 1u);
    EXPECT_EQ(c.legends[0].position, charts::LegendPosition::BelowCenter);
    EXPECT_EQ(c.legends[0].title, "Legenda");
    EXPECT_EQ(c.legends[0].columns, 6);
    EXPECT_EQ(c.legends[0].font_size, 8);
    EXPECT_EQ(c.legends[0].below, 0.22);

    // Gap lines first, then the period lines, then the curve and the swatches.
    const auto& gaps = std::get<charts::SegmentSeries>(c.series.front());
    EXPECT_EQ(gaps.dash, charts::LineDash::Dash);
    EXPECT_EQ(gaps.width, 0.5);
    EXPECT_EQ(gaps.color, analyses::kTimelineGrey.with_alpha(0.5));
    ASSERT_EQ(gaps.segments.size(), 1u);  // A between its two periods of drug 1
    // The gap line starts where the first period ends: a lone delivery on 1 January lasts the
    // default cycle of 28 days, to 29 January.
    EXPECT_EQ(gaps.segments[0].y0, charts::date_value(test::at(2024, 1, 29)));

    std::vector<std::string> hovers, legend;
    for (const auto& s : c.series) {
        const auto& base = charts::series_base(s);
        // Series with legend 0 belong to the chart's single legend. Their order in the chart is
        // the order of the entries compared below.
        if (base.legend == 0) legend.push_back(base.name);
        const auto* seg = std::get_if<charts::SegmentSeries>(&s);
        // Passes over the curve and the gap lines, which have no hover text. The gap lines are
        // segments too, and their alpha of 0.5 would fail the check for 0.7 below.
        if (!seg || seg->hover_mode != charts::HoverMode::Text) continue;
        EXPECT_TRUE(seg->round_caps);
        EXPECT_EQ(seg->color.alpha, 0.7);
        hovers.insert(hovers.end(), seg->hover.begin(), seg->hover.end());
    }
    // Drug 2 has no label and is listed by its id.
    EXPECT_EQ(legend, (std::vector<std::string>{"Curva di Arruolamento", "Uno", "2"}));
    // 1 February plus 28 days is 29 February, since 2024 is a leap year. The note in brackets
    // marks an end that was calculated from the cycle.
    EXPECT_NE(std::find(hovers.begin(), hovers.end(),
                        "Paziente: B&\nFarmaco: Uno\nInizio: 01-02-2024\nFine: 29-02-2024 (Auto-Estensione)"),
              hovers.end());
    // Two swatches follow the curve, one for each drug, so it is third from the end. Another drug
    // in the data would shift this index.
    const auto& curve = std::get<charts::LineSeries>(c.series[c.series.size() - 3]);
    EXPECT_EQ(curve.name, "Curva di Arruolamento");
    EXPECT_EQ(curve.line->dash, charts::LineDash::Dash);
    EXPECT_EQ(curve.marker.shape, charts::MarkerShape::Circle);
    EXPECT_EQ(curve.marker.size, 3);
    EXPECT_EQ(curve.alpha, 0.8);
    // Each patient adds one point, at the first date: A's delivery in June does not move its
    // point.
    EXPECT_EQ(curve.y, (std::vector<double>{charts::date_value(test::at(2024, 1, 1)),
                                            charts::date_value(test::at(2024, 2, 1))}));
    // The swatch exists for the legend: it has no segments, so it draws nothing in the plot, and
    // its width sets the line shown beside the name.
    const auto& swatch = std::get<charts::SegmentSeries>(c.series.back());
    EXPECT_TRUE(swatch.segments.empty());
    EXPECT_EQ(swatch.width, 5);

    ASSERT_EQ(c.arrows.size(), 1u);
    // The arrow points at x position 1, the highlighted patient, and runs downward from 1.05 to
    // 1.0.
    EXPECT_EQ(c.arrows[0].to.x, 1);
    EXPECT_EQ(c.arrows[0].from.y, 1.05);
    EXPECT_EQ(c.arrows[0].to.y, 1.0);
    EXPECT_EQ(c.arrows[0].edge, charts::colors::kDarkRed);
    EXPECT_TRUE(build_timeline_chart(d, 7).arrows.empty());  // out of range: no highlight
}

TEST(TimelineChart, PageFigure) {
    // The code contains markup on purpose, to show that the page displays it as text. Two drugs on
    // the same date put bars side by side for this patient, while C has one bar alone.
    const analyses::TimelineData data = analyses::clean_timeline_table(
        test::make_table({"code", "drug_id", "dos"}, {
                                                         {S("<b>A</b>"), N(1), D(2024, 1, 1)},
                                                         {S("<b>A</b>"), N(2), D(2024, 1, 1)},
                                                         {S("C"), N(1), D(2024, 2, 1)},
                                                     }));
    // This drawing supplies just the order of the codes. The page gets its labels separately, so
    // the empty labels here do not show in it.
    const analyses::TimelineDrawing d = build_timeline(data, {}, {});
    const analyses::TimelinePage page = build_timeline_page(data, d.codes, {}, {{"1", "Uno & due"}});
    const nlohmann::json fig = exports::plotly_figure(build_timeline_page_chart(page));
    const auto& layout = fig["layout"];
    EXPECT_EQ(layout["title"]["text"], "Timeline Interattiva dei Trattamenti");
    EXPECT_EQ(layout["height"], 900);
    EXPECT_EQ(layout["hovermode"], "closest");
    EXPECT_EQ(layout["barmode"], "overlay");
    EXPECT_EQ(layout["legend"]["orientation"], "h");
    EXPECT_EQ(layout["legend"]["y"], -0.2);
    EXPECT_EQ(layout["xaxis"]["title"]["text"], "Codice Paziente");
    // Plotly interprets tags in its texts, so names from the data are escaped for the page. The
    // window's chart shows them as they are.
    EXPECT_EQ(layout["xaxis"]["ticktext"], (nlohmann::json{"&lt;b&gt;A&lt;/b&gt;", "C"}));
    EXPECT_EQ(layout["xaxis"]["tickangle"], -90);
    EXPECT_EQ(layout["yaxis"]["type"], "date");
    EXPECT_EQ(layout["yaxis"]["title"]["text"], "Data (Timeline)");

    // Bar traces: drug 1 at two widths (one legend entry), drug 2; the gap
    // trace first, the curve last.
    std::vector<std::string> bars;
    for (const auto& t : fig["data"]) {
        if (t["type"] != "bar") continue;
        // Each bar trace is reduced to group, name, legend flag and width in one string.
        // std::to_string writes six decimals, hence 0.180000 below.
        bars.push_back(t["legendgroup"].get<std::string>() + "|" + t["name"].get<std::string>() + "|" +
                       (t["showlegend"].get<bool>() ? "legend" : "-") + "|" +
                       std::to_string(t["width"].get<double>()));
        EXPECT_EQ(t["hoverinfo"], "text");
    }
    // Sharing the position with drug 2 gives 0.9 * 0.4 / 2 = 0.18, and C's lone bar is 0.3 wide.
    // Drug 1 therefore needs two traces, and the second hides its legend entry so that the drug is
    // listed once. The group is the drug id, which ties the two together.
    EXPECT_EQ(bars, (std::vector<std::string>{"1|Uno &amp; due|legend|0.180000", "2|2|legend|0.180000",
                                              "1|Uno &amp; due|-|0.300000"}));
    // Index 0 is the gap trace, so the first bar is at 1.
    const auto& first_bar = fig["data"][1];
    // The duration counts both end days: 1 to 29 January is 28 days apart and gives 29. The tags
    // around the captions are the page's own, while those from the data are escaped.
    EXPECT_EQ(
        first_bar["hovertext"][0],
        "<b>Paziente:</b> &lt;b&gt;A&lt;/b&gt;<br><b>Farmaco:</b> Uno &amp; due<br><b>Inizio:</b> 01-01-2024"
        "<br><b>Fine:</b> 29-01-2024<br><b>Durata:</b> 29 gg<br><b>Auto-Estensione:</b> Sì");
    const auto& curve = fig["data"].back();
    EXPECT_EQ(curve["name"], "Curva Arruolamento");
    EXPECT_EQ(curve["mode"], "lines+markers");
    EXPECT_EQ(curve["line"]["dash"], "dot");
    EXPECT_EQ(curve["line"]["width"], 2);
    EXPECT_EQ(curve["marker"]["size"], 4);
    EXPECT_EQ(curve["x"], (nlohmann::json{0.0, 1.0}));
    // The gap trace comes first even here, where no patient has two periods of the same drug and
    // there is no gap to span.
    EXPECT_EQ(fig["data"][0]["line"]["dash"], "dash");
    EXPECT_EQ(fig["data"][0]["hoverinfo"], "skip");
}

// ---------------------------------------------------------------- orva-batch timeline

TEST(BatchTimeline, WholeRun) {
    // Combines most options in one run. The JSON document is the main evidence, and standard error
    // is checked for the copy of a message.
    test::TempDir dir;
    const std::string data = dir.file("dati.xlsx");
    test::write_workbook(data, {"code", "drug_id", "dos", "pdd"}, deliveries());
    const std::string mapping = dir.file("map.xlsx");
    test::write_workbook(mapping, {"drug_id", "label"}, {{N(202), S("Enbrel")}});
    const std::string page = dir.file("t.html");

    // The three labels come from different places: 101 and the empty 999 from the command line,
    // 202 from the table. The two searches run in the order given, so the highlight at the end is
    // that of P2.
    std::vector<std::string> args = {
        "timeline", data,      "--label",  "101=Humira", "--label", "999=", "--mapping", mapping,
        "--search", "nessuno", "--search", "P2",         "--gap",   "45",   "--json",    "--gap-sensitivity"};
    // The page is requested only where the bundle is installed, since the run would otherwise
    // fail. Everything else is checked in both situations.
    if (exports::html_charts_available()) args.insert(args.end(), {"--html", page});
    const test::BatchRun r = test::run_batch(dir, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const nlohmann::json j = test::json_of(r);
    EXPECT_EQ(j["status"], "File: dati.xlsx");
    EXPECT_EQ(j["cycle"], 28);
    EXPECT_EQ(j["drawn"], true);
    EXPECT_EQ(j["gap"], 45);
    EXPECT_EQ(j["color_mode"], "drug");
    EXPECT_EQ(j["patients"], (nlohmann::json{{{"code", "P1"}, {"first", "2024-01-01T00:00:00"}},
                                             {{"code", "p2"}, {"first", "2024-03-01T00:00:00"}}}));
    EXPECT_EQ(j["drugs"], (nlohmann::json{{{"drug", "101"}, {"label", "Humira"}, {"color", "#1f77b4"}},
                                          {{"drug", "202"}, {"label", "Enbrel"}, {"color", "#9edae5"}}}));
    EXPECT_EQ(j["pdd_classes"], nlohmann::json::array());
    // P1's deliveries of drug 101 are 31 days apart, within the gap of 45, and form one period.
    // With P1's 202 and p2's 101 that makes three.
    ASSERT_EQ(j["periods"].size(), 3u);
    // The end is a real delivery, so auto is false. The PDD is null because this run colours by
    // drug, although the file has a pdd column.
    EXPECT_EQ(
        j["periods"][0],
        (nlohmann::json{{"patient", 0},
                        {"drug", "101"},
                        {"start", "2024-01-01T00:00:00"},
                        {"end", "2024-02-01T00:00:00"},
                        {"auto", false},
                        {"pdd", nullptr},
                        {"text", "Humira"},
                        {"color", "#1f77b4"},
                        {"hover", "Paziente: P1\nFarmaco: Humira\nInizio: 01-01-2024\nFine: 01-02-2024"}}));
    EXPECT_EQ(j["periods"][1]["hover"],
              "Paziente: P1\nFarmaco: Enbrel\nInizio: 15-01-2024\nFine: 12-02-2024 (Auto-Estensione)");
    // P1: 101 alone, then side by side with 202, then 202 alone; p2: 101.
    const std::vector<std::tuple<double, double, std::string, nlohmann::json>> lines = {{0, 8, "solid", 0},
                                                                                        {-0.1, 4, "solid", 0},
                                                                                        {0.1, 4, "solid", 1},
                                                                                        {0, 8, "solid", 1},
                                                                                        {1, 8, "solid", 2}};
    ASSERT_EQ(j["lines"].size(), lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Positions come from floating-point sums, so x alone is compared with a tolerance.
        EXPECT_NEAR(j["lines"][k]["x"].get<double>(), std::get<0>(lines[k]), 1e-12) << k;
        EXPECT_EQ(j["lines"][k]["width"], std::get<1>(lines[k])) << k;
        EXPECT_EQ(j["lines"][k]["style"], std::get<2>(lines[k])) << k;
        EXPECT_EQ(j["lines"][k]["period"], std::get<3>(lines[k])) << k;
    }
    // The shared stretch runs from the start of 202 to the end of 101.
    EXPECT_EQ(j["lines"][1]["start"], "2024-01-15T00:00:00");
    EXPECT_EQ(j["lines"][1]["end"], "2024-02-01T00:00:00");
    EXPECT_EQ(j["legend"], (nlohmann::json{{{"text", "Curva di Arruolamento"}, {"color", "#ff0000"}},
                                           {{"text", "Humira"}, {"color", "#1f77b4"}},
                                           {{"text", "Enbrel"}, {"color", "#9edae5"}}}));
    EXPECT_EQ(j["highlight"], 1);
    // Braces around one string build an array with one element here, not a plain string. 303 is on
    // the list although its only row could not be drawn.
    EXPECT_EQ(j["unmapped"], (nlohmann::json{"303"}));
    // The table adds to the labels from the command line and does not replace them. 999 stays with
    // its empty label, though the data has no such drug.
    EXPECT_EQ(j["mapping"], (nlohmann::json{{"101", "Humira"}, {"202", "Enbrel"}, {"999", ""}}));
    const std::vector<std::string> titles = test::message_titles(j);
    // Loading the data warns about 202 and 303, the label table confirms itself, and the repeated
    // check still misses 303. The failed search comes fourth, which is why it is read at index 3
    // below.
    std::vector<std::string> expected_titles = {"Mapping Incompleto", "Mapping Caricato",
                                                "Mapping Incompleto", "Ricerca"};
    if (exports::html_charts_available()) expected_titles.push_back("Export Completo");
    EXPECT_EQ(titles, expected_titles);
    EXPECT_EQ(j["messages"][3]["text"], "Codice 'nessuno' non trovato nella timeline.");
    EXPECT_EQ(j["messages"][3]["kind"], "info");
    // Messages also go to standard error, with the title in brackets, so they can be read without
    // the JSON.
    EXPECT_NE(r.err.find("[Ricerca] Codice 'nessuno' non trovato nella timeline."), std::string::npos);

    ASSERT_EQ(j["gap_sensitivity"].size(), 8u);
    // The gaps tried here do not depend on --gap. At 30 days P1's deliveries, 31 days apart, split
    // into two periods of 28 days, and p2 adds a third, so the median is 28.
    EXPECT_EQ(j["gap_sensitivity"][0],
              (nlohmann::json{
                  {"gap", 30}, {"drug", "101"}, {"patients", 2}, {"periods", 3}, {"median_days", 28.0}}));
    // At 60 days P1's two deliveries join into one period of 31 days, and (31 + 28) / 2 = 29.5.
    EXPECT_EQ(j["gap_sensitivity"][2]["median_days"], 29.5);  // gap 60: 31 days and 28 days

    if (exports::html_charts_available()) {
        const auto& p = j["page"];
        EXPECT_EQ(p["path"], page);
        EXPECT_EQ(p["title"], "Timeline Interattiva dei Trattamenti");
        EXPECT_EQ(p["height"], 900);
        EXPECT_EQ(
            p["xaxis"],
            (nlohmann::json{{"title", "Codice Paziente"}, {"tickvals", {0, 1}}, {"ticktext", {"P1", "p2"}}}));
        EXPECT_EQ(p["yaxis"], (nlohmann::json{{"title", "Data (Timeline)"}}));
        // One bar for each line of the window's chart, in the same order, so bar 1 is drug 101
        // beside 202.
        ASSERT_EQ(p["bars"].size(), 5u);
        EXPECT_EQ(p["bars"][1]["width"].get<double>(), 0.9 * 0.4 / 2);
        EXPECT_EQ(p["bars"][1]["group"], "101");
        EXPECT_EQ(p["bars"][1]["name"], "Humira");
        // Bar 0 already put drug 101 in the legend. Bar 2 is the first of drug 202 and brings its
        // entry.
        EXPECT_EQ(p["bars"][1]["showlegend"], false);
        EXPECT_EQ(p["bars"][2]["showlegend"], true);
        // The dates are those of the whole period, but the duration is that of this bar: 1 to 15
        // January, both days counted, gives 15.
        EXPECT_EQ(
            p["bars"][0]["hover"],
            "<b>Paziente:</b> P1<br><b>Farmaco:</b> Humira<br><b>Inizio:</b> 01-01-2024<br><b>Fine:</b> "
            "01-02-2024<br><b>Durata:</b> 15 gg<br><b>Auto-Estensione:</b> No");
        // No patient has two periods of the same drug at a gap of 45, so there is nothing to
        // bridge.
        EXPECT_EQ(p["gaps"], nlohmann::json::array());
        EXPECT_EQ(p["curve"], (nlohmann::json{{"name", "Curva Arruolamento"},
                                              {"x", {0, 1}},
                                              {"y", {"2024-01-01T00:00:00", "2024-03-01T00:00:00"}}}));
        EXPECT_TRUE(std::filesystem::exists(page));
    } else {
        EXPECT_TRUE(j["page"].is_null());
    }
}

TEST(BatchTimeline, PddModeCloseAndSingleDeliveries) {
    test::TempDir dir;
    const std::string data = dir.file("universale.xlsx");
    // The PDD of 10.4 falls in the class of 10, the text 20 is read as a number, and B is there to
    // be removed by the option.
    test::write_workbook(data, {"code", "drug_id", "dos", "pdd", "Single Delivery"},
                         {{S("A"), N(1), D(2024, 1, 1), N(10), S("no")},
                          {S("A"), N(1), D(2024, 1, 20), N(10.4), S("no")},
                          {S("A"), N(1), D(2024, 2, 10), S("20"), S("no")},
                          {S("B"), N(1), D(2024, 1, 5), E(), S("yes")}});
    const test::BatchRun r =
        test::run_batch(dir, {"timeline", data, "--pdd", "--cycle", "10", "--label", "1=Uno", "--close",
                              "--json", "--exclude-single-delivery"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const nlohmann::json j = test::json_of(r);
    EXPECT_EQ(j["cycle"], 10);
    EXPECT_EQ(j["color_mode"], "pdd");
    EXPECT_EQ(j["patients"].size(), 1u);  // B's single delivery is left out
    // In PDD mode colour belongs to the classes, so a drug has none.
    EXPECT_EQ(j["drugs"][0]["color"], nullptr);
    EXPECT_EQ(j["drugs"][0]["label"], "Uno");  // as drawn, before the window closed
    EXPECT_EQ(j["pdd_classes"], (nlohmann::json{{{"base", 10.0}, {"color", "#1f77b4"}},
                                                {{"base", 20.0}, {"color", "#2ca02c"}}}));
    // The deliveries are at most 21 days apart, well within the default gap of 60. It is the
    // change of PDD from 10 to 20 that starts the second period.
    ASSERT_EQ(j["periods"].size(), 2u);
    EXPECT_EQ(j["periods"][0]["pdd"], 10.0);
    EXPECT_EQ(j["periods"][0]["text"], "Uno (PDD: 10.0)");
    EXPECT_EQ(j["periods"][1]["end"], "2024-02-20T00:00:00");  // + the cycle of 10 days
    // The entry for an unknown PDD closes the legend even though B, the one row without a value,
    // was left out.
    EXPECT_EQ(j["legend"].back(), (nlohmann::json{{"text", "PDD: N/D"}, {"color", "#808080"}}));
    // Closing empties the labels, and the mapping is reported after that. The drawing above keeps
    // the names it was made with.
    EXPECT_EQ(j["mapping"], nlohmann::json::object());
    // An empty list means the check ran and found a label for each drug. Null would mean that it
    // did not run.
    EXPECT_EQ(j["unmapped"], nlohmann::json::array());
    EXPECT_EQ(j["highlight"], nullptr);
    EXPECT_EQ(j["page"], nullptr);
    // Without its option this key is absent altogether, unlike page, which is present and null.
    EXPECT_FALSE(j.contains("gap_sensitivity"));
}

TEST(BatchTimeline, FailuresAndUsage) {
    test::TempDir dir;
    const std::string data = dir.file("dati.xlsx");
    test::write_workbook(data, {"code", "drug_id", "dos"}, deliveries());
    const std::string no_columns = dir.file("colonne.xlsx");
    test::write_workbook(no_columns, {"drug_id", "x"}, {{N(1), S("a")}});
    const std::string empty = dir.file("vuoto.xlsx");
    test::write_workbook(empty, {"code", "drug_id", "dos"}, {{S("A"), N(1), S("mai")}});

    // Exit code 2 means the command was understood but a load or an export failed, 1 means the
    // arguments were rejected, and 0 covers a run that had nothing to draw. The search in that
    // last run adds no message, because there is no drawing to search.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> titles;  // of the messages, for --json runs
    } cases[] = {
        {"missing columns", {"timeline", no_columns, "--json", "--html", dir.file("x.html")}, 2, {"Errore"}},
        {"unreadable file", {"timeline", dir.file("manca.xlsx"), "--json"}, 2, {"Errore"}},
        {"label table without its columns",
         {"timeline", data, "--mapping", no_columns, "--json"},
         2,
         {"Errore Mapping"}},
        {"label table that cannot be read",
         {"timeline", data, "--mapping", dir.file("manca.xlsx"), "--json"},
         2,
         {"Errore"}},
        {"page without a drawing",
         {"timeline", empty, "--html", dir.file("x.html"), "--json"},
         2,
         {"Dati vuoti", "Attenzione"}},
        {"page into a missing folder",
         {"timeline", data, "--html", dir.file("no/x.html"), "--json"},
         2,
         {"Errore Export"}},
        {"nothing drawn is no failure", {"timeline", empty, "--search", "A", "--json"}, 0, {"Dati vuoti"}},
        {"cycle 0", {"timeline", data, "--cycle", "0"}, 1, {}},
        {"cycle not a number", {"timeline", data, "--cycle", "x"}, 1, {}},
        {"label without =", {"timeline", data, "--label", "101"}, 1, {}},
        {"unknown option", {"timeline", data, "--gapp", "3"}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the bundle the export would be refused for that reason before the folder
        // mattered, and the title would differ. The name is wrapped in std::string so that the
        // text is compared and not the pointers.
        if (c.name == std::string("page into a missing folder") && !exports::html_charts_available())
            continue;
        const test::BatchRun r = test::run_batch(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        // Rejected arguments are judged by the exit code alone: these cases do not ask for JSON,
        // so there is no document to parse.
        if (c.exit_code == 1) continue;
        EXPECT_EQ(test::message_titles(test::json_of(r)), c.titles);
    }
    // The failed load's document.
    const nlohmann::json j = test::json_of(test::run_batch(dir, {"timeline", no_columns, "--json"}));
    EXPECT_EQ(j["error"], "Pannello richiede le colonne: ['code', 'dos']");
    EXPECT_EQ(j["messages"][0]["text"], "Pannello richiede le colonne: ['code', 'dos']");
    EXPECT_FALSE(j.contains("drawn"));
    // Not drawn: the lists are empty, the gap is the entry's.
    const nlohmann::json e = test::json_of(test::run_batch(dir, {"timeline", empty, "--gap", "x", "--json"}));
    EXPECT_EQ(e["drawn"], false);
    // The entry x is not a number, so the default of 60 is used and the run goes on.
    EXPECT_EQ(e["gap"], 60);
    for (const char* key : {"patients", "drugs", "pdd_classes", "periods", "lines", "legend"})
        EXPECT_EQ(e[key], nlohmann::json::array()) << key;
    // No labels were given, so there was nothing to check the drugs against: the result is null,
    // not an empty list.
    EXPECT_EQ(e["unmapped"], nullptr);
}

}  // namespace
}  // namespace orva
