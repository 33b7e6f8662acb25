// orva-bench-analyses: what the adherence and cohort tools cost when they open a universal working
// file, against the dashboard's own load of the same file, measured side by side in one process:
//
//   read        read_workbook_table alone, the share every load pays
//   inspect     the dashboard's whole load (read, normalise, validate, previews, statistics)
//   adherence   the adherence tool's load: read, normalise, role look-up, result table and
//               population values, and the window's chart model
//   cohort      the cohort tool's analysis: read, normalise, the whole description, and the
//               models of the results window (key statistics, pies, yearly text and chart)
//
// and reports adherence/inspect and cohort/inspect against the goal of 1.5.
//
// Environment: ORVA_BENCH_ROWS (records, default 200000), ORVA_BENCH_FILE (time this workbook
// instead of generating one), ORVA_BENCH_REPS (repetitions, default 5). Repetitions are interleaved
// in random order. Google Benchmark flags pass through.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/analyses/adherence.h"
#include "core/analyses/adherence_chart.h"
#include "core/analyses/cohort.h"
#include "core/analyses/cohort_chart.h"
#include "core/common/console.h"
#include "core/reading/workbook_reader.h"
#include "core/shell/dashboard_state.h"
#include "core/shell/universal_load.h"
#include "harness.h"
#include "universal_generator.h"

namespace fs = std::filesystem;
using namespace orva::bench;

namespace {

struct Fixture {
    fs::path dir;
    std::string workbook;
    std::size_t rows = 0, adherence_patients = 0, cohort_patients = 0;
};
Fixture g_fixture;

void bm_inspect(benchmark::State& state) {
    orva::common::ScopedConsoleSink quiet([](std::string_view) {});
    const orva::shell::LoadSettings settings;
    const orva::shell::DashboardLabels before = orva::shell::reset_labels(
        orva::shell::initial_labels(settings.gciclo, settings.short_threshold), settings.short_threshold);
    for (auto _ : state) {
        orva::shell::UniversalLoadResult r =
            orva::shell::run_universal_load(g_fixture.workbook, settings, before);
        if (r.error) {
            state.SkipWithError(("inspect: " + *r.error).c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}

void bm_read(benchmark::State& state) {
    for (auto _ : state) {
        orva::reading::Table t = orva::reading::read_workbook_table(g_fixture.workbook);
        benchmark::DoNotOptimize(t);
    }
}

void bm_adherence(benchmark::State& state) {
    for (auto _ : state) {
        orva::analyses::AdherenceLoad load = orva::analyses::load_adherence(g_fixture.workbook);
        if (!load.result) {
            state.SkipWithError(
                ("adherence: " + orva::analyses::adherence_missing_message(load).text).c_str());
            return;
        }
        orva::charts::Chart chart = orva::analyses::build_adherence_chart(*load.result);
        benchmark::DoNotOptimize(chart);
        g_fixture.adherence_patients = load.result->patients.size();
    }
}

void bm_cohort(benchmark::State& state) {
    for (auto _ : state) {
        try {
            orva::analyses::CohortResults r = orva::analyses::load_cohort(g_fixture.workbook, 28);
            auto stats = orva::analyses::cohort_key_stats(r);
            auto sex = orva::analyses::cohort_sex_pie(r);
            auto pdd = orva::analyses::cohort_pdd_pie(r);
            auto text = orva::analyses::cohort_yearly_text(r);
            orva::charts::Chart yearly = orva::analyses::build_cohort_yearly_chart(r);
            benchmark::DoNotOptimize(stats);
            benchmark::DoNotOptimize(sex);
            benchmark::DoNotOptimize(pdd);
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(yearly);
            g_fixture.cohort_patients = r.nr_tratt.value_or(0);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!initialize_benchmarks(argc, argv)) return 2;

    try {
        g_fixture.dir = make_temp_dir("orva-bench");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-bench-analyses: %s\n", e.what());
        return 1;
    }
    if (const char* given = std::getenv("ORVA_BENCH_FILE"); given && *given) {
        g_fixture.workbook = given;
    } else {
        g_fixture.rows = env_size("ORVA_BENCH_ROWS", orva::bench::kDefaultRows);
        g_fixture.workbook = (g_fixture.dir / "universal.xlsx").string();
        std::fprintf(stderr, "Generating %zu records into %s ...\n", g_fixture.rows,
                     g_fixture.workbook.c_str());
        orva::bench::generate_universal_workbook(g_fixture.workbook, g_fixture.rows);
    }

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benchmarks[] = {
        {"read", bm_read}, {"inspect", bm_inspect}, {"adherence", bm_adherence}, {"cohort", bm_cohort}};
    for (const auto& [name, fn] : benchmarks) time_in_ms(benchmark::RegisterBenchmark(name, fn), reps);

    MedianReporter reporter(console_output());
    run_benchmarks(reporter);

    std::printf("\nWorkbook: %s (%.1f MiB); adherence patients %zu, cohort patients %zu\n",
                g_fixture.workbook.c_str(),
                static_cast<double>(fs::file_size(g_fixture.workbook)) / (1 << 20),
                g_fixture.adherence_patients, g_fixture.cohort_patients);
    std::printf("Ratios (median real time of %d repetitions):\n", reps);
    reporter.print_ratio("adherence / inspect", "adherence", "inspect", 1.5);
    reporter.print_ratio("cohort / inspect", "cohort", "inspect", 1.5);
    std::printf("  (the read alone: %.1f ms)\n", reporter.median("read").value_or(0));
    const int rc = print_failures(reporter);
    std::error_code ec;
    fs::remove_all(g_fixture.dir, ec);
    return rc;
}
