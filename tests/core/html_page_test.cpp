/*
 * Follows an enrolment curve from table rows to a chart, from the chart to Plotly figure JSON, and
 * from there to an HTML page on disk. The figure tests look at the JSON directly, while the page
 * tests cut the embedded JSON back out of the HTML and compare it with the figure. One patient
 * code made of markup runs through the shared data, so a missing escape at either stage shows up.
 * The bundle path is process-wide state, so a test that changes it must put it back.
 */
#include "core/export/html_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/analyses/enrolment_chart.h"
#include "core/export/plotly_figure.h"
#include "core/export/write_error.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using nlohmann::json;
using namespace test::cells;

// P2: 1 Jan, 29 Jan, 28 Feb 2024 (28 and 30 days); P1: one delivery; a code
// full of markup with two deliveries on 1 March; a row without code.
analyses::EnrolmentCurve fixture() {
    // The rows are deliberately out of date order, so the curve has to sort them itself. The three
    // codes cover the segment shapes: P2 has two segments, P1 has a single delivery and so no
    // segment, and the markup code has one segment of zero days.
    return analyses::build_enrolment_curve(
        test::make_table({"code", "dos"}, {{S("P1"), D(2024, 2, 1)},
                                           {S("P2"), D(2024, 1, 29)},
                                           {S("P2"), D(2024, 1, 1)},
                                           {E(), D(2023, 12, 1)},
                                           {S("</script><b>x&y"), D(2024, 3, 1)},
                                           {S("P2"), D(2024, 2, 28)},
                                           {S("</script><b>x&y"), D(2024, 3, 1)}}));
}

// The figure JSON embedded in a page, parsed back.
json embedded_figure(const std::string& page, int index = 0) {
    // The opening tag is matched with its full id, so the index picks one figure on a page holding
    // several. The first closing tag after it is the real end only because the embedded JSON
    // contains no raw angle brackets.
    const std::string open =
        "<script type=\"application/json\" id=\"orva-chart-" + std::to_string(index) + "-figure\">";
    const auto start = page.find(open);
    if (start == std::string::npos) throw std::runtime_error("no embedded figure");
    const auto body = start + open.size();
    const auto end = page.find("</script>", body);
    return json::parse(page.substr(body, end - body));
}

// Returns a reference into the figure passed in, so the figure must outlive the result; bind it to
// a variable first. Traces without a name, such as the bars, compare as an empty string and are
// passed over.
const json& trace_named(const json& fig, const std::string& name) {
    for (const auto& t : fig["data"])
        if (t.value("name", "") == name) return t;
    throw std::runtime_error("no trace " + name);
}

// Keeps the process's bundle choice around a test that changes it.
class BundleGuard {
public:
    BundleGuard() : m_saved(exports::plotly_bundle_path()) {}
    // Restoring in the destructor also covers a test that leaves early through a failed assertion
    // or an exception, so later tests do not inherit a path to a missing file.
    ~BundleGuard() { exports::set_plotly_bundle_path(m_saved); }

private:
    std::string m_saved;
};

TEST(HtmlPage, EmbeddedJsonCannotLeaveItsScript) {
    // The text holds what could end or disturb a script element, plus the two Unicode line
    // separators that older JavaScript does not allow inside string literals. The second value is
    // two bytes that are not valid UTF-8.
    const json value = {{"text", "</script><script>alert(1)</script><!-- \u2028\u2029 & >"},
                        {"bad", std::string("\xff\xfe", 2)}};
    const std::string embedded = exports::json_for_script(value);
    // With no raw angle bracket left, neither a closing tag nor a comment opener can form,
    // whatever the text was.
    EXPECT_EQ(embedded.find('<'), std::string::npos);
    EXPECT_EQ(embedded.find('>'), std::string::npos);
    EXPECT_EQ(embedded.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(embedded.find("\xE2\x80\xA9"), std::string::npos);
    // The escapes must be ordinary JSON escapes: parsing gives the original text back, so nothing
    // is lost for the reader of the chart.
    const json back = json::parse(embedded);
    EXPECT_EQ(back["text"], value["text"]);
    EXPECT_EQ(back["bad"], "\xEF\xBF\xBD\xEF\xBF\xBD");  // invalid bytes replaced, not thrown
}

TEST(HtmlPage, EnrolmentFigureTracesColoursAndHover) {
    const json fig = exports::plotly_figure(build_enrolment_page_chart(fixture(), 28));
    EXPECT_EQ(fig["config"], json({{"responsive", true}}));
    const json& layout = fig["layout"];
    EXPECT_EQ(layout["title"]["text"], "Curva Arruolamento Interattiva");
    EXPECT_EQ(layout["height"], 800);
    EXPECT_EQ(layout["barmode"], "overlay");
    EXPECT_EQ(layout["showlegend"], true);
    EXPECT_EQ(layout["xaxis"]["title"]["text"], "Pazienti");
    // Patients sit at whole positions in order of their first delivery: P2 on 1 January, P1 on 1
    // February, the markup code on 1 March. Tick labels are escaped because Plotly interprets some
    // HTML tags in its texts.
    EXPECT_EQ(layout["xaxis"]["tickvals"], json({0.0, 1.0, 2.0}));
    EXPECT_EQ(layout["xaxis"]["ticktext"], json({"P2", "P1", "&lt;/script&gt;&lt;b&gt;x&amp;y"}));
    EXPECT_EQ(layout["xaxis"]["tickangle"], -90.0);
    EXPECT_EQ(layout["yaxis"]["type"], "date");
    EXPECT_EQ(layout["yaxis"]["title"]["text"], "Date");
    EXPECT_EQ(layout["yaxis2"]["overlaying"], "y");
    EXPECT_EQ(layout["yaxis2"]["side"], "right");
    EXPECT_EQ(layout["yaxis2"]["title"]["font"]["color"], "#008000");
    EXPECT_EQ(layout["yaxis2"]["tickfont"]["color"], "#008000");

    const json& data = fig["data"];
    ASSERT_EQ(data.size(), 6u);  // lead-in, two colours of bars, three named traces
    const json& lead = data[0];
    EXPECT_EQ(lead["type"], "scatter");
    EXPECT_EQ(lead["hoverinfo"], "skip");
    EXPECT_EQ(lead["showlegend"], false);
    EXPECT_EQ(lead["line"]["dash"], "dash");
    // The dashed lead-in starts on 26 November, five days before the 1 December row that has no
    // code, and runs up to P2's first delivery. The null that follows breaks the line, so one
    // patient's lead-in is not joined to the next.
    EXPECT_EQ(lead["y"][0], "2023-11-26 00:00:00");
    EXPECT_EQ(lead["y"][1], "2024-01-01 00:00:00");
    EXPECT_TRUE(lead["y"][2].is_null());

    const json& blue = data[1];
    EXPECT_EQ(blue["type"], "bar");
    EXPECT_EQ(blue["marker"]["color"], "#1f77b4");
    EXPECT_EQ(blue["width"], 0.6);
    EXPECT_EQ(blue["showlegend"], false);
    EXPECT_EQ(blue["hoverinfo"], "text");
    // Colours alternate along a patient's segments, so blue holds the first segment of P2 and of
    // the markup code. Position 1 is absent because P1 has a single delivery.
    EXPECT_EQ(blue["x"], json({0.0, 2.0}));
    EXPECT_EQ(blue["base"], json({"2024-01-01 00:00:00", "2024-03-01 00:00:00"}));
    // On a date axis a bar's length is given in milliseconds above its base, not as an end date:
    // 28 days for P2, and 0 for two deliveries on the same day.
    EXPECT_EQ(blue["y"], json({28.0 * reading::kMillisPerDay, 0.0}));
    EXPECT_EQ(blue["hovertext"][1],
              "<b>Paziente:</b> &lt;/script&gt;&lt;b&gt;x&amp;y<br><b>Inizio:</b> 01-03-2024<br>"
              "<b>Fine:</b> 01-03-2024<br><b>Durata:</b> 0 gg");
    const json& cyan = data[2];
    EXPECT_EQ(cyan["marker"]["color"], "#9edae5");
    // P2's second segment, from 29 January to 28 February, takes the second colour.
    EXPECT_EQ(cyan["base"], json({"2024-01-29 00:00:00"}));

    const json& curve = trace_named(fig, "Curva Arruolamento");
    EXPECT_EQ(curve["mode"], "lines");
    EXPECT_EQ(curve["line"]["color"], "#000000");
    EXPECT_EQ(curve["line"]["width"], 2.0);
    EXPECT_EQ(curve["showlegend"], true);
    const json& last = trace_named(fig, "Ultima Somministrazione");
    EXPECT_EQ(last["mode"], "markers");
    EXPECT_EQ(last["marker"]["symbol"], "triangle-down");
    EXPECT_EQ(last["marker"]["color"], "#ffa500");
    EXPECT_EQ(last["marker"]["size"], 8.0);
    const json& delta = trace_named(fig, "Delta Giorni");
    EXPECT_EQ(delta["yaxis"], "y2");
    EXPECT_EQ(delta["marker"]["symbol"], "line-ew");
    EXPECT_EQ(delta["marker"]["line"]["width"], 2.0);
    // First to last delivery per patient: P2 spans 28 + 30 = 58 days, the other two span none.
    EXPECT_EQ(delta["y"], json({58.0, 0.0, 0.0}));

    ASSERT_EQ(layout["annotations"].size(), 1u);
    const json& x = layout["annotations"][0];
    EXPECT_EQ(x["text"], "X");
    EXPECT_EQ(x["showarrow"], false);
    // P2 is the one patient with a gap above the 28 days passed in: 30 days, ending on 28
    // February, where the mark sits.
    EXPECT_EQ(x["x"], 0.0);
    EXPECT_EQ(x["y"], "2024-02-28 00:00:00");
    EXPECT_EQ(x["yshift"], 10.0);
    EXPECT_EQ(x["font"]["color"], "#ff0000");
    EXPECT_EQ(x["font"]["size"], 10.0);
}

TEST(HtmlPage, PlainTextChartsAreEscapedForThePage) {
    charts::Chart c = build_enrolment_chart(fixture(), 28, 2);
    analyses::add_cutoff_line(c, reading::millis_from_civil(2024, 2, 15));
    const json fig = exports::plotly_figure(c);
    const json& layout = fig["layout"];
    // The chart's own span and bold tags reach the page as markup, while the patient code inside
    // them is escaped. Escaping the finished label would show the tags as text.
    EXPECT_EQ(layout["xaxis"]["ticktext"][2],
              "<span style=\"color:#ff0000\"><b>&lt;/script&gt;&lt;b&gt;x&amp;y</b></span>");
    EXPECT_EQ(layout["yaxis"]["tickformat"], "%d-%m-%Y");
    EXPECT_EQ(layout["yaxis"]["dtick"], "M6");
    // Five days of margin on each side: 1 December less five days, and 1 March plus five.
    EXPECT_EQ(layout["yaxis"]["range"], json({"2023-11-26 00:00:00", "2024-03-06 00:00:00"}));
    EXPECT_EQ(layout["yaxis"]["griddash"], "dash");
    EXPECT_EQ(layout["yaxis2"]["title"]["text"], "<b>dmaxT - dminT (giorni)</b>");

    // Segments on screen are lines: two points per segment, a gap between.
    const json& blue = fig["data"][1];
    EXPECT_EQ(blue["mode"], "lines");
    // Null separates P2's segment from the one at position 2. The hover list stays parallel to the
    // points, so index 2 is the gap and has an empty text.
    EXPECT_EQ(blue["x"], json({0.0, 0.0, nullptr, 2.0, 2.0}));
    EXPECT_EQ(blue["hovertext"][0], "Code: P2<br>Start: 2024-01-01<br>End: 2024-01-29");
    EXPECT_EQ(blue["hovertext"][2], "");

    // The cut-off is a shape in the legend; the "X" half a day above the end;
    // the arrow points down onto the top edge.
    ASSERT_EQ(layout["shapes"].size(), 1u);
    EXPECT_EQ(layout["shapes"][0]["name"], "Punto xKM");
    EXPECT_EQ(layout["shapes"][0]["showlegend"], true);
    EXPECT_EQ(layout["shapes"][0]["y0"], "2024-02-15 00:00:00");
    EXPECT_EQ(layout["shapes"][0]["xref"], "x domain");
    EXPECT_EQ(layout["shapes"][0]["line"]["color"], "#800080");
    const json& ann = layout["annotations"];
    ASSERT_EQ(ann.size(), 4u);
    EXPECT_EQ(ann[0]["xref"], "x domain");
    EXPECT_EQ(ann[0]["text"], "Soglia applicata: 28 gg");
    EXPECT_EQ(ann[1]["y"], "2024-02-28 12:00:00");
    EXPECT_EQ(ann[1]["xanchor"], "left");
    EXPECT_EQ(ann[2]["text"], "+2");
    EXPECT_EQ(ann[3]["showarrow"], true);
    EXPECT_EQ(ann[3]["yref"], "y domain");
    // The tip is at 1.0, the top of the plot area, and the tail at 1.05, above it. Both use the
    // axis domain as reference, so the arrow keeps its place whatever the date range.
    EXPECT_EQ(ann[3]["y"], 1.0);
    EXPECT_EQ(ann[3]["ay"], 1.05);
    EXPECT_EQ(ann[3]["ayref"], "y domain");
}

TEST(HtmlPage, WrittenPageIsStandAloneAndCarriesTheFigure) {
    // A missing bundle fails this test, whereas the later tests that need the bundle skip.
    ASSERT_TRUE(exports::html_charts_available())
        << "npm ci installs the chart bundle (node_modules/plotly.js-dist-min)";
    test::TempDir dir;
    const std::string path = dir.file("curva.html");
    const charts::Chart c = build_enrolment_page_chart(fixture(), 28);
    exports::write_chart_page(path, c);

    const std::string page = test::file_contents(path);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<title>Curva Arruolamento Interattiva</title>"), std::string::npos);
    EXPECT_NE(page.find("Plotly.newPlot"), std::string::npos);
    // No outside resources: no script or style sheet is fetched.
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    // The user's "</script>" never appears raw: only the page's own elements close.
    EXPECT_EQ(page.find("</script><b>"), std::string::npos);
    EXPECT_EQ(embedded_figure(page), exports::plotly_figure(c));
    // Nothing else is left in the folder (the temporary file was renamed).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(HtmlPage, TitleIsEscapedAndEveryFigureGetsItsPlace) {
    const std::vector<json> figures = {json{{"data", json::array()}, {"layout", {{"height", 500}}}},
                                       json{{"data", json::array()}, {"layout", json::object()}}};
    // The first figure carries its own height of 500; the second has none and falls back to the
    // 640 passed here.
    const std::string page = exports::chart_page_html("A & <B>", figures, "/* bundle */", 640);
    EXPECT_NE(page.find("<title>A &amp; &lt;B&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("id=\"orva-chart-0\" class=\"orva-chart\" style=\"height:500px\""),
              std::string::npos);
    EXPECT_NE(page.find("id=\"orva-chart-1\" class=\"orva-chart\" style=\"height:640px\""),
              std::string::npos);
    EXPECT_EQ(embedded_figure(page, 1), figures[1]);
    // A bundle holding the closing tag cannot end its element early.
    const std::string hostile = exports::chart_page_html("t", {}, "var s = '</SCRIPT><!--';", 600);
    // HTML matches closing tags without regard to case, so the upper-case form must be broken up
    // too. Inside a JavaScript string the added backslashes change nothing, so the bundle's value
    // stays the same.
    EXPECT_NE(hostile.find("var s = '<\\/SCRIPT><\\!--';"), std::string::npos);
}

TEST(HtmlPage, TheItalianLocaleIsRegisteredAfterTheBundle) {
    const std::string page = exports::chart_page_html("t", {}, "/* bundle */", 600,
                                                      "module.exports = {name: 'it', s: '</script>'};");
    const std::size_t bundle = page.find("/* bundle */");
    const std::size_t locale = page.find("module.exports = {name: 'it', s: '<\\/script>'};");
    ASSERT_NE(locale, std::string::npos) << "the locale inlined, unable to close its element";
    // Registration calls into Plotly, which exists only once the bundle has run, and the locale
    // must be defined before it is registered.
    EXPECT_LT(bundle, locale);
    EXPECT_LT(locale, page.find("Plotly.register(locale)"));
    EXPECT_LT(page.find("Plotly.setPlotConfig({locale: locale.name})"), page.find("orva-chart-"));
    // Without a locale argument the page makes no registration call.
    EXPECT_EQ(exports::chart_page_html("t", {}, "/* bundle */", 600).find("Plotly.register"),
              std::string::npos);

    // The pages the suite writes carry the installed locale.
    if (!exports::html_charts_available()) GTEST_SKIP() << "no chart bundle installed";
    ASSERT_FALSE(exports::plotly_locale_path().empty()) << "plotly.js-locales is pinned beside the bundle";
    test::TempDir dir;
    exports::write_chart_page(dir.file("a.html"), build_enrolment_page_chart(fixture(), 28));
    std::ifstream in(dir.file("a.html"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("'Gennaio'"), std::string::npos);
    EXPECT_NE(written.find("Plotly.register(locale)"), std::string::npos);
}

TEST(HtmlPage, FailuresLeaveNothingBehind) {
    test::TempDir dir;
    const charts::Chart c = build_enrolment_page_chart(fixture(), 28);
    {
        BundleGuard guard;
        exports::set_plotly_bundle_path((dir.path() / "missing.js").string());
        EXPECT_FALSE(exports::html_charts_available());
        // Written out by hand because the message is checked as well as the type.
        try {
            exports::write_chart_page(dir.file("a.html"), c);
            ADD_FAILURE() << "no error";
        } catch (const exports::HtmlPageError& e) {
            EXPECT_EQ(e.what(), exports::html_charts_missing_message());
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("a.html")));
    }
    EXPECT_NE(exports::html_charts_missing_message().find("plotly.js"), std::string::npos);
    // The guard's block has ended, so this asks about the restored bundle path, not the missing
    // one.
    if (!exports::html_charts_available()) GTEST_SKIP() << "no chart bundle installed";
    // Here the bundle is found and the write itself fails, which gives a different error type. The
    // missing folders are not created either, as the next check shows.
    EXPECT_THROW(exports::write_chart_page(dir.file("no/such/folder/a.html"), c), exports::WriteError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace orva
