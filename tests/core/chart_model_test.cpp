// Geometry of the charts the tools draw: positions, widths, colours, flags
// and texts, checked once on the models both the window and the pages draw.

#include "core/charts/chart_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/analyses/enrolment_chart.h"
#include "core/analyses/ttd_chart.h"
#include "core/charts/palette.h"
#include "table_fixtures.h"

namespace orva {
namespace {

using namespace charts;
using namespace test::cells;

// Converts a civil date to the chart's date-axis value through the same reading and charts helpers
// the library offers, so the tests can compare positions exactly rather than within a tolerance.
double day(int y, int m, int d, int hh = 0) {
    return date_value(reading::millis_from_civil(y, m, d, hh));
}

// Patient order: P2 (2024-01-01: 1 Jan, 29 Jan, 28 Feb -> 28 and 30 days),
// P1 (2024-02-01, single delivery), "<b>x&y" (2024-03-01 and 2024-03-01: a
// zero-length segment). A row without code on 2023-12-01 widens the axis.
analyses::EnrolmentCurve fixture() {
    // The rows are out of order on purpose. P1 stands first in the table and P2's dates come as 29
    // Jan, 1 Jan, 28 Feb, so the expected patient order and segments can only come out right if
    // the builder sorts by date.
    return analyses::build_enrolment_curve(test::make_table({"code", "dos"}, {{S("P1"), D(2024, 2, 1)},
                                                                              {S("P2"), D(2024, 1, 29)},
                                                                              {S("P2"), D(2024, 1, 1)},
                                                                              {E(), D(2023, 12, 1)},
                                                                              {S("<b>x&y"), D(2024, 3, 1)},
                                                                              {S("P2"), D(2024, 2, 28)},
                                                                              {S("<b>x&y"), D(2024, 3, 1)}}));
}

// Filters the series variants by type and keeps their order in the chart, which the tests rely on
// when they index the result. The pointers lead into c.series, so the chart must outlive them and
// its series must not be added to while they are in use. That is why each test keeps its chart in
// a local variable.
template <class T>
std::vector<const T*> all_of(const Chart& c) {
    std::vector<const T*> out;
    for (const auto& s : c.series)
        if (const auto* p = std::get_if<T>(&s)) out.push_back(p);
    return out;
}

// Returns the first line series with that name. The reference points into the chart, not into the
// temporary vector of pointers, so it stays valid after the loop. A missing name throws, which
// fails the test with the name in the message instead of reading a series that is not there.
const LineSeries& named(const Chart& c, const std::string& name) {
    for (const auto* l : all_of<LineSeries>(c))
        if (l->name == name) return *l;
    throw std::runtime_error("no series " + name);
}

TEST(EnrolmentChart, WindowGeometry) {
    const auto curve = fixture();
    // Everything below uses 0, 1 and 2 as the positions of P2, P1 and the third code, so the test
    // stops here if the order differs.
    ASSERT_EQ(curve.codes(), (std::vector<std::string>{"P2", "P1", "<b>x&y"}));
    const Chart c = build_enrolment_chart(curve, 28);

    // Axes: one tick per patient, date limits from the whole table +-5 days.
    EXPECT_EQ(c.y.kind, AxisKind::Date);
    // The earliest date in the table is 1 Dec 2023, on the row without a code, and five days
    // before it is 26 Nov. Patients alone would start the axis at 27 Dec. The upper limit is the
    // last delivery, 1 Mar 2024, plus five days.
    EXPECT_EQ(*c.y.min, day(2023, 11, 26));
    EXPECT_EQ(*c.y.max, day(2024, 3, 6));
    EXPECT_EQ(c.y.date_format, "%d-%m-%Y");
    EXPECT_EQ(c.y.date_tick_months, 6);
    EXPECT_TRUE(c.y.grid.visible);
    EXPECT_EQ(c.y.grid.line.dash, LineDash::Dash);
    EXPECT_DOUBLE_EQ(c.y.grid.line.width, 0.6);
    ASSERT_EQ(c.x.ticks.size(), 3u);
    EXPECT_EQ(c.x.ticks[2].value, 2);
    EXPECT_EQ(c.x.ticks[2].label, "<b>x&y");  // plain text on screen
    EXPECT_DOUBLE_EQ(c.x.tick_rotation, 90);
    EXPECT_DOUBLE_EQ(c.x.tick_font_size, 8);
    EXPECT_TRUE(c.has_y2);
    EXPECT_EQ(c.y2.label, "dmaxT - dminT (giorni)");
    EXPECT_EQ(c.y2.label_color, colors::kGreen);
    EXPECT_TRUE(c.y2.label_bold);
    EXPECT_EQ(c.y2.tick_color, colors::kGreen);

    // Lead-in lines: from the axis bottom to each first delivery, broken
    // between patients.
    const auto lines = all_of<LineSeries>(c);
    // Unnamed series are found by position: the lead-in lines come first and the last deliveries
    // second, so a change in the order of the builder's line series breaks these checks.
    const LineSeries& lead = *lines.front();
    // Three patients give two points each, plus one break between neighbours: 3 x 2 + 2 = 8. P2
    // holds entries 0 and 1, the break is entry 2, and P1 holds entries 3 and 4.
    ASSERT_EQ(lead.x.size(), 8u);
    EXPECT_EQ(lead.x[0], 0);
    EXPECT_EQ(lead.y[0], day(2023, 11, 26));
    EXPECT_EQ(lead.y[1], day(2024, 1, 1));
    // A NaN compares unequal even to itself, so the break needs isnan and not EXPECT_EQ.
    EXPECT_TRUE(std::isnan(lead.x[2]));
    EXPECT_EQ(lead.x[3], 1);
    EXPECT_EQ(lead.y[4], day(2024, 2, 1));
    EXPECT_EQ(lead.line->color, colors::kGrey);
    EXPECT_DOUBLE_EQ(lead.line->width, 0.7);
    EXPECT_EQ(lead.line->dash, LineDash::Dash);
    EXPECT_DOUBLE_EQ(lead.alpha, 0.5);
    EXPECT_EQ(lead.hover_mode, HoverMode::None);

    // Segments grouped by colour: P2's two segments take entries 0 and 19,
    // the zero-length one entry 0.
    const auto segs = all_of<SegmentSeries>(c);
    // There are three segments but two series, because a series is kept per colour and not per
    // patient. P2's first segment and the zero-length one share the first series; P1, with one
    // delivery, has no segment at all.
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0]->color, kCategory20[0]);
    EXPECT_EQ(segs[1]->color, kCategory20[19]);
    ASSERT_EQ(segs[0]->segments.size(), 2u);
    EXPECT_EQ(segs[0]->segments[0].x, 0);
    EXPECT_EQ(segs[0]->segments[0].y0, day(2024, 1, 1));
    EXPECT_EQ(segs[0]->segments[0].y1, day(2024, 1, 29));
    EXPECT_EQ(segs[0]->segments[1].x, 2);
    // Two deliveries on the same day still make a segment, with equal ends, and it keeps its own
    // hover text.
    EXPECT_EQ(segs[0]->segments[1].y0, segs[0]->segments[1].y1);
    EXPECT_EQ(segs[0]->form, SegmentForm::Line);
    EXPECT_DOUBLE_EQ(segs[0]->width, 2);
    ASSERT_EQ(segs[1]->hover.size(), 1u);
    // Hover texts run parallel to the segments of their series. On screen they use ISO dates, line
    // breaks and the raw patient code; the page has its own form.
    EXPECT_EQ(segs[1]->hover[0], "Code: P2\nStart: 2024-01-29\nEnd: 2024-02-28");
    EXPECT_EQ(segs[0]->hover[1], "Code: <b>x&y\nStart: 2024-03-01\nEnd: 2024-03-01");

    // Last deliveries, enrolment curve and day counts.
    const LineSeries& last = *lines[1];
    EXPECT_EQ(last.marker.shape, MarkerShape::TriangleDown);
    EXPECT_EQ(last.marker.color, colors::kOrange);
    EXPECT_FALSE(last.line);
    // The values follow the patient order, which is set by first deliveries, so the last
    // deliveries need not rise: 28 Feb, 1 Feb, 1 Mar.
    EXPECT_EQ(last.y, (std::vector<double>{day(2024, 2, 28), day(2024, 2, 1), day(2024, 3, 1)}));
    const LineSeries& curve_line = named(c, "Curva arruolamento");
    EXPECT_EQ(curve_line.legend, 0);
    EXPECT_EQ(curve_line.line->color, colors::kBlack);
    EXPECT_DOUBLE_EQ(curve_line.line->width, 1.5);
    EXPECT_EQ(curve_line.y, (std::vector<double>{day(2024, 1, 1), day(2024, 2, 1), day(2024, 3, 1)}));
    const LineSeries& delta = named(c, "Delta dmax-dmin");
    EXPECT_EQ(delta.y_axis, AxisId::Y2);
    EXPECT_EQ(delta.legend, 1);
    EXPECT_EQ(delta.marker.shape, MarkerShape::HLine);
    EXPECT_DOUBLE_EQ(delta.alpha, 0.6);
    // Days from first to last delivery: P2 has 28 + 30 = 58, while a single delivery and two on
    // the same day both give 0.
    EXPECT_EQ(delta.y, (std::vector<double>{58, 0, 0}));
    ASSERT_EQ(c.legends.size(), 2u);
    EXPECT_EQ(c.legends[0].position, LegendPosition::UpperLeft);
    EXPECT_EQ(c.legends[1].position, LegendPosition::UpperRight);
    EXPECT_DOUBLE_EQ(c.legends[1].font_size, 9);

    // Texts: the note, then "X" and "+2" for the 30-day segment only.
    ASSERT_EQ(c.texts.size(), 3u);
    EXPECT_EQ(c.texts[0].text, "Soglia applicata: 28 gg");
    // The note is placed in fractions of the axes, so it keeps its place in the plot whatever
    // dates and patients are shown.
    EXPECT_EQ(c.texts[0].at.x_system, CoordSystem::AxisFraction);
    EXPECT_DOUBLE_EQ(c.texts[0].at.x, 0.8);
    EXPECT_DOUBLE_EQ(c.texts[0].at.y, 0.02);
    ASSERT_TRUE(c.texts[0].style.box);
    EXPECT_TRUE(c.texts[0].style.box->rounded);
    EXPECT_DOUBLE_EQ(c.texts[0].style.box->fill.alpha, 0.6);
    // The mark sits at the end of the segment that exceeds the threshold. P2's 30 days are 2 over
    // 28, while its 28-day segment equals the threshold and gets no mark.
    const TextItem& x = c.texts[1];
    EXPECT_EQ(x.text, "X");
    EXPECT_EQ(x.at.x, 0);
    EXPECT_EQ(x.at.y, day(2024, 2, 28));
    EXPECT_EQ(x.offset.unit, OffsetUnit::Data);
    // This offset is in axis units, half a day, so on screen it shrinks and grows with the date
    // range. The page uses pixels instead.
    EXPECT_DOUBLE_EQ(x.offset.dy, kDayValue / 2);
    EXPECT_EQ(x.style.h_align, HAlign::Left);
    EXPECT_EQ(x.style.color, colors::kRed);
    EXPECT_DOUBLE_EQ(x.style.font_size, 9);
    const TextItem& plus = c.texts[2];
    EXPECT_EQ(plus.text, "+2");
    EXPECT_DOUBLE_EQ(plus.offset.dy, kDayValue / 5);
    EXPECT_EQ(plus.style.h_align, HAlign::Right);
    EXPECT_DOUBLE_EQ(plus.style.font_size, 8);
    EXPECT_TRUE(c.arrows.empty());
}

// P2's segments of 28 and 30 days sit around the limits tried here, and the comparison is strict.
// At 30 nothing is flagged; at 29 only the longer one is, by 1; at 27 both are, by 1 and by 3, in
// date order with each X before its figure.
TEST(EnrolmentChart, ThresholdDecidesTheFlags) {
    const auto curve = fixture();
    struct Case {
        int threshold;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {30, {"Soglia applicata: 30 gg"}},
        {29, {"Soglia applicata: 29 gg", "X", "+1"}},
        {27, {"Soglia applicata: 27 gg", "X", "+1", "X", "+3"}},
    };
    // The curve is built once and drawn at three thresholds, so the threshold must act in the
    // chart builder only.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.threshold);
        std::vector<std::string> texts;
        // The loop binds to a data member of the temporary chart, which keeps the whole chart
        // alive until the loop ends. If texts became a function returning a reference, the chart
        // would need a local variable.
        for (const auto& t : build_enrolment_chart(curve, k.threshold).texts) texts.push_back(t.text);
        EXPECT_EQ(texts, k.texts);
    }
}

TEST(EnrolmentChart, HighlightAndCutOff) {
    // The last argument is a position in the patient order, not a code: 1 is P1. The chart is not
    // const because cut-off lines are added to it below.
    Chart c = build_enrolment_chart(fixture(), 28, 1);
    EXPECT_FALSE(c.x.ticks[0].highlighted);
    EXPECT_TRUE(c.x.ticks[1].highlighted);
    ASSERT_EQ(c.arrows.size(), 1u);
    const ArrowItem& a = c.arrows[0];
    EXPECT_EQ(a.from.x, 1);
    EXPECT_EQ(a.to.x, 1);
    EXPECT_EQ(a.from.y_system, CoordSystem::AxisFraction);
    // The arrow runs from 5 % above the plot down to its top edge at the patient's position, so it
    // points at the column without covering any data.
    EXPECT_DOUBLE_EQ(a.from.y, 1.05);
    EXPECT_DOUBLE_EQ(a.to.y, 1.0);
    EXPECT_EQ(a.fill, colors::kRed);
    EXPECT_EQ(a.edge, colors::kDarkRed);
    EXPECT_DOUBLE_EQ(a.shaft_width, 4);
    EXPECT_DOUBLE_EQ(a.head_width, 12);

    // Each run adds one more purple dashed line to the left legend.
    analyses::add_cutoff_line(c, reading::millis_from_civil(2024, 2, 15));
    analyses::add_cutoff_line(c, reading::millis_from_civil(2024, 2, 20));
    const auto cut = all_of<ReferenceLine>(c);
    // A second call appends a line and leaves the first in place, so the first entry still holds
    // 15 Feb.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0]->name, "Punto xKM");
    EXPECT_EQ(cut[0]->legend, 0);
    EXPECT_TRUE(cut[0]->horizontal);
    EXPECT_EQ(cut[0]->value, day(2024, 2, 15));
    EXPECT_EQ(cut[0]->line.color, colors::kPurple);
    EXPECT_EQ(cut[0]->line.dash, LineDash::Dash);
    EXPECT_DOUBLE_EQ(cut[0]->line.width, 2);

    // A highlight outside the patient order draws nothing.
    EXPECT_TRUE(build_enrolment_chart(fixture(), 28, 7).arrows.empty());
}

TEST(EnrolmentChart, PageGeometry) {
    // Same data and threshold as the window test, so what differs here is the page's own
    // presentation and not the geometry.
    const Chart c = build_enrolment_page_chart(fixture(), 28);
    EXPECT_TRUE(c.markup);
    EXPECT_EQ(c.title, "Curva Arruolamento Interattiva");
    EXPECT_EQ(c.height_pixels, 800);
    EXPECT_EQ(c.x.label, "Pazienti");
    // Page texts are read as markup, so a code that looks like a tag has to arrive escaped;
    // unescaped, it would turn into formatting instead of showing as text.
    EXPECT_EQ(c.x.ticks[2].label, "&lt;b&gt;x&amp;y");
    EXPECT_EQ(c.y.label, "Date");
    EXPECT_EQ(c.y.kind, AxisKind::Date);
    EXPECT_EQ(c.y2.label, "Delta Giorni");

    const auto lines = all_of<LineSeries>(c);
    EXPECT_EQ(lines[0]->y[0], day(2023, 11, 26));
    EXPECT_DOUBLE_EQ(lines[0]->line->width, 1);
    EXPECT_EQ(lines[0]->hover_mode, HoverMode::None);

    const auto segs = all_of<SegmentSeries>(c);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0]->form, SegmentForm::Bar);
    EXPECT_DOUBLE_EQ(segs[0]->width, 0.6);
    // Legend numbers are positions in the chart's legend list, so -1 keeps the segments out of
    // every legend.
    EXPECT_EQ(segs[0]->legend, -1);
    // The page writes dates day first and adds the duration: from 29 Jan to 28 Feb is 30 days.
    EXPECT_EQ(segs[1]->hover[0],
              "<b>Paziente:</b> P2<br><b>Inizio:</b> 29-01-2024<br><b>Fine:</b> 28-02-2024<br><b>Durata:</b> "
              "30 gg");
    // Only the patient code is escaped. The tags around the field names must stay as they are,
    // since they format the hover box.
    EXPECT_EQ(segs[0]->hover[1],
              "<b>Paziente:</b> &lt;b&gt;x&amp;y<br><b>Inizio:</b> 01-03-2024<br><b>Fine:</b> 01-03-2024"
              "<br><b>Durata:</b> 0 gg");

    ASSERT_EQ(c.texts.size(), 1u);  // the X only: no excess figure on the page
    EXPECT_EQ(c.texts[0].text, "X");
    EXPECT_EQ(c.texts[0].at.y, day(2024, 2, 28));
    EXPECT_EQ(c.texts[0].offset.unit, OffsetUnit::Pixels);
    EXPECT_DOUBLE_EQ(c.texts[0].offset.dy, 10);
    EXPECT_DOUBLE_EQ(c.texts[0].style.font_size, 10);

    const LineSeries& enrol = named(c, "Curva Arruolamento");
    EXPECT_DOUBLE_EQ(enrol.line->width, 2);
    const LineSeries& last = named(c, "Ultima Somministrazione");
    EXPECT_EQ(last.marker.shape, MarkerShape::TriangleDown);
    EXPECT_DOUBLE_EQ(last.marker.size, 8);
    const LineSeries& delta = named(c, "Delta Giorni");
    EXPECT_EQ(delta.y_axis, AxisId::Y2);
    EXPECT_EQ(delta.marker.shape, MarkerShape::HLine);
    EXPECT_DOUBLE_EQ(delta.marker.size, 10);
    EXPECT_DOUBLE_EQ(delta.marker.line_width, 2);
}

// A row holds the month, the patients, the closed ones, and the closed and open percentages. Month
// 12 has no patients, so its 0 % and 100 % say nothing and must not be drawn.
TEST(TtdChart, PlotsOnlyMonthsWithPatients) {
    std::vector<analyses::TtdResultRow> rows = {
        {3, 4, 1, 25, 75},
        {6, 3, 2, 200.0 / 3, 100 - 200.0 / 3},
        {12, 0, 0, 0, 100},
    };
    const Chart c = build_ttd_chart(rows);
    EXPECT_EQ(c.title, "Curve di Trattamento");
    const LineSeries& closed = named(c, "% Chiusi");
    const LineSeries& open = named(c, "% Aperti");
    EXPECT_EQ(closed.x, (std::vector<double>{3, 6}));
    EXPECT_EQ(closed.y, (std::vector<double>{25, 200.0 / 3}));
    EXPECT_EQ(closed.line->color, colors::kRed);
    EXPECT_EQ(closed.line->dash, LineDash::Solid);
    EXPECT_EQ(closed.marker.shape, MarkerShape::Circle);
    EXPECT_EQ(open.line->color, colors::kGreen);
    EXPECT_EQ(open.line->dash, LineDash::Dash);
    EXPECT_EQ(open.marker.shape, MarkerShape::Square);
    EXPECT_TRUE(c.x.grid.visible && c.y.grid.visible);
    EXPECT_EQ(c.legends.size(), 1u);

    // Two plotted months with two labels each, the closed one before the open one.
    ASSERT_EQ(c.texts.size(), 4u);
    EXPECT_EQ(c.texts[0].text, "25.0% (n=1)");
    EXPECT_EQ(c.texts[0].at.y, 25);
    EXPECT_EQ(c.texts[0].style.h_align, HAlign::Left);  // the first month: turned inwards
    EXPECT_EQ(c.texts[0].style.v_align, VAlign::Bottom);
    EXPECT_EQ(c.texts[0].style.color, colors::kRed);
    // The count belongs to the label's own series: 4 patients less 1 closed leaves 3 open.
    EXPECT_EQ(c.texts[1].text, "75.0% (n=3)");
    // The open label hangs from a point 2 below its value, 75 - 2 = 73, whereas the closed label
    // stands on its value of 25.
    EXPECT_EQ(c.texts[1].at.y, 73);
    EXPECT_EQ(c.texts[1].style.h_align, HAlign::Left);
    EXPECT_EQ(c.texts[1].style.v_align, VAlign::Top);
    EXPECT_EQ(c.texts[1].style.color, colors::kGreen);
    EXPECT_EQ(c.texts[2].text, "66.7% (n=2)");
    EXPECT_EQ(c.texts[3].text, "33.3% (n=1)");
    EXPECT_DOUBLE_EQ(c.texts[3].style.font_size, 8);
}

// The labels of the first and the last month reach into the plot, never past its edges; the
// axes leave room around the points and a label's height beyond 0 % and 100 %.
TEST(TtdChart, EdgeLabelsTurnInwardsAndTheAxesLeaveThemRoom) {
    // The expected limits leave 4 % of the month span on each side: months 0 to 10 give 0.4,
    // months 1 to 26 give 1. A single month has no span and gets one month on each side.
    const struct {
        const char* name;
        std::vector<analyses::TtdResultRow> rows;
        double x_min, x_max;
    } cases[] = {
        {"one month", {{0, 5, 0, 0, 100}}, -1, 1},
        {"two months, 0 % and 100 %", {{0, 5, 0, 0, 100}, {10, 5, 5, 100, 0}}, -0.4, 10.4},
        {"three months", {{1, 4, 1, 25, 75}, {6, 4, 2, 50, 50}, {26, 4, 4, 100, 0}}, 0, 27},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Chart c = build_ttd_chart(k.rows);
        const std::size_t n = k.rows.size();
        ASSERT_EQ(c.texts.size(), 2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const TextItem& closed = c.texts[2 * i];
            const TextItem& open = c.texts[2 * i + 1];
            // The closed labels lie left of their point except in the first month, the open ones
            // right of it except in the last. With a single month the first-month rule wins and
            // both point right.
            EXPECT_EQ(closed.style.h_align, i == 0 ? HAlign::Left : HAlign::Right) << i;
            EXPECT_EQ(open.style.h_align, i + 1 == n && n > 1 ? HAlign::Right : HAlign::Left) << i;
        }
        ASSERT_TRUE(c.x.min && c.x.max);
        EXPECT_NEAR(*c.x.min, k.x_min, 1e-9);
        EXPECT_NEAR(*c.x.max, k.x_max, 1e-9);
        // 0 % and 100 % with a label above and one hanging below them.
        ASSERT_TRUE(c.y.min && c.y.max);
        EXPECT_LE(*c.y.min, -10);
        EXPECT_GE(*c.y.max, 110);
        std::vector<double> ticks;
        for (const Tick& t : c.y.ticks) ticks.push_back(t.value);
        // The widened axis must not bring ticks below 0 % or above 100 %.
        EXPECT_EQ(ticks, (std::vector<double>{0, 20, 40, 60, 80, 100}));
    }
}

TEST(ChartModel, Colours) {
    // Hex digits are read in either case, but written back in lower case.
    EXPECT_EQ(Color::hex("#1F77b4"), (Color{0x1f, 0x77, 0xb4}));
    EXPECT_EQ(Color::hex("#ff0000").hex_string(), "#ff0000");
    // A colour with alpha needs the rgba form, where hex 80 becomes 128; an opaque one keeps the
    // short hex form.
    EXPECT_EQ(colors::kGreen.with_alpha(0.6).css(), "rgba(0,128,0,0.6)");
    EXPECT_EQ(colors::kGreen.css(), "#008000");
    EXPECT_THROW(Color::hex("red"), std::invalid_argument);
    EXPECT_THROW(Color::hex("#12345g"), std::invalid_argument);
    // The ampersands of the entities written for the angle brackets must not be escaped a second
    // time.
    EXPECT_EQ(markup_escape("a<b>&c"), "a&lt;b&gt;&amp;c");
}

}  // namespace
}  // namespace orva
