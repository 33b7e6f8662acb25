// orva-bench-prep: the two data-preparation tools on a raw extract of 200,000
// rows making 20,000 records, each against reading the same file and writing
// its result, measured side by side in one process:
//
//   read           read_workbook_table of the extract
//   grouped_write  write_grouped_workbook of the grouped result (20,000 rows)
//   group          the record grouper end to end: load, group, write
//   grouping       the grouping alone, on a table already loaded
//   pseudo_write   write_pseudo_workbook of the transformed data and dictionary
//   pseudonymise   the pseudo-anonymiser end to end: load, transform, write
//   transform      the transformation alone, on a table already loaded
//
// and reports group / (read + grouped_write) and pseudonymise / (read +
// pseudo_write), each against the goal of at most 2x.
//
// Environment: ORVA_BENCH_ROWS (raw rows, default 200000), ORVA_BENCH_RECORDS
// (records, default 20000), ORVA_BENCH_FILE (time this extract instead),
// ORVA_BENCH_REPS (repetitions, default 5), ORVA_BENCH_KEEP (keep the
// temporary folder). Repetitions are interleaved in random order. Google
// Benchmark flags pass through.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>

#include "core/preparation/pseudonymiser.h"
#include "core/preparation/record_grouper.h"
#include "core/reading/workbook_reader.h"
#include "harness.h"
#include "raw_extract_generator.h"

namespace fs = std::filesystem;
using namespace orva::bench;

namespace {

struct Fixture {
    fs::path dir;
    std::string extract;
    std::size_t rows = 0;
    orva::preparation::GrouperTable loaded;   // the grouper's load, once
    orva::preparation::GrouperInputs inputs;  // code, dos; ddn, sex, drug_id; mg; a PDD per drug
    orva::reading::Table grouped;             // its result
    orva::reading::Table transformed;         // the extract with its codes replaced
    orva::reading::Table dictionary;
};

Fixture g;

orva::preparation::GrouperInputs grouping_inputs(const orva::preparation::GrouperTable& loaded) {
    orva::preparation::GrouperInputs in;
    const orva::reading::Table& t = loaded.table;
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        const std::string& n = t.column(c).name();
        in.group_by.push_back(n == "code" || n == "dos");
        in.max.push_back(n == "ddn" || n == "sex" || n == "drug_id");
        if (n == "mg") in.sum = c;
    }
    if (loaded.pdd_drugs)
        for (std::size_t i = 0; i < loaded.pdd_drugs->size(); ++i)
            in.pdd_entries.push_back(std::to_string(i + 1) + ",5");
    return in;
}

orva::reading::Table run_grouping(const orva::preparation::GrouperTable& loaded,
                                  const orva::preparation::GrouperInputs& in) {
    orva::preparation::GrouperResult r = orva::preparation::run_record_grouper(&loaded, in);
    if (r.stopped) throw std::runtime_error("grouping stopped: " + r.boxes.back().text);
    return std::move(r.table);
}

orva::reading::Table run_transform(orva::reading::Table& t) {
    auto r = orva::preparation::pseudonymise_codes(&t, orva::preparation::kPseudoDefaultStart);
    if (auto* f = std::get_if<orva::preparation::PseudoFailure>(&r))
        throw std::runtime_error("transform: " + f->text);
    return std::get<orva::reading::Table>(std::move(r));
}

void bm_read(benchmark::State& state) {
    timed(state, [] {
        orva::reading::Table t = orva::reading::read_workbook_table(g.extract);
        if (t.row_count() != g.rows) throw std::runtime_error("read: unexpected row count");
        benchmark::DoNotOptimize(t);
    });
}

void bm_grouped_write(benchmark::State& state) {
    const std::string out = (g.dir / "grouped_baseline.xlsx").string();
    timed(state, [&] { orva::preparation::write_grouped_workbook(out, g.grouped); });
}

void bm_group(benchmark::State& state) {
    const std::string out = (g.dir / "grouped.xlsx").string();
    timed(state, [&] {
        const orva::preparation::GrouperTable loaded = orva::preparation::load_grouper_table(g.extract);
        const orva::reading::Table result = run_grouping(loaded, grouping_inputs(loaded));
        orva::preparation::write_grouped_workbook(out, result);
    });
}

void bm_grouping(benchmark::State& state) {
    timed(state, [] { benchmark::DoNotOptimize(run_grouping(g.loaded, g.inputs)); });
}

void bm_pseudo_write(benchmark::State& state) {
    const std::string out = (g.dir / "pseudo_baseline.xlsx").string();
    timed(state, [&] { orva::preparation::write_pseudo_workbook(out, g.transformed, &g.dictionary); });
}

void bm_pseudonymise(benchmark::State& state) {
    const std::string out = (g.dir / "pseudo.xlsx").string();
    timed(state, [&] {
        orva::reading::Table t = orva::preparation::load_pseudo_table(g.extract);
        const orva::reading::Table dictionary = run_transform(t);
        orva::preparation::write_pseudo_workbook(out, t, &dictionary);
    });
}

void bm_transform(benchmark::State& state) {
    // Transforming again costs what the first transformation costs: every row, every code.
    orva::reading::Table t = g.transformed;
    timed(state, [&] { benchmark::DoNotOptimize(run_transform(t)); });
}

void print_ratio(const MedianReporter& rep, const char* label, const char* tool, const char* read,
                 const char* write) {
    const auto a = rep.median(tool), b = rep.median(read), c = rep.median(write);
    if (!a || !b || !c || *b + *c <= 0) {
        std::printf("  %-36s n/a (%s, %s or %s did not run)\n", label, tool, read, write);
        return;
    }
    const double ratio = *a / (*b + *c);
    std::printf("  %-36s %5.2fx   goal <= 2.0x   %s   (%.1f ms / (%.1f + %.1f) ms)\n", label, ratio,
                ratio <= 2.0 ? "met" : "MISSED", *a, *b, *c);
}

void prepare() {
    g.dir = make_temp_dir("orva-bench-prep");
    if (const char* given = std::getenv("ORVA_BENCH_FILE"); given && *given) {
        g.extract = given;
    } else {
        const std::size_t rows = env_size("ORVA_BENCH_ROWS", orva::bench::kDefaultRawRows);
        const std::size_t records = env_size("ORVA_BENCH_RECORDS", orva::bench::kDefaultRawRecords);
        g.extract = (g.dir / "estrazione.xlsx").string();
        std::fprintf(stderr, "Generating %zu rows of %zu records into %s ...\n", rows, records,
                     g.extract.c_str());
        orva::bench::generate_raw_extract(g.extract, rows, records);
    }
    g.loaded = orva::preparation::load_grouper_table(g.extract);
    g.rows = g.loaded.table.row_count();
    g.inputs = grouping_inputs(g.loaded);
    g.grouped = run_grouping(g.loaded, g.inputs);
    g.transformed = orva::preparation::load_pseudo_table(g.extract);
    g.dictionary = run_transform(g.transformed);
}

}  // namespace

int main(int argc, char** argv) {
    if (!initialize_benchmarks(argc, argv)) return 2;

    try {
        prepare();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-bench-prep: %s\n", e.what());
        std::error_code ec;
        if (!g.dir.empty()) fs::remove_all(g.dir, ec);
        return 1;
    }

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    const auto configure = [reps](benchmark::internal::Benchmark* b) { time_in_ms(b, reps); };
    configure(benchmark::RegisterBenchmark("read", bm_read));
    configure(benchmark::RegisterBenchmark("grouped_write", bm_grouped_write));
    configure(benchmark::RegisterBenchmark("group", bm_group));
    configure(benchmark::RegisterBenchmark("grouping", bm_grouping));
    configure(benchmark::RegisterBenchmark("pseudo_write", bm_pseudo_write));
    configure(benchmark::RegisterBenchmark("pseudonymise", bm_pseudonymise));
    configure(benchmark::RegisterBenchmark("transform", bm_transform));

    std::printf("Extract: %s\n  %zu rows x %zu columns -> %zu records; %zu distinct codes; %.1f MiB file\n",
                g.extract.c_str(), g.rows, g.loaded.table.column_count(), g.grouped.row_count(),
                g.dictionary.row_count(), static_cast<double>(fs::file_size(g.extract)) / (1024.0 * 1024.0));
    std::fflush(stdout);

    MedianReporter reporter(console_output());
    run_benchmarks(reporter);

    std::printf("\nRatios (median real time of %d repetitions):\n", reps);
    print_ratio(reporter, "group / (read + grouped_write)", "group", "read", "grouped_write");
    print_ratio(reporter, "pseudonymise / (read + pseudo_write)", "pseudonymise", "read", "pseudo_write");
    const int rc = print_failures(reporter);
    remove_unless_kept(g.dir);
    return rc;
}
