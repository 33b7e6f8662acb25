// orva-bench-registries-view: what the registry browsers' table costs on screen, offscreen, with
// the list at the size the browsers are held to (100,000 rows of 25 columns) against the same table holding
// 100 rows, side by side: a refresh after a filter pass or a sort (the model reloaded and the visible rows
// painted) and a scroll to another part of the list (painted). The view asks the model only for the cells it
// paints, so both ratios stay near 1 however long the list is.
//
// Run with QT_QPA_PLATFORM=offscreen (set here when unset). Environment: ORVA_BENCH_ROWS (rows of
// the long list, default 100000), ORVA_BENCH_REPS (default 5).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "app/registries/registry_table_model.h"
#include "app/registries/registry_table_view.h"
#include "core/registries/filter_table.h"
#include "core/registries/zazi1_session.h"
#include "harness.h"

using namespace orva::bench;

namespace {

using orva::gui::registries::RegistryTableModel;
using orva::gui::registries::RegistryTableView;
using orva::registries::FilterableTable;
using orva::registries::TextGrid;

TextGrid make_grid(std::size_t rows) {
    TextGrid g;
    for (int c = 0; c < 24; ++c) g.add_column(c == 1 ? "Farmaco" : "Colonna " + std::to_string(c));
    g.add_column("Origine");
    g.resize_rows(rows);
    std::mt19937 random(3);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < g.column_count(); ++c)
            g.set_text(
                r, c,
                "valore " + std::to_string(std::uniform_int_distribution<int>(0, 5000)(random)) +
                    (c == 4 ? " con un testo lungo di indicazione terapeutica che non entra nella cella"
                            : ""));
    return g;
}

// One table window: core's table, the model and the view, sized as in the tools.
struct Screen {
    explicit Screen(std::size_t rows) : view(orva::registries::zazi1_table_rules()) {
        view.set_combined(make_grid(rows));
        model = std::make_unique<RegistryTableModel>(view, nullptr);
        table = std::make_unique<RegistryTableView>(nullptr);
        table->setModel(model.get());
        table->resize(1370, 560);
        for (int c = 0; c < 25; ++c) table->horizontalHeader()->resizeSection(c, 120);
        table->show();
        QApplication::processEvents();
    }
    FilterableTable view;
    std::unique_ptr<RegistryTableModel> model;
    std::unique_ptr<RegistryTableView> table;
};

std::unique_ptr<Screen> g_long, g_short;

void run_refresh(benchmark::State& state, Screen& s) {
    for (auto _ : state) {
        s.model->refresh();
        s.table->viewport()->repaint();
    }
}
void bm_refresh_long(benchmark::State& s) {
    run_refresh(s, *g_long);
}
void bm_refresh_short(benchmark::State& s) {
    run_refresh(s, *g_short);
}

void run_scroll(benchmark::State& state, Screen& s) {
    QScrollBar* bar = s.table->verticalScrollBar();
    std::mt19937 random(9);
    for (auto _ : state) {
        bar->setValue(std::uniform_int_distribution<int>(0, bar->maximum())(random));
        s.table->viewport()->repaint();
    }
}
void bm_scroll_long(benchmark::State& s) {
    run_scroll(s, *g_long);
}
void bm_scroll_short(benchmark::State& s) {
    run_scroll(s, *g_short);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!initialize_benchmarks(argc, argv)) return 2;

    const std::size_t rows = env_size("ORVA_BENCH_ROWS", 100'000);
    g_long = std::make_unique<Screen>(rows);
    g_short = std::make_unique<Screen>(100);
    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
        {"refresh_long", bm_refresh_long},
        {"refresh_short", bm_refresh_short},
        {"scroll_long", bm_scroll_long},
        {"scroll_short", bm_scroll_short},
    };
    for (const auto& [name, fn] : benches) time_in_ms(benchmark::RegisterBenchmark(name, fn), reps);
    MedianReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    run_benchmarks(reporter);

    std::printf("\nThe table of %zu rows against the table of 100 rows (median of %d repetitions):\n", rows,
                reps);
    for (const char* what : {"refresh", "scroll"}) {
        const auto a = reporter.median(std::string(what) + "_long"),
                   b = reporter.median(std::string(what) + "_short");
        if (a && b && *b > 0) std::printf("  %-8s %6.2fx   (%.2f ms / %.2f ms)\n", what, *a / *b, *a, *b);
    }
    g_long.reset();
    g_short.reset();
    return 0;
}
