// orva-join-bench: the join aggregator at the scale of the analysts' files,
// against reading the two workbooks, measured side by side in one process:
//
//   read_two        read_workbook_table of both files (the baseline)
//   apply_join      "Applica Join": both key columns normalised, the key
//                   report and the joined preview
//   consolidate     the export's work up to the sheet: the join afresh, the
//                   typing of the chosen columns, the grouping and the
//                   aggregates over ten columns
//   write           the "Consolidato" workbook of the result
//
// Two generated workbooks of 200,000 rows and ten columns each, joined on a
// patient code with 20,000 distinct values (about ten rows per code on each
// side, so about two million row pairs; a thousand codes on each side have
// no partner). Table 2 writes its codes in lower case, some with blanks.
//
// Then the peak memory of the consolidation (in a fresh child process)
// against the memory of the two tables.
//
// Environment: ORVA_BENCH_ROWS (rows of each file, default 200000),
// ORVA_BENCH_KEYS (distinct codes, default 20000), ORVA_BENCH_REPS
// (repetitions, default 5), ORVA_BENCH_KEEP (keep the files). Google
// Benchmark flags pass through. `orva-join-bench --measure FILE1 FILE2` is
// the child's mode.

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/preparation/join_export.h"
#include "core/preparation/join_session.h"
#include "core/reading/workbook_reader.h"
#include "generator_support.h"
#include "harness.h"

namespace fs = std::filesystem;
using namespace orva::bench;

namespace {

// What set-up leaves for the benchmarks and the printout. The child mode fills only the two paths.
struct Fixture {
    fs::path dir;
    // Paths of the two workbooks, which also go to the session with each table.
    std::string t1, t2;
    std::size_t rows = 0, keys = 0;
    // Counted once during set-up and only printed; no benchmark reads them.
    std::size_t pairs = 0, groups = 0;
};
Fixture g_fixture;

// ---------------------------------------------------------------- the files

void check(lxw_error e) {
    // Every cell write goes through here, so the first error ends the generation and a workbook
    // with missing cells is never measured.
    orva::bench::check_xlsx(e, "libxlsxwriter");
}

lxw_datetime day_of_2024(int d) {
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // Any non-negative number is brought into the leap year's 0 to 365, which is what keeps the
    // loop below inside the twelve months.
    d %= 366;
    while (d >= kMonthDays[month]) d -= kMonthDays[month++];
    // Day 59 loses January's 31 and leaves 28, below February's 29, so it is 29 February; day 60
    // leaves 0 in March, so it is 1 March. Month and day count from 1 here.
    return {2024, month + 1, d + 1, 0, 0, 0};
}

std::string code(std::size_t k) {
    char buf[16];
    // Padding to seven digits gives codes of equal length: 42 becomes PZ0000042. The buffer has
    // room for 13 digits, and snprintf would cut a longer number instead of overrunning it.
    std::snprintf(buf, sizeof buf, "PZ%07zu", k);
    return buf;
}

template <std::size_t N>
const char* pick(const std::array<const char*, N>& names, std::mt19937_64& random) {
    // Both ends of the distribution are included, hence N - 1.
    return names[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

void write_table_one(const std::string& path, std::size_t rows, std::size_t keys) {
    static const std::array<const char*, 8> wards = {"Oncologia",    "Ematologia",       "Pneumologia",
                                                     "Dermatologia", "Reumatologia",     "Neurologia",
                                                     "Cardiologia",  "Gastroenterologia"};
    static const std::array<const char*, 12> hospitals = {
        "Ospedale A", "Ospedale B", "Ospedale C", "Ospedale D", "Ospedale E", "Ospedale F",
        "Ospedale G", "Ospedale H", "Ospedale I", "Ospedale L", "Ospedale M", "Ospedale N"};
    // A fixed seed, so runs with the same standard library get the same rows. The values come from
    // one sequence of draws: adding or removing one changes all that follow.
    std::mt19937_64 random(0x0A11'0001);
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw std::runtime_error("cannot create " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    // loaded_session finds the key and the toggled columns by these exact texts, accents included,
    // so a header changed here has to be changed there.
    const char* header[] = {"Codice Paziente", "Data erogazione", "Farmaco", "Quantità", "Costo",
                            "Reparto",         "Lotto",           "Dose",    "Ospedale", "Note"};
    for (lxw_col_t c = 0; c < 10; ++c) check(worksheet_write_string(sheet, 0, c, header[c], nullptr));
    for (std::size_t r = 0; r < rows; ++r) {
        // Row 0 holds the header. A row count beyond the sheet's limit makes the write return an
        // error, which check throws.
        const auto row = static_cast<lxw_row_t>(r + 1);
        // Codes are drawn at random with repeats: 200,000 rows over 20,000 codes give about ten
        // rows each, and a code may by chance not appear at all.
        const std::size_t k = std::uniform_int_distribution<std::size_t>(0, keys - 1)(random);
        check(worksheet_write_string(sheet, row, 0, code(k).c_str(), nullptr));
        lxw_datetime d = day_of_2024(static_cast<int>(random() % 366));
        check(worksheet_write_datetime(sheet, row, 1, &d, date));
        // Taken from the code and not drawn, so a patient has the same drug on every row: code 123
        // has FARMACO 23. In the consolidation, the distinct drugs of a patient come to one.
        const std::string drug = "FARMACO " + std::to_string(k % 50);
        check(worksheet_write_string(sheet, row, 2, drug.c_str(), nullptr));
        check(worksheet_write_number(sheet, row, 3, double(1 + random() % 6), nullptr));
        // Whole cents, from 0 to 4999.99.
        check(worksheet_write_number(sheet, row, 4, double(random() % 500000) / 100.0, nullptr));
        check(worksheet_write_string(sheet, row, 5, pick(wards, random), nullptr));
        const std::string lot = "L" + std::to_string(1000 + random() % 2000);
        check(worksheet_write_string(sheet, row, 6, lot.c_str(), nullptr));
        // About one row in twenty has no dose; its cell is left unwritten, so the column has gaps.
        if (random() % 20)
            check(worksheet_write_number(sheet, row, 7, double(random() % 4000) / 8.0, nullptr));
        check(worksheet_write_string(sheet, row, 8, pick(hospitals, random), nullptr));
        const std::string note = "nota " + std::to_string(random() % 50000);
        check(worksheet_write_string(sheet, row, 9, note.c_str(), nullptr));
    }
    // The file is put together and written here, so an error such as a full disk may show only
    // now. The call also frees the workbook, its sheet and its formats.
    check(workbook_close(book));
}

void write_table_two(const std::string& path, std::size_t rows, std::size_t keys) {
    static const std::array<const char*, 6> outcomes = {
        "Risposta completa", "Risposta parziale", "Stabile", "Progressione", "Sospeso", "Non valutabile"};
    static const std::array<const char*, 8> wards = {"Oncologia",    "Ematologia",       "Pneumologia",
                                                     "Dermatologia", "Reumatologia",     "Neurologia",
                                                     "Cardiologia",  "Gastroenterologia"};
    // A seed of its own, so that the rows of this table do not repeat the draws of the first.
    std::mt19937_64 random(0x0A11'0002);
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw std::runtime_error("cannot create " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    const char* header[] = {"codice", "Data visita", "Medico", "Esito",     "Valore",
                            "Peso",   "Reparto",     "Centro", "Punteggio", "Commento"};
    for (lxw_col_t c = 0; c < 10; ++c) check(worksheet_write_string(sheet, 0, c, header[c], nullptr));
    // With 20,000 codes the shift is 1000: Table 1 draws from 0 to 19999 and this table from 1000
    // to 20999, which leaves 19,000 codes that both can hold. Below 20 codes the shift is 0 and
    // both tables draw from the same codes.
    const std::size_t shift = keys / 20;  // codes 0..shift-1 only in Table 1, keys..keys+shift-1 only here
    for (std::size_t r = 0; r < rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        const std::size_t k = shift + std::uniform_int_distribution<std::size_t>(0, keys - 1)(random);
        std::string key = code(k);
        // The cast to unsigned char is needed because tolower is undefined for negative values.
        // PZ0001042 becomes pz0001042, so no key here equals one of Table 1 as written and each
        // match depends on the normalising.
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // About one key in twenty gets a blank on both sides, which the join has to trim as well.
        if (random() % 20 == 0) key = " " + key + " ";
        check(worksheet_write_string(sheet, row, 0, key.c_str(), nullptr));
        lxw_datetime d = day_of_2024(static_cast<int>(random() % 366));
        check(worksheet_write_datetime(sheet, row, 1, &d, date));
        const std::string doctor = "Dr. " + std::to_string(random() % 30);
        check(worksheet_write_string(sheet, row, 2, doctor.c_str(), nullptr));
        check(worksheet_write_string(sheet, row, 3, pick(outcomes, random), nullptr));
        check(worksheet_write_number(sheet, row, 4, double(random() % 100000) / 1000.0, nullptr));
        check(worksheet_write_number(sheet, row, 5, double(40 + random() % 80), nullptr));
        check(worksheet_write_string(sheet, row, 6, pick(wards, random), nullptr));
        const std::string centre = "Centro " + std::to_string(random() % 40);
        check(worksheet_write_string(sheet, row, 7, centre.c_str(), nullptr));
        check(worksheet_write_number(sheet, row, 8, double(random() % 11), nullptr));
        const std::string comment = "commento " + std::to_string(random() % 80000);
        check(worksheet_write_string(sheet, row, 9, comment.c_str(), nullptr));
    }
    check(workbook_close(book));
}

// ---------------------------------------------------------------- the work

orva::reading::ReadOptions no_options() {
    return {};
}

// The session after both loads, with the keys chosen and ten columns toggled on.
orva::preparation::JoinAggregatorSession loaded_session(orva::reading::Table t1, orva::reading::Table t2) {
    using orva::preparation::JoinSection;
    // The tables come in by value and are moved on: a caller that passes a named table keeps its
    // own copy, and one that passes a fresh read makes none. The paths in g_fixture must be set by
    // then.
    orva::preparation::JoinAggregatorSession s;
    s.accept_table(1, g_fixture.t1, std::move(t1));
    s.accept_table(2, g_fixture.t2, std::move(t2));
    s.set_key(1, "Codice Paziente");
    s.set_key(2, "codice");
    // The columns are looked up only after the join has been applied. A refused join stops here,
    // so that nothing later measures an empty result.
    if (s.apply_join().status != orva::preparation::JoinAggregatorSession::JoinOutcome::Status::Applied)
        throw std::runtime_error("the join was not applied");
    // One column to group by and ten to aggregate, spread over the extremes, sums, distinct values
    // and details, so that each kind of aggregate takes part in the timing.
    const std::vector<std::pair<JoinSection, std::string>> toggles = {
        {JoinSection::Group, "Codice Paziente"},
        {JoinSection::Extremes, "Data erogazione"},
        {JoinSection::Extremes, "Lotto"},
        {JoinSection::Extremes, "Data visita"},
        {JoinSection::Sum, "Quantità"},
        {JoinSection::Sum, "Costo"},
        {JoinSection::Sum, "Valore"},
        {JoinSection::Distinct, "Farmaco"},
        {JoinSection::Distinct, "Medico"},
        {JoinSection::Detail, "Reparto"},
        {JoinSection::Detail, "Esito"},
    };
    const auto& offered = s.offered_columns();
    for (const auto& [section, name] : toggles) {
        // The session takes a position and not a name. The first column with the name is used, and
        // a name that is not offered throws, so a mistyped toggle cannot quietly lighten the work.
        const auto at = std::find(offered.begin(), offered.end(), name);
        if (at == offered.end()) throw std::runtime_error("no column " + name);
        s.set_toggle(section, static_cast<std::size_t>(at - offered.begin()), true);
    }
    s.set_minimum(true);
    return s;
}

orva::preparation::ConsolidatedTable consolidate(const orva::preparation::JoinAggregatorSession& s) {
    // begin_export is part of the measured work, in the timing and in the memory figure alike. A
    // reason to stop becomes an exception with its text.
    const auto start = s.begin_export();
    if (start.stop) throw std::runtime_error(start.stop->text);
    return s.consolidate(start, true);
}

// The two tables as read, kept so that bm_apply_join and the session start from the same data
// without reading the files again.
struct Loaded {
    orva::reading::Table t1, t2;
};
// Filled by main before the benchmarks run, which use them without checking. They are optional so
// that nothing is built before the files exist, and they stay empty in the child mode.
std::optional<Loaded> g_tables;
std::optional<orva::preparation::JoinAggregatorSession> g_session;
std::optional<orva::preparation::ConsolidatedTable> g_result;

template <class F>
void guarded(benchmark::State& state, F&& body) {
    // The try encloses the whole body, so an error in the preparation before the loop is reported
    // too. The first exception ends the loop, and the benchmark is marked as failed with its
    // message while the others still run.
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void bm_read_two(benchmark::State& state) {
    guarded(state, [&] {
        // Both tables are destroyed at the end of each iteration, so freeing them is part of the
        // baseline.
        for (auto _ : state) {
            orva::reading::Table a = orva::reading::read_workbook_table(g_fixture.t1, no_options());
            orva::reading::Table b = orva::reading::read_workbook_table(g_fixture.t2, no_options());
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
        }
    });
}

void bm_apply_join(benchmark::State& state) {
    guarded(state, [&] {
        // The session is prepared once, outside the timing. Each iteration then applies the join
        // again on the same session with the same keys.
        orva::preparation::JoinAggregatorSession s;
        s.accept_table(1, g_fixture.t1, g_tables->t1);
        s.accept_table(2, g_fixture.t2, g_tables->t2);
        s.set_key(1, "Codice Paziente");
        s.set_key(2, "codice");
        for (auto _ : state) {
            auto outcome = s.apply_join();
            benchmark::DoNotOptimize(outcome);
        }
    });
}

void bm_consolidate(benchmark::State& state) {
    guarded(state, [&] {
        for (auto _ : state) {
            orva::preparation::ConsolidatedTable c = consolidate(*g_session);
            benchmark::DoNotOptimize(c);
        }
    });
}

void bm_write(benchmark::State& state) {
    // Each iteration writes to the same path, inside the temporary folder, so the output goes away
    // with the other files.
    const std::string out = (g_fixture.dir / "consolidato.xlsx").string();
    guarded(state, [&] {
        for (auto _ : state) orva::preparation::write_consolidated_workbook(out, *g_result);
    });
}

// ---------------------------------------------------------------- reporting

void print_ratio(const MedianReporter& rep, const char* label, const char* num, const char* den,
                 std::optional<double> goal) {
    const auto a = rep.median(num);
    const auto b = rep.median(den);
    // A median is missing when the benchmark failed or was filtered out. The check on the divisor
    // prevents a division by zero.
    if (!a || !b || *b <= 0) {
        std::printf("  %-26s  n/a\n", label);
        return;
    }
    // 300 ms against 200 ms gives 1.500x, which still meets a goal of 1.5 because the limit is
    // included. The verdict is only printed and does not touch the exit code.
    const double ratio = *a / *b;
    if (goal)
        std::printf("  %-26s %6.3fx   goal <= %.1fx   %s   (%.1f ms / %.1f ms)\n", label, ratio, *goal,
                    ratio <= *goal ? "met" : "MISSED", *a, *b);
    else
        std::printf("  %-26s %6.3fx   (%.1f ms / %.1f ms)\n", label, ratio, *a, *b);
}

// ---------------------------------------------------------------- memory

// Prints "baseline tables peak": RSS before anything, RSS holding the two
// tables, and the peak while consolidating (the peak is reset after the reads,
// so the reads' own buffers do not count).
int measure_main(const char* file1, const char* file2) {
    try {
        // Has to be the first step: what the process already uses before the tables is later
        // subtracted from both other figures.
        const long baseline = status_kib("VmRSS");
        g_fixture.t1 = file1;
        g_fixture.t2 = file2;
        // The figure taken after this covers the whole session, so what the applied join keeps is
        // counted with the tables.
        orva::preparation::JoinAggregatorSession s = loaded_session(
            orva::reading::read_workbook_table(file1), orva::reading::read_workbook_table(file2));
        const long tables = status_kib("VmRSS");
        // Must stand between the loading and the consolidation. Earlier, the peak of the reads
        // would count; later, part of the consolidation would be lost.
        reset_peak_rss();
        orva::preparation::ConsolidatedTable c = consolidate(s);
        benchmark::DoNotOptimize(c);
        // The parent parses this line, so it must be the first thing on stdout; errors go to
        // stderr.
        std::printf("%ld %ld %ld\n", baseline, tables, status_kib("VmHWM"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Runs `self --measure FILE1 FILE2` and parses its line.
std::optional<std::array<long, 3>> measure_in_child() {
    const auto out = run_self({"--measure", g_fixture.t1, g_fixture.t2});
    if (!out) return std::nullopt;
    std::array<long, 3> m{};
    std::istringstream line(*out);
    // Fewer than three numbers count as a failed measurement, just like a child that did not exit
    // with 0.
    if (!(line >> m[0] >> m[1] >> m[2])) return std::nullopt;
    return m;
}

}  // namespace

// Exits with 2 for an argument that is not recognised, and with 1 when the set-up, a benchmark or
// the memory measurement fails. A missed goal leaves the exit code as it is.
int main(int argc, char** argv) {
    // Checked before Google Benchmark sees the arguments, since it would reject --measure as
    // unknown.
    if (argc == 4 && std::strcmp(argv[1], "--measure") == 0) return measure_main(argv[2], argv[3]);

    if (!initialize_benchmarks(argc, argv)) return 2;

    int rc = 0;
    try {
        g_fixture.dir = make_temp_dir("orva-join-bench");
        g_fixture.rows = env_size("ORVA_BENCH_ROWS", 200'000);
        g_fixture.keys = env_size("ORVA_BENCH_KEYS", 20'000);
        g_fixture.t1 = (g_fixture.dir / "erogazioni.xlsx").string();
        g_fixture.t2 = (g_fixture.dir / "visite.xlsx").string();
        std::fprintf(stderr, "Generating two files of %zu rows, %zu codes, into %s ...\n", g_fixture.rows,
                     g_fixture.keys, g_fixture.dir.c_str());
        write_table_one(g_fixture.t1, g_fixture.rows, g_fixture.keys);
        write_table_two(g_fixture.t2, g_fixture.rows, g_fixture.keys);
        // Read back from the files, so the session works on tables as the reader delivers them.
        g_tables = Loaded{orva::reading::read_workbook_table(g_fixture.t1),
                          orva::reading::read_workbook_table(g_fixture.t2)};
        // Gets copies, because bm_apply_join still needs the originals in g_tables.
        g_session.emplace(loaded_session(g_tables->t1, g_tables->t2));
        const auto start = g_session->begin_export();
        // Joins the rows only to count the pairs for the printout; the consolidation below starts
        // from the same export.
        g_fixture.pairs = orva::preparation::join_rows(*start.keys, true).size();
        // Kept for bm_write, which thus times the writing without the consolidation.
        g_result = g_session->consolidate(start, true);
        g_fixture.groups = g_result->table.row_count();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-join-bench: %s\n", e.what());
        return 1;
    }
    const auto& stats = g_session->applied_join()->report.statistics;
    std::printf("Table 1: %zu rows x 10 columns, %.1f MiB; Table 2: %zu rows x 10 columns, %.1f MiB\n",
                g_tables->t1.row_count(), double(fs::file_size(g_fixture.t1)) / 1048576.0,
                g_tables->t2.row_count(), double(fs::file_size(g_fixture.t2)) / 1048576.0);
    std::printf("Keys: %zu / %zu distinct, %zu matched; %zu row pairs; %zu groups x %zu result columns\n",
                stats.total_t1, stats.total_t2, stats.matches, g_fixture.pairs, g_fixture.groups,
                g_result->table.column_count());
    // Puts the figures out before the long run, even when stdout is a pipe or a file and therefore
    // buffered.
    std::fflush(stdout);

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    // The names given here are the ones print_ratio looks up below, so both have to change
    // together.
    time_in_ms(benchmark::RegisterBenchmark("read_two", bm_read_two), reps);
    time_in_ms(benchmark::RegisterBenchmark("apply_join", bm_apply_join), reps);
    time_in_ms(benchmark::RegisterBenchmark("consolidate", bm_consolidate), reps);
    time_in_ms(benchmark::RegisterBenchmark("write", bm_write), reps);

    MedianReporter reporter(console_output());
    run_benchmarks(reporter);

    std::printf("\nRatios (median real time of %d repetitions):\n", reps);
    print_ratio(reporter, "consolidate / read_two", "consolidate", "read_two", 1.5);
    print_ratio(reporter, "apply_join / read_two", "apply_join", "read_two", std::nullopt);
    print_ratio(reporter, "write / read_two", "write", "read_two", std::nullopt);
    // Sets the exit code from the benchmarks; the memory part below can only turn it into 1.
    rc = print_failures(reporter);

    // The child reads the generated files again, so they must still be there.
    if (const auto m = measure_in_child()) {
        // With 10,240 KiB at the start, 215,040 with the tables and 419,840 at the peak, the
        // tables take 200 MiB and the peak 400 MiB, a ratio of 2.00x. The peak includes the
        // tables, so 1.0x would mean no extra memory.
        const double tables = double((*m)[1] - (*m)[0]);
        const double peak = double((*m)[2] - (*m)[0]);
        const double ratio = tables > 0 ? peak / tables : 0;
        std::printf(
            "  %-26s %6.2fx   goal <= 3.0x   %s   (peak %.1f MiB while consolidating, tables %.1f MiB)\n",
            "peak RSS / two tables", ratio, ratio <= 3.0 ? "met" : "MISSED", peak / 1024.0, tables / 1024.0);
    } else {
        std::printf("  peak RSS / two tables       n/a (the child failed)\n");
        rc = 1;
    }

    // Comes last, after the benchmarks and the child have finished with the files.
    remove_unless_kept(g_fixture.dir);
    return rc;
}
