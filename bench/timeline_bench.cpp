// orva-bench-timeline: the drug timeline at the scale an analyst meets (5,000
// patients, six drugs, 150,000 deliveries), each measure against a baseline
// run side by side in one process on one generated file:
//
//   dashboard_load   the dashboard's whole load of the file (read, normalise,
//                    validate, previews, drug list, statistics)
//   timeline_load    the timeline window's load: read, normalise, the cleaned
//                    copy, the drawing (periods, intervals, lines) and its
//                    chart model
//   read             read_workbook_table alone
//   timeline_compute the timeline's own work on a table already read
//   draw_full / draw_zoom  one repaint of the window's chart (ChartWidget,
//                    12 x 8 inches at 96 dpi), in the full view and zoomed on
//                    60 patients
//   bare_full / bare_zoom  the same lines, pens and opacity painted straight
//                    onto an image of the plot's size with QPainter (the floor
//                    any chart library must pay)
//   naive_full       the same, every segment stroked with its round ends and
//                    antialiasing however dense the view
//   chart_build      set_chart: a new plot from the model, its first paint
//                    included (what "Aggiorna" costs after the computation)
//
// and reports timeline_load / dashboard_load (goal <= 1.5x), draw / bare, and
// the draw times against their goals (150 ms full, 30 ms zoomed).
//
// Environment: ORVA_BENCH_PATIENTS (5000), ORVA_BENCH_DELIVERIES (150000),
// ORVA_BENCH_REPS (5). Google Benchmark flags pass through.

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/charts/chart_style.h"
#include "app/charts/chart_widget.h"
#include "core/analyses/timeline_chart.h"
#include "core/analyses/timeline_tool.h"
#include "core/common/console.h"
#include "core/reading/normalize.h"
#include "core/shell/dashboard_state.h"
#include "core/shell/universal_load.h"
#include "harness.h"
#include "timeline_generator.h"

namespace fs = std::filesystem;
using namespace orva::bench;

namespace {

constexpr int kZoomPatients = 60;

struct Fixture {
    fs::path dir;
    std::string workbook;
    orva::reading::Table table;  // read and normalised once
    orva::analyses::TimelineDrawing drawing;
    orva::charts::Chart chart;
    orva::gui::charts::ChartWidget* widget = nullptr;
    double full_x0 = 0, full_x1 = 1, zoom_x0 = 0, zoom_x1 = 1;
};

Fixture g;

orva::analyses::TimelineSettings settings() {
    return orva::analyses::TimelineSettings{orva::analyses::kDefaultTimelineGap, 28, false};
}

// ---------------------------------------------------------------- loads

void bm_dashboard_load(benchmark::State& state) {
    orva::common::ScopedConsoleSink quiet([](std::string_view) {});
    const orva::shell::LoadSettings s;
    const orva::shell::DashboardLabels before = orva::shell::reset_labels(
        orva::shell::initial_labels(s.gciclo, s.short_threshold), s.short_threshold);
    for (auto _ : state) {
        orva::shell::UniversalLoadResult r = orva::shell::run_universal_load(g.workbook, s, before);
        if (r.error) {
            state.SkipWithError(r.error->c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}

void bm_timeline_load(benchmark::State& state) {
    for (auto _ : state) {
        orva::analyses::PreparedTimelineLoad loaded = orva::analyses::prepare_timeline_load(g.workbook, {});
        orva::analyses::TimelineDrawing d = orva::analyses::build_timeline(loaded.data, settings(), {});
        orva::charts::Chart c = orva::analyses::build_timeline_chart(d);
        benchmark::DoNotOptimize(c);
    }
}

void bm_read(benchmark::State& state) {
    for (auto _ : state) {
        orva::reading::Table t = orva::reading::read_workbook_table(g.workbook);
        benchmark::DoNotOptimize(t);
    }
}

void bm_timeline_compute(benchmark::State& state) {
    for (auto _ : state) {
        orva::analyses::TimelineData data = orva::analyses::clean_timeline_table(g.table);
        orva::analyses::TimelineDrawing d = orva::analyses::build_timeline(data, settings(), {});
        orva::charts::Chart c = orva::analyses::build_timeline_chart(d);
        benchmark::DoNotOptimize(c);
    }
}

// ---------------------------------------------------------------- drawing

void set_view(double x0, double x1) {
    QCustomPlot* plot = g.widget->plot();
    plot->xAxis->setRange(x0, x1);
}

void bm_draw(benchmark::State& state, bool zoomed) {
    set_view(zoomed ? g.zoom_x0 : g.full_x0, zoomed ? g.zoom_x1 : g.full_x1);
    QCustomPlot* plot = g.widget->plot();
    plot->replot(QCustomPlot::rpImmediateRefresh);  // labels and caches of this view
    for (auto _ : state) plot->replot(QCustomPlot::rpImmediateRefresh);
}

void bm_draw_full(benchmark::State& state) {
    bm_draw(state, false);
}
void bm_draw_zoom(benchmark::State& state) {
    bm_draw(state, true);
}

// The floor: the chart's segments and the enrolment curve painted with the
// same pens (widths in points at 96 dpi, round ends, opacity, antialiasing)
// onto an image as large as the plot, with the same mapping from data to
// pixels and the same culling to the x range in view. Like the chart widget,
// it fills dense round-ended strokes as plain rectangles without
// antialiasing (more than 64 of a series in view, each wider than four
// neighbouring patients); `naive` strokes every segment as it is, for
// comparison.
void bm_bare(benchmark::State& state, bool zoomed, bool naive) {
    QCustomPlot* plot = g.widget->plot();
    const QRect area = plot->axisRect()->rect();
    QImage image(plot->size() * plot->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    const double x0 = zoomed ? g.zoom_x0 : g.full_x0, x1 = zoomed ? g.zoom_x1 : g.full_x1;
    const QCPRange y = plot->yAxis->range();
    const double pt = g.widget->px_per_pt();
    const double px_per_unit = area.width() / (x1 - x0);
    auto px = [&](double x) { return area.left() + (x - x0) / (x1 - x0) * area.width(); };
    auto py = [&](double ms) { return area.bottom() - (ms / 1000.0 - y.lower) / y.size() * area.height(); };
    std::vector<QLineF> lines;
    std::vector<QRectF> rects;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setClipRect(area);
        for (const auto& s : g.chart.series) {
            if (const auto* seg = std::get_if<orva::charts::SegmentSeries>(&s)) {
                lines.clear();
                for (const auto& e : seg->segments)
                    if (e.x >= x0 - 1 && e.x <= x1 + 1)
                        lines.emplace_back(px(e.x), py(e.y0), px(e.x), py(e.y1));
                QPen pen = orva::gui::charts::line_pen(
                    orva::charts::LineStyle{seg->color, seg->width, seg->dash}, pt);
                if (!naive && seg->round_caps && lines.size() > 64 && px_per_unit * 4 < pen.widthF()) {
                    rects.clear();
                    const double half = pen.widthF() / 2;
                    for (const QLineF& l : lines)
                        rects.emplace_back(QPointF(l.x1() - half, std::min(l.y1(), l.y2()) - half),
                                           QPointF(l.x1() + half, std::max(l.y1(), l.y2()) + half));
                    painter.save();
                    painter.setRenderHint(QPainter::Antialiasing, false);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(pen.color());
                    painter.drawRects(rects.data(), static_cast<int>(rects.size()));
                    painter.restore();
                    continue;
                }
                if (seg->round_caps) pen.setCapStyle(Qt::RoundCap);
                painter.setPen(pen);
                if (!lines.empty()) painter.drawLines(lines.data(), static_cast<int>(lines.size()));
            } else if (const auto* line = std::get_if<orva::charts::LineSeries>(&s)) {
                QPolygonF poly;
                for (std::size_t i = 0; i < line->x.size(); ++i)
                    poly << QPointF(px(line->x[i]), py(line->y[i]));
                painter.setPen(orva::gui::charts::line_pen(*line->line, pt, line->alpha));
                painter.drawPolyline(poly);
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void bm_bare_full(benchmark::State& state) {
    bm_bare(state, false, false);
}
void bm_bare_zoom(benchmark::State& state) {
    bm_bare(state, true, false);
}
void bm_naive_full(benchmark::State& state) {
    bm_bare(state, false, true);
}

void bm_chart_build(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        orva::charts::Chart c = g.chart;
        state.ResumeTiming();
        g.widget->set_chart(std::move(c));  // builds the plot and paints it once
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------- reporting

void print_ratio(const MedianReporter& r, const char* label, const char* num, const char* den, double goal) {
    const auto a = r.median(num), b = r.median(den);
    if (!a || !b || *b <= 0) {
        std::printf("  %-28s  n/a\n", label);
        return;
    }
    const double ratio = *a / *b;
    if (goal > 0)
        std::printf("  %-28s %6.2fx   goal <= %.1fx   %s   (%.1f ms / %.1f ms)\n", label, ratio, goal,
                    ratio <= goal ? "met" : "MISSED", *a, *b);
    else
        std::printf("  %-28s %6.2fx   (%.1f ms / %.1f ms)\n", label, ratio, *a, *b);
}

void print_time(const MedianReporter& r, const char* label, const char* name, double goal_ms) {
    const auto a = r.median(name);
    if (!a) {
        std::printf("  %-28s  n/a\n", label);
        return;
    }
    std::printf("  %-28s %7.1f ms   goal < %.0f ms   %s\n", label, *a, goal_ms,
                *a < goal_ms ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    if (!initialize_benchmarks(argc, argv)) return 2;

    const std::size_t patients = env_size("ORVA_BENCH_PATIENTS", orva::bench::kTimelinePatients);
    const std::size_t deliveries = env_size("ORVA_BENCH_DELIVERIES", orva::bench::kTimelineDeliveries);
    try {
        g.dir = make_temp_dir("orva-bench-timeline");
        g.workbook = (g.dir / "timeline.xlsx").string();
        std::fprintf(stderr, "Generating %zu patients, %zu deliveries into %s ...\n", patients, deliveries,
                     g.workbook.c_str());
        orva::bench::generate_timeline_workbook(g.workbook, patients, deliveries);
        g.table = orva::reading::read_workbook_table(g.workbook);
        orva::reading::normalize_columns(g.table);
        g.drawing =
            orva::analyses::build_timeline(orva::analyses::clean_timeline_table(g.table), settings(), {});
        g.chart = orva::analyses::build_timeline_chart(g.drawing);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-bench-timeline: %s\n", e.what());
        return 1;
    }

    orva::gui::charts::ChartWidget widget;
    g.widget = &widget;
    widget.resize(1152, 768 + 32);  // the figure of 12 x 8 inches at 96 dpi, and the toolbar
    widget.show();
    widget.set_chart(g.chart);
    QCoreApplication::processEvents();
    g.full_x0 = widget.plot()->xAxis->range().lower;
    g.full_x1 = widget.plot()->xAxis->range().upper;
    const double mid = static_cast<double>(g.drawing.codes.size()) / 2;
    g.zoom_x0 = mid - kZoomPatients / 2.0;
    g.zoom_x1 = mid + kZoomPatients / 2.0;

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    const auto configure = [reps](benchmark::internal::Benchmark* b) { time_in_ms(b, reps); };
    configure(benchmark::RegisterBenchmark("dashboard_load", bm_dashboard_load));
    configure(benchmark::RegisterBenchmark("timeline_load", bm_timeline_load));
    configure(benchmark::RegisterBenchmark("read", bm_read));
    configure(benchmark::RegisterBenchmark("timeline_compute", bm_timeline_compute));
    configure(benchmark::RegisterBenchmark("draw_full", bm_draw_full));
    configure(benchmark::RegisterBenchmark("bare_full", bm_bare_full));
    configure(benchmark::RegisterBenchmark("naive_full", bm_naive_full));
    configure(benchmark::RegisterBenchmark("draw_zoom", bm_draw_zoom));
    configure(benchmark::RegisterBenchmark("bare_zoom", bm_bare_zoom));
    configure(benchmark::RegisterBenchmark("chart_build", bm_chart_build));

    std::size_t lines = 0;
    for (const auto& s : g.chart.series)
        if (const auto* seg = std::get_if<orva::charts::SegmentSeries>(&s)) lines += seg->segments.size();
    std::printf(
        "Workbook: %zu patients, %zu deliveries, %zu drugs; %zu periods, %zu lines on the chart (%.1f MiB "
        "file)\n",
        g.drawing.codes.size(), g.table.row_count(), g.drawing.drugs.size(), g.drawing.periods.size(), lines,
        static_cast<double>(fs::file_size(g.workbook)) / (1024.0 * 1024.0));
    std::fflush(stdout);

    MedianReporter reporter(console_output());
    run_benchmarks(reporter);

    std::printf("\nRatios (median real time of %d repetitions):\n", reps);
    print_ratio(reporter, "timeline_load / dashboard", "timeline_load", "dashboard_load", 1.5);
    print_ratio(reporter, "timeline_compute / read", "timeline_compute", "read", 0);
    print_ratio(reporter, "draw_full / bare_full", "draw_full", "bare_full", 0);
    print_ratio(reporter, "draw_zoom / bare_zoom", "draw_zoom", "bare_zoom", 0);
    print_ratio(reporter, "draw_full / naive_full", "draw_full", "naive_full", 0);
    std::printf("Times:\n");
    print_time(reporter, "full-view redraw", "draw_full", 150);
    print_time(reporter, "zoomed redraw", "draw_zoom", 30);
    const int rc = print_failures(reporter);
    std::error_code ec;
    fs::remove_all(g.dir, ec);
    return rc;
}
