// The on-screen chart: one plottable per series whatever its size, hover texts found from the
// model, the red bold label of a highlighted tick, thinned patient labels, the six-monthly date
// ticks, the toolbar's views and the PNG it saves.

#include "app/charts/chart_widget.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/charts/chart_tickers.h"
#include "app/shell/scripted_prompts.h"
#include "core/common/input_files.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"
#include "gui_fixtures.h"

using namespace orva;
using namespace orva::gui::charts;
using orva::gui::charts::ChartWidget;
using orva::guitest::SuiteFixture;

namespace {

// Gives a date in the units of the chart model. The plot's own date axis runs in seconds, a
// thousandth of this value, so a check against a range read from the plot divides by 1000 first,
// while to_pixel takes the model value as it is.
double day(int y, int m, int d) {
    return charts::date_value(reading::millis_from_civil(y, m, d));
}

// Three patients on a date axis: two coloured segment series with hover texts, a line, a second
// legend on the right axis.
charts::Chart small_chart(std::optional<std::size_t> highlight = std::nullopt) {
    charts::Chart c;
    c.x.min = -1;
    c.x.max = 3;
    // Without a highlight the flag is false for all three ticks; with highlight 2 only P3 carries
    // it.
    for (int i = 0; i < 3; ++i)
        c.x.ticks.push_back(
            {double(i), "P" + std::to_string(i + 1), highlight && *highlight == std::size_t(i)});
    c.x.tick_rotation = 90;
    c.y.kind = charts::AxisKind::Date;
    c.y.min = day(2023, 12, 27);
    c.y.max = day(2024, 6, 6);
    c.y.date_format = "%d-%m-%Y";
    c.y.date_tick_months = 6;
    c.has_y2 = true;
    // Series name their legend by its index in this list: 0 is the left one, 1 the right one.
    // Changing the order here would move the entries the legend test counts.
    c.legends = {charts::Legend{charts::LegendPosition::UpperLeft, 9},
                 charts::Legend{charts::LegendPosition::UpperRight, 9}};

    charts::SegmentSeries blue;
    blue.color = charts::Color::hex("#1f77b4");
    blue.width = 2;
    blue.hover_mode = charts::HoverMode::Text;
    // Each segment is its x position, its start and its end, and hover[i] is the text of
    // segments[i], so the two lists must keep the same length and order. Position 1 (P2) is left
    // without segments, and the hover test needs that gap.
    blue.segments = {{0, day(2024, 1, 1), day(2024, 1, 29)}, {2, day(2024, 3, 1), day(2024, 5, 1)}};
    blue.hover = {"Code: P1\nStart: 2024-01-01\nEnd: 2024-01-29",
                  "Code: P3\nStart: 2024-03-01\nEnd: 2024-05-01"};
    // The copy keeps blue's width and hover mode; segments and texts are then replaced together so
    // that they still match. This segment starts on 29 January, where the blue one ends, so the
    // two colours meet at x = 0 and a hover test has to point well inside one of them.
    charts::SegmentSeries purple = blue;
    purple.color = charts::Color::hex("#9edae5");
    purple.segments = {{0, day(2024, 1, 29), day(2024, 2, 27)}};
    purple.hover = {"Code: P1\nStart: 2024-01-29\nEnd: 2024-02-27"};

    charts::LineSeries curve;
    curve.name = "Curva arruolamento";
    curve.legend = 0;
    curve.line = charts::LineStyle{charts::colors::kBlack, 1.5, charts::LineDash::Solid};
    curve.x = {0, 1, 2};
    // NaN holds the place of P2, which has no date, so that x and y stay the same length.
    curve.y = {day(2024, 1, 1), charts::kNaN, day(2024, 3, 1)};

    charts::LineSeries delta;
    delta.name = "Delta dmax-dmin";
    delta.legend = 1;
    // These values are day counts, not dates, so they go on the right axis. P1 has 57 days from 1
    // January to 27 February over both colours, P3 has 61 from 1 March to 1 May.
    delta.y_axis = charts::AxisId::Y2;
    delta.marker =
        charts::MarkerStyle{charts::MarkerShape::HLine, 7, charts::colors::kGreen, std::nullopt, 1};
    delta.x = {0, 1, 2};
    delta.y = {57, 0, 61};

    // The order matters to the tests: series[0] is taken to be the blue segments, and one series
    // added to these four must make five.
    c.series = {blue, purple, curve, delta};
    return c;
}

// Pixels of `image` inside `area` that are clearly red (the highlight colour).
int red_pixels(const QImage& image, const QRect& area) {
    int n = 0;
    // The area may reach past the image, so both loops are clamped to it; an area wholly outside
    // counts zero. QRect's bottom() and right() are the last pixels inside, hence <= and the
    // height or width less one.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Black text fails on red and white paper fails on green and blue. A half-blended edge
            // such as (255, 128, 128) is left out too, so only solid red counts.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++n;
        }
    return n;
}

}  // namespace

// Each slot builds its own widget and drives it through the public calls, then checks the result
// on the QCustomPlot underneath, in the painted pixels or in the prompts the fixture recorded.
class ChartWidgetTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test slot and cleanup after it, also when a check has failed
    // and left the slot early, so no test inherits the fixture of another.
    void init() { m_fixture = std::make_unique<SuiteFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void one_plottable_per_series_however_many_segments();
    void hover_texts_follow_the_model_and_the_latest_drawing();
    void highlighted_tick_is_painted_red();
    void patient_labels_are_thinned_but_keep_the_highlight();
    void labels_follow_a_hidden_tab_once_it_is_shown();
    void legend_below_the_plot_clears_long_turned_labels();
    void date_ticks_on_january_and_july();
    void legends_and_added_series();
    void home_pan_zoom_and_png();

private:
    std::unique_ptr<SuiteFixture> m_fixture;
};

void ChartWidgetTest::one_plottable_per_series_however_many_segments() {
    charts::Chart c;
    c.y.kind = charts::AxisKind::Date;
    // Twenty series of 5000 segments each. The red part reaches 19 * 10 = 190 at most, which fits
    // the eight bits of a colour channel.
    for (int colour = 0; colour < 20; ++colour) {
        charts::SegmentSeries s;
        s.color = charts::Color{std::uint8_t(colour * 10), 0, 0};
        for (int i = 0; i < 5000; ++i)
            s.segments.push_back({double(i), day(2020, 1, 1) + i * charts::kDayValue,
                                  day(2020, 2, 1) + i * charts::kDayValue});
        c.series.push_back(std::move(s));
    }
    ChartWidget w;
    w.resize(900, 700);
    w.set_chart(c);
    QCOMPARE(w.plot()->plottableCount(), 20);  // 100,000 segments, 20 plottables
    // Plot items are counted apart from plottables, so this also rules out one item per segment.
    QCOMPARE(w.plot()->itemCount(), 0);
    // The axes fit the data with a margin when the model gives no limits.
    QVERIFY(w.plot()->xAxis->range().lower < 0);
    // The data runs from x = 0 to x = 4999, so a range that passes both ends shows a margin on
    // either side.
    QVERIFY(w.plot()->xAxis->range().upper > 4999);
    // The model's value is divided by 1000 because the plot's date axis is in seconds.
    QVERIFY(w.plot()->yAxis->range().contains(day(2020, 1, 1) / 1000));
}

void ChartWidgetTest::hover_texts_follow_the_model_and_the_latest_drawing() {
    ChartWidget w;
    w.resize(900, 700);
    w.show();
    w.set_chart(small_chart());
    // Kept to compare with the plot that follows the second set_chart. After that call the pointer
    // is only compared, not followed.
    QCustomPlot* plot = w.plot();
    // Without mouse tracking Qt sends move events only while a button is held, and hovering would
    // find nothing.
    QVERIFY(plot->hasMouseTracking());

    // The point is given in model units and turned into pixels in the loop; an empty expected text
    // means that nothing may be shown there.
    struct Case {
        const char* name;
        double x, y;
        QString expected;
    };
    const Case cases[] = {
        {"inside the first segment", 0, day(2024, 1, 15),
         QStringLiteral("Code: P1\nStart: 2024-01-01\nEnd: 2024-01-29")},
        {"inside the second colour", 0, day(2024, 2, 10),
         QStringLiteral("Code: P1\nStart: 2024-01-29\nEnd: 2024-02-27")},
        {"another patient", 2, day(2024, 4, 1),
         QStringLiteral("Code: P3\nStart: 2024-03-01\nEnd: 2024-05-01")},
        {"a patient without segments", 1, day(2024, 2, 1), QString()},
        {"above the last segment", 0, day(2024, 5, 20), QString()},
    };
    for (const Case& c : cases) {
        const QPoint at = w.to_pixel(c.x, c.y).toPoint();
        QTest::mouseMove(plot, at);
        // The text is checked by two routes: as left by a real mouse move, and as answered for the
        // same pixel directly. The cases run in order on one widget, so the empty one after P3
        // also shows that the previous text is cleared.
        QVERIFY2(w.hover_text() == c.expected, c.name);
        QCOMPARE(w.hover_text_at(at), c.expected);
    }
    // A little to the side of a segment still finds it.
    const QPointF beside = w.to_pixel(2, day(2024, 4, 1)) + QPointF(3, 0);
    // The point lies three pixels to the right of the P3 segment, so the search must allow some
    // distance and not ask for an exact hit.
    QCOMPARE(w.hover_text_at(beside), QStringLiteral("Code: P3\nStart: 2024-03-01\nEnd: 2024-05-01"));

    // A new drawing answers for itself only: the segment of P1 is gone, so is its text.
    charts::Chart next = small_chart();
    std::get<charts::SegmentSeries>(next.series[0])
        .segments.erase(std::get<charts::SegmentSeries>(next.series[0]).segments.begin());
    // The text goes together with its segment. Erasing only the segment would leave P3 first in
    // one list and P1's text first in the other.
    std::get<charts::SegmentSeries>(next.series[0])
        .hover.erase(std::get<charts::SegmentSeries>(next.series[0]).hover.begin());
    w.set_chart(next);
    // set_chart puts a new QCustomPlot in place of the old one, so plot, axis and legend pointers
    // must be fetched again after each call.
    QVERIFY(w.plot() != plot);
    QCOMPARE(w.hover_text(), QString());
    // The pixel is worked out on the new drawing. On 15 January only the removed blue segment
    // covered P1, as the purple one starts on the 29th, so no other text can answer.
    const QPoint first = w.to_pixel(0, day(2024, 1, 15)).toPoint();
    QTest::mouseMove(w.plot(), first);
    QCOMPARE(w.hover_text(), QString());
}

void ChartWidgetTest::highlighted_tick_is_painted_red() {
    ChartWidget w;
    w.resize(900, 700);
    w.show();
    for (std::size_t highlighted : {std::size_t(0), std::size_t(2)}) {
        w.set_chart(small_chart(highlighted));
        w.plot()->replot();
        const QImage image = w.plot()->toPixmap().toImage();
        const QRect rect = w.plot()->axisRect()->rect();
        // The labels stand under the plot area; look in a narrow band under each patient.
        auto band = [&](double x) {
            // Only the x of the result is used, so the 0 given as y has no meaning as a date.
            const int px = int(w.to_pixel(x, 0).x());
            // The band is 16 pixels wide and starts just below the plot area. Four axis units
            // share a window of 900 pixels, so neighbouring labels stand far enough apart for the
            // bands not to overlap.
            return QRect(px - 8, rect.bottom() + 2, 16, 60);
        };
        for (int i = 0; i < 3; ++i) {
            const bool expect_red = std::size_t(i) == highlighted;
            // The comparison works both ways: the highlighted label must show more than ten red
            // pixels, and each of the other two must not.
            QCOMPARE(red_pixels(image, band(i)) > 10, expect_red);
        }
    }
    // Without a highlight the labels are all black.
    w.set_chart(small_chart());
    const QImage plain = w.plot()->toPixmap().toImage();
    QCOMPARE(red_pixels(plain, QRect(0, w.plot()->axisRect()->rect().bottom() + 2, plain.width(), 60)), 0);
}

void ChartWidgetTest::patient_labels_are_thinned_but_keep_the_highlight() {
    // The ticker is tried on a bare plot, without a ChartWidget, because it needs only an axis
    // with a laid-out width to thin against.
    QCustomPlot plot;
    plot.resize(800, 600);
    plot.replot();  // lays the plot area out
    std::vector<gui::charts::LabelTicker::Tick> ticks;
    for (int i = 0; i < 3000; ++i) ticks.push_back({double(i), QStringLiteral("C%1").arg(i), i == 1234});
    gui::charts::LabelTicker ticker(plot.xAxis, ticks, 12);

    QVector<double> values;
    QVector<QString> labels;
    // The null pointer stands for the sub-ticks, which are not wanted here. Values and labels come
    // back in parallel, one label for each value.
    ticker.generate(QCPRange(-1, 3000), QLocale::c(), 'g', 6, values, nullptr, &labels);
    QVERIFY(values.size() > 10);
    // The limit follows from the 12 pixels given to the ticker: a plot area 720 pixels wide would
    // allow 720 / 12 + 2 = 62 labels out of the 3000.
    QVERIFY(values.size() <= plot.axisRect()->width() / 12 + 2);
    QVERIFY(values.contains(1234));
    QCOMPARE(labels[values.indexOf(1234)], QString());  // painted apart, red and bold
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values[i] != 1234) QCOMPARE(labels[i], QStringLiteral("C%1").arg(int(values[i])));

    // Zoomed in, every patient has its label.
    ticker.generate(QCPRange(99.5, 120.5), QLocale::c(), 'g', 6, values, nullptr, &labels);
    // The whole numbers from 100 to 120 lie in the view, both included, which makes 21.
    QCOMPARE(values.size(), 21);
    QCOMPARE(labels.first(), QStringLiteral("C100"));
}

void ChartWidgetTest::labels_follow_a_hidden_tab_once_it_is_shown() {
    // A chart drawn on a tab not shown yet is laid out narrow; shown, every label comes back
    // without the user resizing the window.
    QTabWidget tabs;
    tabs.resize(900, 500);
    tabs.addTab(new QWidget, QStringLiteral("primo"));
    // The tab widget takes ownership through addTab and deletes the chart with itself, so there is
    // no delete here.
    auto* chart = new ChartWidget;
    tabs.addTab(chart, QStringLiteral("secondo"));
    charts::Chart c;
    QStringList years;
    for (int y = 2018; y <= 2025; ++y) {
        c.x.ticks.push_back({double(y), std::to_string(y), false});
        years << QString::number(y);
    }
    c.x.min = 2017.5;
    c.x.max = 2025.5;
    chart->set_chart(c);
    chart->plot()->resize(120, 300);
    chart->plot()->setViewport(chart->plot()->rect());  // no resize event reaches a hidden widget
    chart->plot()->replot();
    chart->plot()->replot();  // the second drawing thins for the narrow layout of the first
    QVERIFY(chart->plot()->xAxis->tickVectorLabels().size() < years.size());  // thinned while narrow
    tabs.show();
    guitest::settle();
    tabs.setCurrentIndex(1);
    // Showing the window displays only the first tab; the chart gets its real size when its own
    // tab is chosen. Settling after each step lets the pending show and resize events run before
    // the checks.
    guitest::settle();
    QVERIFY(chart->plot()->width() > 600);
    // The test does not call replot after the tab is shown, so the full set of years can only come
    // from the widget's own redrawing.
    QCOMPARE(QStringList(chart->plot()->xAxis->tickVectorLabels().toList()), years);
}

void ChartWidgetTest::legend_below_the_plot_clears_long_turned_labels() {
    // Codes of 9 to 12 characters turned upright under the plot, the axis title below them, and
    // the titled legend under the plot area: the legend's title starts below the axis title
    // whatever the window's height.
    for (const QSize size : {QSize(1280, 600), QSize(1600, 950)}) {
        charts::Chart c;
        c.plot_area = charts::PlotArea{0.08, 0.98, 0.30, 0.92};
        c.x.label = "Pazienti";
        // At 90 degrees the length of a label counts as height, which is why the sum further down
        // adds a horizontal advance to a vertical position.
        c.x.tick_rotation = 90;
        c.x.tick_font_size = 6;
        c.x.highlight_font_size = 8;
        // The codes have 12 characters, PZ and ten digits, the longest case named above. The
        // fourth one is highlighted and takes the larger font size.
        for (int i = 0; i < 40; ++i)
            c.x.ticks.push_back({double(i), "PZ" + std::to_string(1000000000 + i), i == 3});
        c.x.min = -1;
        c.x.max = 40;
        charts::Legend legend;
        legend.position = charts::LegendPosition::BelowCenter;
        legend.title = "Legenda";
        legend.columns = 6;
        legend.below = 0.22;
        c.legends = {legend};
        charts::LineSeries line;
        line.name = "Farmaco";
        line.legend = 0;
        line.x = {0, 39};
        line.y = {0, 1};
        line.line = charts::LineStyle{charts::colors::kBlack, 1, charts::LineDash::Solid};
        c.series = {line};
        ChartWidget w;
        w.resize(size);
        w.set_chart(c);
        w.show();
        guitest::settle();
        QCustomPlot* plot = w.plot();
        plot->replot();
        const QCPAxis* x = plot->xAxis;
        const QFontMetricsF big(QFont(x->tickLabelFont().family(), 8, QFont::Bold));
        // Lower edge of the axis title: tick labels at their widest (the highlighted one), then the title.
        const double title_bottom =
            plot->axisRect()->bottom() + x->offset() + x->tickLengthOut() + x->tickLabelPadding() +
            QFontMetricsF(x->tickLabelFont()).horizontalAdvance(QStringLiteral("PZ1000000039")) +
            x->labelPadding() + QFontMetricsF(x->labelFont()).height();
        // The legend's title is a text element of its own in the inset layout, beside the legend
        // and not part of it, so it is looked up by its text. The pointer stays null if none
        // matches.
        QCPTextElement* legend_title = nullptr;
        QCPLayoutInset* inset = plot->axisRect()->insetLayout();
        for (int i = 0; i < inset->elementCount(); ++i)
            if (auto* t = qobject_cast<QCPTextElement*>(inset->elementAt(i)); t && t->text() == "Legenda")
                legend_title = t;
        QVERIFY(legend_title);
        // Pixel rows grow downwards, so a top not less than title_bottom means that the legend's
        // title starts below the axis title.
        QVERIFY2(legend_title->outerRect().top() >= title_bottom,
                 qPrintable(QStringLiteral("%1x%2: legend title at %3, axis title down to %4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(legend_title->outerRect().top())
                                .arg(title_bottom)));
        QVERIFY(plot->legend->outerRect().top() >= legend_title->outerRect().bottom());
    }
}

void ChartWidgetTest::date_ticks_on_january_and_july() {
    gui::charts::MonthTicker ticker(6, QStringLiteral("dd-MM-yyyy"));
    QVector<double> values;
    QVector<QString> labels;
    // A ticker works in the plot's axis units, seconds, so these dates do not go through day().
    auto seconds = [](int y, int m, int d) { return double(reading::millis_from_civil(y, m, d)) / 1000; };

    ticker.generate(QCPRange(seconds(2023, 11, 15), seconds(2025, 2, 1)), QLocale::c(), 'g', 6, values,
                    nullptr, &labels);
    // From 15 November 2023 to 1 February 2025 the firsts of January and July are exactly these
    // three; July 2023 and July 2025 fall outside.
    QCOMPARE(labels, (QVector<QString>{"01-01-2024", "01-07-2024", "01-01-2025"}));
    QCOMPARE(values.first(), seconds(2024, 1, 1));

    // A view starting exactly on the first of July keeps that tick.
    ticker.generate(QCPRange(seconds(2024, 7, 1), seconds(2025, 7, 1)), QLocale::c(), 'g', 6, values, nullptr,
                    &labels);
    // Both ends of the view are themselves tick dates, and both are kept.
    QCOMPARE(labels, (QVector<QString>{"01-07-2024", "01-01-2025", "01-07-2025"}));

    // Too short for two such ticks: automatic dates in the same format.
    ticker.generate(QCPRange(seconds(2024, 3, 1), seconds(2024, 4, 1)), QLocale::c(), 'g', 6, values, nullptr,
                    &labels);
    // March 2024 holds neither a January nor a July tick. The dates chosen instead are not fixed
    // here, only that there are at least two and that they keep the format.
    QVERIFY(values.size() >= 2);
    for (const QString& l : labels)
        QVERIFY2(QRegularExpression("^\\d\\d-\\d\\d-2024$").match(l).hasMatch(), qPrintable(l));
}

void ChartWidgetTest::legends_and_added_series() {
    ChartWidget w;
    w.resize(900, 700);
    w.set_chart(small_chart());
    QCustomPlot* plot = w.plot();
    // Only the curve is listed on the left: the segment series were given no name or legend, and
    // the delta belongs to legend 1.
    QCOMPARE(plot->legend->itemCount(), 1);
    QCOMPARE(plot->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignLeft);
    QCOMPARE(plot->axisRect()->insetLayout()->elementCount(), 2);
    // The second legend is a separate QCPLegend in the inset layout; plot->legend is only the
    // first. The cast gives null if something else stands at that place.
    auto* right = qobject_cast<QCPLegend*>(plot->axisRect()->insetLayout()->elementAt(1));
    QVERIFY(right);
    QCOMPARE(right->itemCount(), 1);
    QCOMPARE(plot->axisRect()->insetLayout()->insetAlignment(1), Qt::AlignTop | Qt::AlignRight);
    QVERIFY(plot->yAxis2->visible());
    QVERIFY(plot->yAxis2->tickLabels());

    // An added line joins the left legend and leaves the user's view alone.
    plot->xAxis->setRange(0.5, 1.5);
    charts::ReferenceLine cut;
    cut.name = "Punto xKM";
    cut.legend = 0;
    cut.value = day(2024, 3, 1);
    cut.line = charts::LineStyle{charts::colors::kPurple, 2, charts::LineDash::Dash};
    w.add_series(cut);
    // Unlike set_chart, add_series keeps the same plot, so pointers taken before the call still
    // hold and the range set by the user survives.
    QCOMPARE(w.plot(), plot);
    QCOMPARE(plot->legend->itemCount(), 2);
    auto* entry = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(1));
    QVERIFY(entry);
    QCOMPARE(entry->plottable()->name(), QStringLiteral("Punto xKM"));
    QCOMPARE(plot->plottable(plot->plottableCount() - 1)->name(), QStringLiteral("Punto xKM"));
    QCOMPARE(plot->xAxis->range(), QCPRange(0.5, 1.5));
    // The added line also enters the stored model, which grows from four series to five.
    QCOMPARE(w.chart().series.size(), std::size_t(5));
}

void ChartWidgetTest::home_pan_zoom_and_png() {
    ChartWidget w;
    w.resize(900, 700);
    w.show();
    w.set_chart(small_chart());
    QCustomPlot* plot = w.plot();
    // The ranges are copied by value, so they still hold the first view after the axes have been
    // moved.
    const QCPRange x = plot->xAxis->range(), y = plot->yAxis->range();
    QCOMPARE(x, QCPRange(-1, 3));

    w.set_mode(ChartWidget::Mode::Zoom);
    QCOMPARE(plot->selectionRectMode(), QCP::srmZoom);
    // In Zoom a drag draws the selection rectangle, so dragging the range must be off; in Pan it
    // is the other way round.
    QVERIFY(!plot->interactions().testFlag(QCP::iRangeDrag));
    w.set_mode(ChartWidget::Mode::Pan);
    QCOMPARE(plot->selectionRectMode(), QCP::srmNone);
    QVERIFY(plot->interactions().testFlag(QCP::iRangeDrag));
    // Dragging moves both value axes together.
    QVERIFY(plot->axisRect()->rangeDragAxes(Qt::Vertical).contains(plot->yAxis2));

    plot->xAxis->setRange(1, 2);
    plot->yAxis->setRange(y.lower + 100, y.upper - 100);
    w.home();
    QCOMPARE(plot->xAxis->range(), x);
    QCOMPARE(plot->yAxis->range(), y);
    // The mode survives a new drawing.
    w.set_chart(small_chart());
    // The second set_chart made a new plot with default interactions, so the widget has to apply
    // the Pan mode to it again.
    QVERIFY(w.plot()->interactions().testFlag(QCP::iRangeDrag));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grafico.png"));
    // An empty answer plays the user cancelling the dialog: no file may appear and no error may be
    // shown.
    m_fixture->prompts.answer_save_file(std::nullopt);
    w.save_picture();
    QVERIFY(!QFile::exists(path));
    m_fixture->prompts.answer_save_file(path);
    w.save_picture();
    const auto saves = m_fixture->prompts.shown_of(orva::gui::shell::PromptKind::SaveFile);
    // The cancelled prompt counts as well, so two calls give two prompts.
    QCOMPARE(saves.size(), std::size_t(2));
    QCOMPARE(saves.back().default_suffix, QStringLiteral("png"));
    QImage saved(path);
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), w.plot()->size());
    QVERIFY(m_fixture->prompts.shown_of(orva::gui::shell::PromptKind::Error).empty());

    // A folder that does not exist: the error box, nothing written.
    m_fixture->prompts.answer_save_file(dir.filePath(QStringLiteral("manca/grafico.png")));
    w.save_picture();
    const auto errors = m_fixture->prompts.shown_of(orva::gui::shell::PromptKind::Error);
    // This is the first error of the test, as neither the cancelled save nor the successful one
    // raised any.
    QCOMPARE(errors.size(), std::size_t(1));
    QVERIFY(errors[0].text.startsWith(QStringLiteral("Impossibile salvare l'immagine:\n")));

    // A file the session has read is never replaced by a picture.
    common::protect_input_files(true);
    const QString input = dir.filePath(QStringLiteral("dati.csv"));
    {
        // The inner block closes the file, which flushes its bytes to disk before the table is
        // read back.
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("code\nP1\n");
    }
    (void)read_workbook_table(input.toStdString(), reading::ReadOptions{});
    m_fixture->prompts.answer_save_file(input);
    w.save_picture();
    // The protection is set by a free function and outlives the widget, so it is switched off
    // before the checks: a failing one leaves the test at once and would keep it on for the tests
    // that follow.
    common::protect_input_files(false);
    const auto refused = m_fixture->prompts.shown_of(orva::gui::shell::PromptKind::Error);
    // One error comes from the folder that does not exist, the second from this refusal.
    QCOMPARE(refused.size(), std::size_t(2));
    QCOMPARE(refused[1].text,
             QStringLiteral("Impossibile salvare l'immagine:\nè uno dei file di partenza e non viene "
                            "sovrascritto: scegliere un altro nome"));
    QFile f(input);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The message alone would not prove that the file was spared, so its bytes are compared with
    // those written above.
    QCOMPARE(f.readAll(), QByteArray("code\nP1\n"));
}

// Creates the QApplication the widgets need and runs the private slots in turn. The generated moc
// file is included after it because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_MAIN(ChartWidgetTest)
#include "chart_widget_test.moc"
