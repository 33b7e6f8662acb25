// orva-bench-adherence-deliveries: what `orva-batch adherence-deliveries` costs on a universal
// working file, against the dashboard's own load of the same file, measured side by side in one
// process:
//
//   read         read_workbook_table alone, the share every load pays
//   inspect      the dashboard's whole load (read, normalise, validate, previews, statistics)
//   deliveries   the command's work without output: read, normalise, every delivery checked,
//                the units, their fills, intervals and indicators, the summaries
//   compute      the computation alone, on the table already read and normalised
//   workbook     deliveries, then the four-sheet workbook written (the command with --xlsx)
//   write        write_delivery_workbook alone, of a result computed once
//   bare_write   a plain libxlsxwriter loop writing the same four sheets' cells (same kinds, the
//                date format, no other style): the floor of any workbook of these cells
//
// and reports deliveries/inspect against the goal of 1.5, workbook/(inspect + bare_write), since
// writing a workbook of about as many rows as the input costs several times its read in
// libxlsxwriter alone, write/bare_write, and the milliseconds per thousand rows of each, which
// stay flat from 200k to 1M rows when the work is linear.
//
// Environment: ORVA_BENCH_ROWS (records, default 200000), ORVA_BENCH_FILE (time this workbook
// instead of generating one), ORVA_BENCH_REPS (repetitions, default 5). Repetitions are interleaved
// in random order. Google Benchmark flags pass through.

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/analyses/adherence_deliveries.h"
#include "core/common/console.h"
#include "core/export/xlsx_writer.h"
#include "core/reading/normalize.h"
#include "core/reading/workbook_reader.h"
#include "core/shell/dashboard_state.h"
#include "core/shell/universal_load.h"
#include "generator_support.h"
#include "harness.h"
#include "universal_generator.h"

namespace fs = std::filesystem;
using namespace orva::bench;

namespace {

struct Fixture {
    fs::path dir;
    std::string workbook;
    std::size_t rows = 0, units = 0, fills = 0, rejected = 0;
    orva::reading::Table table;                            // read and normalised once, for "compute"
    std::optional<orva::analyses::DeliveryResult> result;  // computed once, for "write" and "bare_write"
};
Fixture g_fixture;

void bm_read(benchmark::State& state) {
    timed(state, [] {
        orva::reading::Table t = orva::reading::read_workbook_table(g_fixture.workbook);
        benchmark::DoNotOptimize(t);
    });
}

void bm_inspect(benchmark::State& state) {
    orva::common::ScopedConsoleSink quiet([](std::string_view) {});
    const orva::shell::LoadSettings settings;
    const orva::shell::DashboardLabels before = orva::shell::reset_labels(
        orva::shell::initial_labels(settings.gciclo, settings.short_threshold), settings.short_threshold);
    timed(state, [&] {
        orva::shell::UniversalLoadResult r =
            orva::shell::run_universal_load(g_fixture.workbook, settings, before);
        if (r.error) throw std::runtime_error("inspect: " + *r.error);
        benchmark::DoNotOptimize(r);
    });
}

orva::analyses::DeliveryResult load_deliveries() {
    orva::analyses::DeliveryLoad load =
        orva::analyses::load_adherence_from_deliveries(g_fixture.workbook, {});
    if (!load.result)
        throw std::runtime_error("deliveries: " + orva::analyses::delivery_missing_message(load).text);
    return std::move(*load.result);
}

void bm_deliveries(benchmark::State& state) {
    timed(state, [] {
        orva::analyses::DeliveryResult r = load_deliveries();
        g_fixture.units = r.units.size();
        g_fixture.fills = r.fills.size();
        g_fixture.rejected = r.rejected.size();
        benchmark::DoNotOptimize(r);
    });
}

void bm_compute(benchmark::State& state) {
    timed(state, [] {
        const orva::analyses::DeliveryColumns columns =
            orva::analyses::find_delivery_columns(g_fixture.table);
        orva::analyses::DeliveryResult r =
            orva::analyses::compute_adherence_from_deliveries(g_fixture.table, columns, {});
        benchmark::DoNotOptimize(r);
    });
}

void bm_workbook(benchmark::State& state) {
    const std::string out = (g_fixture.dir / "aderenza.xlsx").string();
    timed(state, [&] {
        const orva::analyses::DeliveryResult r = load_deliveries();
        orva::analyses::write_delivery_workbook(out, r);
    });
}

void bm_write(benchmark::State& state) {
    const std::string out = (g_fixture.dir / "aderenza_sola.xlsx").string();
    timed(state, [&] { orva::analyses::write_delivery_workbook(out, *g_fixture.result); });
}

void bare_write(const std::string& out) {
    lxw_workbook* book = workbook_new(out.c_str());
    if (!book) throw std::runtime_error("bare write: cannot create " + out);
    lxw_format* date_format = workbook_add_format(book);
    format_set_num_format(date_format, "DD-MM-YYYY");
    lxw_error err = LXW_NO_ERROR;
    for (const auto& [name, t] : orva::analyses::delivery_export_tables(*g_fixture.result).sheets) {
        if (err) break;
        err = orva::bench::write_cells_plainly(workbook_add_worksheet(book, name.c_str()), t, true,
                                               date_format, nullptr);
    }
    const lxw_error closed = workbook_close(book);
    if (err) throw std::runtime_error(std::string("bare write: ") + lxw_strerror(err));
    if (closed) throw std::runtime_error(std::string("bare write: ") + lxw_strerror(closed));
}

void bm_bare_write(benchmark::State& state) {
    const std::string out = (g_fixture.dir / "bare.xlsx").string();
    timed(state, [&] { bare_write(out); });
}

}  // namespace

int main(int argc, char** argv) {
    if (!initialize_benchmarks(argc, argv)) return 2;

    try {
        g_fixture.dir = make_temp_dir("orva-bench");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-bench-adherence-deliveries: %s\n", e.what());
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
    g_fixture.table = orva::reading::read_workbook_table(g_fixture.workbook);
    orva::reading::normalize_columns(g_fixture.table);
    const std::size_t rows = g_fixture.table.row_count();
    g_fixture.result = orva::analyses::compute_adherence_from_deliveries(
        g_fixture.table, orva::analyses::find_delivery_columns(g_fixture.table), {});

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benchmarks[] = {{"read", bm_read},
                                                     {"inspect", bm_inspect},
                                                     {"deliveries", bm_deliveries},
                                                     {"compute", bm_compute},
                                                     {"workbook", bm_workbook},
                                                     {"write", bm_write},
                                                     {"bare_write", bm_bare_write}};
    for (const auto& [name, fn] : benchmarks) time_in_ms(benchmark::RegisterBenchmark(name, fn), reps);

    MedianReporter reporter(console_output());
    run_benchmarks(reporter);

    std::printf("\nWorkbook: %s (%.1f MiB, %zu rows); units %zu, fills %zu, rejected %zu\n",
                g_fixture.workbook.c_str(),
                static_cast<double>(fs::file_size(g_fixture.workbook)) / (1 << 20), rows, g_fixture.units,
                g_fixture.fills, g_fixture.rejected);
    std::printf("Ratios (median real time of %d repetitions):\n", reps);
    reporter.print_ratio("deliveries / inspect", "deliveries", "inspect", 1.5);
    const double inspect = reporter.median("inspect").value_or(0),
                 bare = reporter.median("bare_write").value_or(0);
    const double workbook = reporter.median("workbook").value_or(0);
    if (inspect + bare > 0)
        std::printf("  %-28s %.2fx   (%.2f ms / %.2f ms)\n", "workbook / (inspect + bare)",
                    workbook / (inspect + bare), workbook, inspect + bare);
    reporter.print_ratio("write / bare_write", "write", "bare_write", 1.3);
    std::printf("Per thousand rows (flat from 200k to 1M rows when linear):\n");
    for (const char* name : {"read", "inspect", "deliveries", "compute", "workbook", "write", "bare_write"})
        std::printf("  %-10s %.3f ms\n", name,
                    reporter.median(name).value_or(0) * 1000.0 / static_cast<double>(rows));
    const int rc = print_failures(reporter);
    g_fixture.table = orva::reading::Table();
    g_fixture.result.reset();
    std::error_code ec;
    fs::remove_all(g_fixture.dir, ec);
    return rc;
}
