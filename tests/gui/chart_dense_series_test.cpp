// The chart widget on series far denser than its pixels, as the adherence chart of thousands of
// patients draws them: bars narrower than a pixel still show, zoomed in they stand apart; an
// ordered line drawn only where it is in view still reaches the edges of the view; and the pies of
// a chart of pies alone, without axes or frame.

#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "app/charts/chart_pies.h"
#include "app/charts/chart_widget.h"
#include "gui_fixtures.h"

using namespace orva;
using namespace orva::gui::charts;
using orva::gui::charts::ChartWidget;

namespace {

constexpr int kBars = 6000;

charts::Chart dense_chart() {
    charts::Chart c;
    c.x.min = -0.7;
    c.x.max = kBars - 0.3;
    c.y.min = 0;
    c.y.max = 1;
    charts::BarSeries bars;
    bars.width = 0.6;
    bars.color = charts::Color::hex("#3498db");
    charts::LineSeries line;
    line.line = charts::LineStyle{charts::Color::hex("#e74c3c"), 2, charts::LineDash::Solid};
    for (int i = 0; i < kBars; ++i) {
        bars.x.push_back(i);
        bars.height.push_back(0.5);
        line.x.push_back(i);
        line.y.push_back(0.75);
    }
    c.series.push_back(bars);
    c.series.push_back(line);
    return c;
}

bool bluish(QRgb p) {
    return qBlue(p) > 180 && qRed(p) < 120;
}
bool reddish(QRgb p) {
    return qRed(p) > 180 && qGreen(p) < 120;
}

}  // namespace

class ChartDenseSeriesTest : public QObject {
    Q_OBJECT
private slots:
    void bars_narrower_than_a_pixel_still_show() {
        guitest::SuiteFixture fixture;
        ChartWidget w;
        w.resize(500, 400);
        w.show();
        w.set_chart(dense_chart());
        QCustomPlot* plot = w.plot();
        plot->replot();
        const QImage full = plot->toPixmap().toImage();
        const QRect area = plot->axisRect()->rect();
        const int bar_y = static_cast<int>(plot->yAxis->coordToPixel(0.25));
        const int line_y = static_cast<int>(plot->yAxis->coordToPixel(0.75));
        // Every pixel column of the plot area is covered by some bar, and the line spans it.
        int bare_columns = 0, gaps_in_line = 0;
        for (int x = area.left() + 2; x < area.right() - 2; ++x) {
            if (!bluish(full.pixel(x, bar_y))) ++bare_columns;
            if (!reddish(full.pixel(x, line_y))) ++gaps_in_line;
        }
        QCOMPARE(bare_columns, 0);
        QCOMPARE(gaps_in_line, 0);

        // Zoomed on ten bars: they stand apart with white between them, the line still edge to edge.
        plot->xAxis->setRange(100, 110);
        plot->replot();
        const QImage zoomed = plot->toPixmap().toImage();
        int runs = 0;
        bool in_bar = false;
        for (int x = area.left() + 1; x < area.right() - 1; ++x) {
            const bool b = bluish(zoomed.pixel(x, bar_y));
            if (b && !in_bar) ++runs;
            in_bar = b;
            QVERIFY2(reddish(zoomed.pixel(x, line_y)), qPrintable(QString::number(x)));
        }
        QVERIFY2(runs >= 10 && runs <= 12, qPrintable(QString::number(runs)));
    }

    void pies_alone_have_no_axes() {
        guitest::SuiteFixture fixture;
        ChartWidget w;
        w.resize(400, 300);
        w.set_toolbar_visible(false);
        w.show();
        charts::Chart c;
        c.x.visible = false;
        c.y.visible = false;
        charts::Pie pie;  // not the GDI function of <windows.h>
        pie.labels = {"F", "M"};
        pie.values = {3, 1};
        pie.colors = {charts::Color::hex("#ff9999"), charts::Color::hex("#66b3ff")};
        pie.texts = {"75.0%", "25.0%"};
        c.pies.push_back(pie);
        w.set_chart(c);
        QCustomPlot* plot = w.plot();
        QVERIFY(!plot->xAxis->visible() && !plot->yAxis->visible());
        QVERIFY(!plot->xAxis2->visible() && !plot->yAxis2->visible());
        plot->replot();
        const gui::charts::ChartPies* pies = nullptr;
        for (QObject* o : plot->children())
            if (auto* p = dynamic_cast<const gui::charts::ChartPies*>(o)) pies = p;
        QVERIFY(pies);
        const QRectF circle = pies->circle(0);
        QVERIFY(circle.width() > 80 && std::abs(circle.width() - circle.height()) < 1);
        // Counter-clockwise from the top: the larger slice (three quarters) fills the left and the
        // bottom, the smaller one the upper right.
        const QImage image = plot->toPixmap().toImage();
        const QPointF c0 = circle.center();
        const double r = circle.width() / 2;
        const QRgb left = image.pixel((c0 + QPointF(-r / 2, 0)).toPoint());
        const QRgb upper_right = image.pixel((c0 + QPointF(r / 3, -r / 3)).toPoint());
        QCOMPARE(QColor(left), QColor("#ff9999"));
        QCOMPARE(QColor(upper_right), QColor("#66b3ff"));
        QVERIFY(!w.findChild<QToolBar*>(QStringLiteral("chart_toolbar"))->isVisible());
    }
};

QTEST_MAIN(ChartDenseSeriesTest)
#include "chart_dense_series_test.moc"
