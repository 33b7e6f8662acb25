// orva-bench-redraw: how fast the adherence chart redraws on screen once a universal working file
// is loaded (one bar, one point and one label per patient), against a bare QCustomPlot drawing the
// same bars, points and labels with its stock plottables, side by side in one process:
//
//   adherence_full / bare_full        a redraw of the whole chart
//   adherence_zoomed / bare_zoomed    a redraw zoomed on 200 patients (what panning and the wheel
//                                     redraw), the figure that must stay well under 30 ms
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise. Environment as
// orva-bench-analyses: ORVA_BENCH_ROWS, ORVA_BENCH_FILE, ORVA_BENCH_REPS.

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/charts/chart_widget.h"
#include "core/analyses/adherence.h"
#include "core/analyses/adherence_chart.h"
#include "harness.h"
#include "universal_generator.h"

namespace fs = std::filesystem;
using namespace orva::bench;

namespace {

// All three plots get this one size, so the ratios compare redraws of the same number of pixels.
constexpr int kWidth = 1400, kHeight = 900;
// Width of the zoomed range in axis keys. Each patient takes one whole-number key, so 200 keys
// span 200 patients.
constexpr double kZoomedPatients = 200;

// The widgets are built once in main and reused by every benchmark. The empty plot is given no
// data, so its time is what QCustomPlot costs by itself.
struct Screens {
    std::unique_ptr<orva::gui::charts::ChartWidget> ours;
    std::unique_ptr<QCustomPlot> bare;
    std::unique_ptr<QCustomPlot> empty;
    // Must be set before a benchmark runs, since zoom derives both ranges from it.
    std::size_t patients = 0;
};
// Global because a benchmark function receives only its State. It holds widgets, so it is filled
// only once the QApplication exists.
Screens g_screens;

// The same data with QCustomPlot's own bars, graph and text ticker, nothing else.
std::unique_ptr<QCustomPlot> bare_plot(const orva::analyses::AdherenceResult& r) {
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(kWidth, kHeight);
    QVector<double> keys, pdc, pers;
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    // The codes are read by position in chart_order, not by patient index. If chart_order starts
    // with 7, patient 7 is drawn at key 0 with the label codes[0].
    const std::vector<std::string> codes = r.chart_codes();
    for (std::size_t i = 0; i < r.chart_order.size(); ++i) {
        keys << double(i);
        pdc << r.patients[r.chart_order[i]].pdc;
        pers << r.patients[r.chart_order[i]].pers;
        ticker->addTick(double(i), QString::fromStdString(codes[i]));
    }
    // The plot owns the bars once they are attached to its axes, so nothing here deletes them.
    auto* bars = new QCPBars(plot->xAxis, plot->yAxis);
    // The last argument promises keys in ascending order, which spares a sort; it holds because
    // the keys are the loop's rising i.
    bars->setData(keys, pdc, true);
    bars->setWidth(0.6);
    bars->setBrush(QColor(52, 152, 219, 153));
    bars->setPen(Qt::NoPen);
    auto* line = plot->addGraph(plot->xAxis, plot->yAxis2);
    line->setData(keys, pers, true);
    line->setPen(QPen(QColor(231, 76, 60), 2));
    line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 6));
    plot->xAxis->setTicker(ticker);
    plot->xAxis->setTickLabelRotation(-90);
    plot->yAxis2->setVisible(true);
    plot->yAxis->setRange(0, 1.2);
    // Fits the right axis to the points, so it has to come after their setData.
    plot->yAxis2->rescale();
    // The same range as the full view in zoom: 1000 patients have keys 0 to 999 and get -0.7 to
    // 999.7, which leaves room for the half bar of 0.3 at both ends.
    plot->xAxis->setRange(-0.7, double(keys.size()) - 0.3);
    plot->show();
    plot->replot();
    return plot;
}

// With 10,000 patients the zoomed range is 5000 to 5200, starting at the middle of the chart, and
// the full one is -0.7 to 9999.7.
void zoom(QCPAxis* x, bool zoomed) {
    const double n = static_cast<double>(g_screens.patients);
    if (zoomed)
        x->setRange(n / 2, n / 2 + kZoomedPatients);
    else
        x->setRange(-0.7, n - 0.3);
}

void run_redraw(benchmark::State& state, QCustomPlot* plot, bool zoomed) {
    zoom(plot->xAxis, zoomed);
    // One redraw outside the timing, so that work done only for the first drawing of this range is
    // not measured. The immediate refresh repaints the widget within the call; a queued one would
    // leave the painting to the event loop, outside the timing.
    plot->replot(QCustomPlot::rpImmediateRefresh);
    // Each iteration shifts the range by one patient, so the axis and its labels have to be worked
    // out anew. The zoom above puts the range back whenever a run starts.
    for (auto _ : state) {
        // A pan step and back, as dragging redraws.
        plot->xAxis->moveRange(1);
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
}

void bm_ours_full(benchmark::State& s) {
    run_redraw(s, g_screens.ours->plot(), false);
}
void bm_ours_zoomed(benchmark::State& s) {
    run_redraw(s, g_screens.ours->plot(), true);
}
void bm_bare_full(benchmark::State& s) {
    run_redraw(s, g_screens.bare.get(), false);
}
void bm_bare_zoomed(benchmark::State& s) {
    run_redraw(s, g_screens.bare.get(), true);
}
// Shown in the table for reference; no ratio uses it.
void bm_empty(benchmark::State& s) {
    run_redraw(s, g_screens.empty.get(), true);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which picks its platform when it is constructed.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt removes the options it knows from argc and argv, so Google Benchmark sees only the rest.
    QApplication app(argc, argv);

    if (!initialize_benchmarks(argc, argv)) return 2;

    fs::path dir;
    try {
        dir = make_temp_dir("orva-bench");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-bench-redraw: %s\n", e.what());
        return 1;
    }
    std::string workbook;
    // A variable that is set but empty counts as not set, and a workbook is generated.
    if (const char* given = std::getenv("ORVA_BENCH_FILE"); given && *given) {
        workbook = given;
    } else {
        workbook = (dir / "universal.xlsx").string();
        const std::size_t rows = env_size("ORVA_BENCH_ROWS", orva::bench::kDefaultRows);
        std::fprintf(stderr, "Generating %zu records into %s ...\n", rows, workbook.c_str());
        orva::bench::generate_universal_workbook(workbook, rows);
    }
    const orva::analyses::AdherenceLoad load = orva::analyses::load_adherence(workbook);
    std::error_code ec;
    // The loaded data is in memory by now, so the folder can go before the timing starts. A
    // workbook named by ORVA_BENCH_FILE is not in it unless the user put it there.
    fs::remove_all(dir, ec);
    if (!load.result) {
        std::fprintf(stderr, "orva-bench-redraw: %s\n",
                     orva::analyses::adherence_missing_message(load).text.c_str());
        return 1;
    }
    g_screens.patients = load.result->patients.size();
    g_screens.ours = std::make_unique<orva::gui::charts::ChartWidget>();
    g_screens.ours->resize(kWidth, kHeight);
    g_screens.ours->show();
    g_screens.ours->set_chart(orva::analyses::build_adherence_chart(*load.result, g_screens.patients / 2));
    g_screens.bare = bare_plot(*load.result);
    g_screens.empty = std::make_unique<QCustomPlot>();
    g_screens.empty->resize(kWidth, kHeight);
    g_screens.empty->show();
    // Delivers the pending show and resize events now, so that they do not fall into a timed
    // redraw.
    QApplication::processEvents();

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    using Fn = void (*)(benchmark::State&);
    // The names are also the keys by which the reporter's medians are looked up below, so a rename
    // has to be made in both places.
    const std::pair<const char*, Fn> benchmarks[] = {{"adherence_full", bm_ours_full},
                                                     {"adherence_zoomed", bm_ours_zoomed},
                                                     {"bare_full", bm_bare_full},
                                                     {"bare_zoomed", bm_bare_zoomed},
                                                     {"empty", bm_empty}};
    for (const auto& [name, fn] : benchmarks) time_in_ms(benchmark::RegisterBenchmark(name, fn), reps);

    MedianReporter reporter(console_output());
    run_benchmarks(reporter);

    std::printf("\nAdherence chart of %zu patients, %dx%d pixels (median real time of %d repetitions):\n",
                g_screens.patients, kWidth, kHeight, reps);
    reporter.print_ratio("full redraw / bare", "adherence_full", "bare_full", 1.5);
    reporter.print_ratio("zoomed redraw / bare", "adherence_zoomed", "bare_zoomed", 1.5);
    // There is no median when the benchmark did not run, for example because a filter left it out.
    // A missed goal is only printed; the exit code comes from the failures.
    if (const auto z = reporter.median("adherence_zoomed"))
        std::printf("  %-26s %6.2f ms  goal < 30 ms   %s\n", "zoomed redraw", *z, *z < 30 ? "met" : "MISSED");
    const int rc = print_failures(reporter);
    g_screens = {};  // the widgets go before the application does
    return rc;
}
