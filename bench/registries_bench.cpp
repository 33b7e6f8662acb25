// orva-bench-registries: what a registry browser's user waits for on a merged list of 100,000
// rows and 25 columns (the closed and the active lists of the registries tool), each operation
// against the cheapest thing that touches the same data, measured side by side in one process:
//
//   scan_floor      one pass over every cell's text id, testing a byte per id (the memory traffic
//                   of any pass that looks at every cell)
//   naive_search    a substring search in the lower-case text of every cell, cell by cell
//   sort_floor      a stable sort of the 100,000 rows by a precomputed number
//
//   search_plain, search_regex, search_miss   a search keystroke after the pause: the whole
//                   filter pass (search, chips, the sort that follows it)
//   filter_exact, filter_text_any, origin     a filter pass with one value filter or the origin
//   sort_date, sort_text, sort_text_cold, sort_unique_cold   a header click (cold: the first sort
//                   by that column since the load, its keys worked out)
//   reset           "Resetta Tutto"
//   prepare, merge  a load after the read: both lists turned into the browser's texts (off the GUI
//                   thread), then merged and sorted (on it)
//
// and reports every operation's median against the 50 ms it must answer in, and the ratios of the
// searches to the floors. Environment: ORVA_BENCH_ROWS (merged rows, default 100000),
// ORVA_BENCH_REPS (repetitions, default 5). Google Benchmark flags pass through.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/export/xlsx_writer.h"
#include "core/reading/table.h"
#include "core/registries/filter_table.h"
#include "core/registries/zazi1_session.h"
#include "harness.h"

using namespace orva::bench;

namespace {

using orva::registries::Filter;
using orva::registries::FilterableTable;
using orva::registries::FilterType;
using orva::registries::TextGrid;

// Everything here works on one global data set. main generates a closed and an active list from
// fixed seeds, prepares and merges them into g, and only then registers and runs the benchmarks.
// The floor benchmarks read the merged grid directly, while the browser benchmarks build a table
// of their own through loaded_view, so filters and sorting from one cannot reach the next. A
// reporter keeps the median of each benchmark under its registered name, and the closing part of
// main looks the medians up by those names for the goal and the ratios.
constexpr double kGoalMs = 50.0;

// ---------------------------------------------------------------- the lists

const std::vector<std::string> kColumns = {"Scheda",
                                           "Farmaco",
                                           "Principio attivo",
                                           "Codice ATC",
                                           "Indicazione autorizzata",
                                           "Indicazione rimborsata",
                                           "Patologia",
                                           "Tipologia di monitoraggio",
                                           "Stato del monitoraggio",
                                           "Area terapeutica",
                                           "Data inizio monitoraggio",
                                           "Data termine monitoraggio",
                                           "Tipologia MEA",
                                           "Stato MEA",
                                           "Data inizio MEA",
                                           "Data fine validità MEA",
                                           "Contatore",
                                           "Titolare AIC",
                                           "Codice AIC",
                                           "Forma farmaceutica",
                                           "Dosaggio",
                                           "Regime di fornitura",
                                           "Setting",
                                           "Note"};  // and "Origine", added at load: 25 columns

// The length counts syllables, not letters: 3 means three draws joined together. The upper bound
// 23 is the last index of the 24 syllables, so it has to change with the array. One syllable is
// accented, which puts non-ASCII text into the cells.
std::string word(std::mt19937& random, int length) {
    static const char* syllables[] = {"ma", "ni", "vo", "lu", "ab", "ti", "re",  "so",
                                      "ci", "li", "ne", "za", "ro", "pe", "mi",  "to",
                                      "ra", "ve", "no", "se", "à",  "tu", "cri", "sta"};
    std::string w;
    for (int i = 0; i < length; ++i) w += syllables[std::uniform_int_distribution<int>(0, 23)(random)];
    return w;
}

// One list of `rows` entries: a few hundred drugs, a few thousand long indications, dates as date
// cells, unique links, codes and notes.
orva::reading::Table make_list(std::size_t rows, unsigned seed, bool active) {
    // A fixed seed makes the generator repeat its sequence from run to run. All values come from
    // this one sequence, so adding or removing a draw changes everything generated after it.
    std::mt19937 random(seed);
    // Gives 0 to n - 1, so n must be at least 1 and can be the size of the array being indexed.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<std::string> drugs, substances, indications, pathologies, holders;
    for (int i = 0; i < 300; ++i) {
        drugs.push_back(word(random, 2) + (i % 3 ? "" : "x"));
        substances.push_back(word(random, 4) + "mab");
    }
    // The first entry is replaced by known names so that the searches and the exact filter have
    // something to find. A row picks one of 300 drugs, so about 333 rows of 100,000 carry this
    // pair.
    drugs[0] = "Opdivo";
    substances[0] = "nivolumab";
    // The test for 7 comes first, so 77, a multiple of both, gets the melanoma text. Of the 2,000
    // indications 286 mention melanoma and 156 mammario, about 22%. A row draws two indications,
    // so roughly 39% of the rows hold one of the two words the regex search looks for.
    for (int i = 0; i < 2000; ++i) {
        indications.push_back("Trattamento di pazienti adulti con " + word(random, 3) + " " +
                              word(random, 4) +
                              (i % 7 == 0    ? " melanoma avanzato"
                               : i % 11 == 0 ? " carcinoma mammario"
                                             : "") +
                              " in monoterapia o in associazione con " + word(random, 3) + ", dopo " +
                              std::to_string(1 + i % 3) + " linee di terapia");
    }
    for (int i = 0; i < 200; ++i) pathologies.push_back(word(random, 3));
    for (int i = 0; i < 100; ++i) holders.push_back(word(random, 2) + " S.p.A.");
    static const char* areas[] = {"Oncologia",    "Ematologia",     "Neurologia",        "Reumatologia",
                                  "Dermatologia", "Cardiologia",    "Pneumologia",       "Infettivologia",
                                  "Oftalmologia", "Endocrinologia", "Gastroenterologia", "Nefrologia",
                                  "Epatologia",   "Immunologia",    "Malattie rare"};

    orva::reading::Table t;
    for (const auto& c : kColumns) t.add_column(c);
    t.resize_rows(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // One draw picks the drug, its substance and its code, so the three always agree within a
        // row: 57 gives the code L07X57.
        const int d = pick(300);
        const int year = 2012 + pick(12);
        // Each of the 24 steps below moves this index on by one, in the order of kColumns. A
        // column added, removed or moved there needs the same change here, or the later values
        // land under the wrong headings.
        std::size_t c = 0;
        // The seed and the row number make this text different in every row of both lists, which
        // the unique-column sort relies on.
        t.set_text(r, c++,
                   "https://servizionline.aifa.gov.it/schedaprodotto/#/registro/" + std::to_string(seed) +
                       "/" + std::to_string(r));
        t.set_text(r, c++, drugs[static_cast<std::size_t>(d)]);
        t.set_text(r, c++, substances[static_cast<std::size_t>(d)]);
        t.set_text(r, c++, "L0" + std::to_string(d % 10) + "X" + std::to_string(d));
        t.set_text(r, c++, indications[static_cast<std::size_t>(pick(2000))]);
        t.set_text(r, c++, indications[static_cast<std::size_t>(pick(2000))]);
        t.set_text(r, c++, pathologies[static_cast<std::size_t>(pick(200))]);
        t.set_text(r, c++, pick(2) ? "Registro di monitoraggio" : "Registro con piano terapeutico");
        t.set_text(r, c++, active ? "Attivo" : "Chiuso");
        t.set_text(r, c++, areas[pick(15)]);
        t.set_datetime(r, c++, orva::reading::millis_from_civil(year, 1 + pick(12), 1 + pick(28)));
        // The extra draw happens only for the active list, where about one row in four keeps an
        // empty end date. The index must still advance, or all later columns would shift by one.
        // Where an end is set, it falls one to six calendar years after the start year, so it is
        // always later than the start: a start in 2015 ends between 2016 and 2021.
        if (active && pick(4) == 0)
            ++c;  // no end of monitoring yet
        else
            t.set_datetime(r, c++,
                           orva::reading::millis_from_civil(year + 1 + pick(6), 1 + pick(12), 1 + pick(28)));
        t.set_text(r, c++, pick(2) ? "Payment by result" : "Cost sharing");
        t.set_text(r, c++, pick(2) ? "Attivo" : "Scaduto");
        t.set_datetime(r, c++, orva::reading::millis_from_civil(year, 1 + pick(12), 1 + pick(28)));
        // Unlike the other dates this one is stored as text, day first and without leading zeros,
        // such as 5/3/2018.
        t.set_text(r, c++,
                   std::to_string(1 + pick(28)) + "/" + std::to_string(1 + pick(12)) + "/" +
                       std::to_string(year + 3));
        t.set_number(r, c++, static_cast<double>(r + 1));
        t.set_text(r, c++, holders[static_cast<std::size_t>(pick(100))]);
        // The seed keeps the two lists apart: row 0 gets 031000000 in list 1 and 032000000 in list
        // 2. The ranges stay separate as long as a list has no more than 1,000,000 rows.
        t.set_text(r, c++, "0" + std::to_string(30000000 + seed * 1000000 + r));
        t.set_text(r, c++, pick(2) ? "polvere per concentrato" : "soluzione iniettabile");
        t.set_number(r, c++, 10.0 * (1 + pick(40)));
        t.set_text(r, c++, pick(3) ? "OSP" : "RRL");
        t.set_text(r, c++, pick(2) ? "Ospedaliero" : "Territoriale");
        // The row number at the end makes every note distinct within its list, so this column adds
        // one text per row to the pool.
        t.set_text(r, c++, "nota " + word(random, 3) + " " + std::to_string(r));
    }
    return t;
}

// Filled once by main before any benchmark runs and only read afterwards. The two source lists are
// kept beside the merged grid because the load benchmarks prepare them again.
struct Fixture {
    orva::reading::Table chiusi, attivi;  // as read
    TextGrid combined;                    // as merged
    std::size_t rows = 0;
    // Indexed by text id, so it must have one entry for each text in the pool of the merged grid.
    std::vector<std::uint8_t> id_flags;  // the floor's per-id byte
};
Fixture g;

// A session's filterable table holding the merged list, sorted as after the load.
FilterableTable loaded_view() {
    // The data goes in first, then the sort column is set, then the sort runs. bm_merge times
    // these same steps, so a change to one belongs in the other.
    FilterableTable v(orva::registries::zazi1_table_rules());
    v.set_combined(g.combined);
    v.set_sort(std::string(orva::registries::kEndOfMonitoringColumn), false);
    v.perform_sort();
    return v;
}

std::size_t column(const char* name) {
    // The name must be a column of the merged list, because the result of the lookup is
    // dereferenced directly.
    return *g.combined.find_column(name);
}

// ---------------------------------------------------------------- floors

void bm_scan_floor(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint8_t> keep(g.rows, 0);
        for (std::size_t c = 0; c < g.combined.column_count(); ++c) {
            const auto& ids = g.combined.column_ids(c);
            // The flags are combined with OR and no early exit, so every cell's id is read even
            // when the row is already kept. That makes the cost independent of how many rows
            // match.
            for (std::size_t r = 0; r < g.rows; ++r) keep[r] |= g.id_flags[ids[r]];
        }
        std::vector<std::uint32_t> rows;
        // Collecting the row numbers gives the floor the same kind of result as a filter pass: a
        // list of the rows to show.
        for (std::size_t r = 0; r < g.rows; ++r)
            if (keep[r]) rows.push_back(static_cast<std::uint32_t>(r));
        // Marks the result as used, so the compiler cannot drop the work that produced it. The
        // other benchmarks do the same.
        benchmark::DoNotOptimize(rows);
    }
}

void bm_naive_search(benchmark::State& state) {
    const std::string term = "nivolumab";
    for (auto _ : state) {
        std::vector<std::uint32_t> rows;
        for (std::size_t r = 0; r < g.rows; ++r)
            for (std::size_t c = 0; c < g.combined.column_count(); ++c)
                if (g.combined.lower(r, c).find(term) != std::string_view::npos) {
                    rows.push_back(static_cast<std::uint32_t>(r));
                    // One hit is enough for a row, and stopping here also keeps it from being
                    // listed twice. A row without a hit costs a search in all 25 columns, so
                    // 100,000 such rows mean 2.5 million searches.
                    break;
                }
        benchmark::DoNotOptimize(rows);
    }
}

void bm_sort_floor(benchmark::State& state) {
    std::vector<double> keys(g.rows);
    std::mt19937 random(5);
    // The 5,001 possible keys over 100,000 rows leave about 20 rows per key, so the sort has many
    // ties to keep in row order. The keys are made outside the timed loop.
    for (auto& k : keys) k = std::uniform_int_distribution<int>(0, 5000)(random);
    for (auto _ : state) {
        std::vector<std::uint32_t> order(g.rows);
        // The order restarts from 0, 1, 2 and so on in each iteration; otherwise every sort after
        // the first would get sorted input.
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(order);
    }
}

// ---------------------------------------------------------------- the browser

void run_search(benchmark::State& state, const char* term) {
    FilterableTable v = loaded_view();
    // One pass runs before timing starts, so whatever only a first pass has to do is not counted
    // as part of a keystroke.
    v.apply_all_filters();
    for (auto _ : state) {
        v.set_search_text(term);
        v.apply_all_filters();
        benchmark::DoNotOptimize(v.displayed_rows().data());
    }
    // Reported next to the time, so a search that suddenly matches a different number of rows
    // shows up in the output.
    state.counters["rows"] = static_cast<double>(v.displayed_count());
}
void bm_search_plain(benchmark::State& s) {
    run_search(s, "nivolumab");
}
void bm_search_regex(benchmark::State& s) {
    run_search(s, "melanoma|mammario");
}
void bm_search_miss(benchmark::State& s) {
    // No generated text contains this term, so no row can be settled early by a hit.
    run_search(s, "zzzq");
}

void run_pass(benchmark::State& state, const std::vector<Filter>& filters, const char* origin) {
    FilterableTable v = loaded_view();
    // Filters and origin are set before the loop, so only the pass itself is timed.
    for (const auto& f : filters) v.add_filter(f);
    v.set_origin(origin);
    for (auto _ : state) {
        v.apply_all_filters();
        benchmark::DoNotOptimize(v.displayed_rows().data());
    }
    state.counters["rows"] = static_cast<double>(v.displayed_count());
}
void bm_filter_exact(benchmark::State& s) {
    run_pass(s, {{FilterType::Exact, "opdivo", "Farmaco"}}, "Tutti");
}
void bm_filter_text_any(benchmark::State& s) {
    run_pass(s, {{FilterType::Text, "oncolog", ""}}, "Tutti");
}
void bm_origin(benchmark::State& s) {
    // The filter list is empty, so the origin alone narrows the list. With the default size the
    // active list holds 40,000 of the 100,000 rows.
    run_pass(s, {}, "Attivi");
}

void run_click(benchmark::State& state, const char* name, bool cold) {
    FilterableTable v = loaded_view();
    for (auto _ : state) {
        // A cold click needs a table that has not yet sorted by this column, so a new one is built
        // for each iteration with the timer stopped. In the warm case one table takes all the
        // clicks, and only its first can still have keys to work out.
        if (cold) {
            state.PauseTiming();
            v = loaded_view();
            state.ResumeTiming();
        }
        v.on_header_click(g.combined.name(column(name)));
        benchmark::DoNotOptimize(v.displayed_rows().data());
    }
}
void bm_sort_date(benchmark::State& s) {
    run_click(s, "Data inizio monitoraggio", false);
}
void bm_sort_text(benchmark::State& s) {
    run_click(s, "Indicazione autorizzata", false);
}
void bm_sort_text_cold(benchmark::State& s) {
    run_click(s, "Indicazione autorizzata", true);
}
void bm_sort_unique_cold(benchmark::State& s) {
    // Every cell here is a different text, while the indication column has at most 2,000 distinct
    // ones. The two cold sorts therefore show what distinct values cost.
    run_click(s, "Scheda", true);
}

void bm_reset(benchmark::State& state) {
    FilterableTable v = loaded_view();
    for (auto _ : state) {
        // Clearing removes the search and the filter, so both are put back before each iteration,
        // outside the measured time.
        state.PauseTiming();
        v.set_search_text("opdivo");
        v.add_filter({FilterType::Text, "oncolog", ""});
        state.ResumeTiming();
        v.clear_filters();
        benchmark::DoNotOptimize(v.displayed_rows().data());
    }
}

// The work of a load after the read, off the GUI thread: both lists turned into texts.
void bm_prepare(benchmark::State& state) {
    // Both results live inside the loop body, so freeing them is part of the measured time.
    for (auto _ : state) {
        auto c = orva::registries::prepare_registry_list(g.chiusi, orva::registries::kChiusiOrigin);
        auto a = orva::registries::prepare_registry_list(g.attivi, orva::registries::kAttiviOrigin);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(a);
    }
}

// The part on the GUI thread: the merge and the first sort.
void bm_merge(benchmark::State& state) {
    // The prepared lists are made once and are const, so each iteration can merge them again and
    // the preparation stays out of the timing.
    const auto c = orva::registries::prepare_registry_list(g.chiusi, orva::registries::kChiusiOrigin);
    const auto a = orva::registries::prepare_registry_list(g.attivi, orva::registries::kAttiviOrigin);
    for (auto _ : state) {
        FilterableTable v(orva::registries::zazi1_table_rules());
        v.set_combined(TextGrid::concat(c.table, a.table));
        v.set_sort(std::string(orva::registries::kEndOfMonitoringColumn), false);
        v.perform_sort();
        benchmark::DoNotOptimize(v.displayed_rows().data());
    }
}

// ---------------------------------------------------------------- reporting

void print_ratio(const MedianReporter& rep, const char* num, const char* den) {
    const auto a = rep.median(num), b = rep.median(den);
    // A median is missing when its benchmark did not run, for example because a command-line
    // filter left it out. The line is then skipped, and a zero denominator is never divided by.
    if (!a || !b || *b <= 0) return;
    std::printf("  %-16s / %-13s %6.2fx   (%.2f ms / %.2f ms)\n", num, den, *a / *b, *a, *b);
}

}  // namespace

int main(int argc, char** argv) {
    if (!initialize_benchmarks(argc, argv)) return 2;

    const std::size_t rows = env_size("ORVA_BENCH_ROWS", 100'000);
    // Integer division rounds the closed share down and the active list takes the remainder, so
    // the two always add up: 100,000 gives 60,000 and 40,000, and 7 gives 4 and 3.
    const std::size_t closed = rows * 3 / 5;
    std::fprintf(stderr, "Generating %zu closed and %zu active registries ...\n", closed, rows - closed);
    g.chiusi = make_list(closed, 1, false);
    g.attivi = make_list(rows - closed, 2, true);
    // ORVA_BENCH_WRITE_DIR: write the two lists as workbooks there (chiusi.xlsx, attivi.xlsx) for
    // the whole-command runs of bench/run_memory.sh, and stop.
    if (const char* dir = std::getenv("ORVA_BENCH_WRITE_DIR")) {
        // The pairs hold pointers, so the large tables are not copied into the list being looped
        // over.
        for (const auto& [name, list] :
             {std::pair{"chiusi.xlsx", &g.chiusi}, std::pair{"attivi.xlsx", &g.attivi}}) {
            orva::exports::XlsxWriter w(std::string(dir) + "/" + name);  // shared strings, as real lists have
            orva::exports::write_table(w.add_sheet(), *list);
            w.save();
        }
        return 0;
    }
    auto c = orva::registries::prepare_registry_list(g.chiusi, orva::registries::kChiusiOrigin);
    auto a = orva::registries::prepare_registry_list(g.attivi, orva::registries::kAttiviOrigin);
    g.combined = TextGrid::concat(c.table, a.table);
    g.rows = g.combined.row_count();
    g.id_flags.assign(g.combined.pool().size(), 0);
    // Flags ids 0, 97, 194 and so on, about 1% of the texts, so the floor pass has some rows to
    // collect.
    for (std::size_t id = 0; id < g.id_flags.size(); id += 97) g.id_flags[id] = 1;

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    // The names are also the keys for the medians read back below. A name changed only here would
    // make its lines vanish from the summary without an error.
    const std::vector<std::pair<const char*, void (*)(benchmark::State&)>> benches = {
        {"scan_floor", bm_scan_floor},
        {"naive_search", bm_naive_search},
        {"sort_floor", bm_sort_floor},
        {"search_plain", bm_search_plain},
        {"search_regex", bm_search_regex},
        {"search_miss", bm_search_miss},
        {"filter_exact", bm_filter_exact},
        {"filter_text_any", bm_filter_text_any},
        {"origin", bm_origin},
        {"sort_date", bm_sort_date},
        {"sort_text", bm_sort_text},
        {"sort_text_cold", bm_sort_text_cold},
        {"sort_unique_cold", bm_sort_unique_cold},
        {"reset", bm_reset},
        {"prepare", bm_prepare},
        {"merge", bm_merge},
    };
    // Registration has to come before run_benchmarks, and the repetition count set here is what
    // the medians are taken over.
    for (const auto& [name, fn] : benches) time_in_ms(benchmark::RegisterBenchmark(name, fn), reps);

    std::printf("Merged list: %zu rows x %zu columns, %zu distinct texts\n", g.rows,
                g.combined.column_count(), g.combined.pool().size());
    std::fflush(stdout);
    MedianReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    run_benchmarks(reporter);

    std::printf("\nAgainst the %.0f ms an answer may take (median of %d repetitions):\n", kGoalMs, reps);
    for (const char* name :
         {"search_plain", "search_regex", "search_miss", "filter_exact", "filter_text_any", "origin",
          "sort_date", "sort_text", "sort_text_cold", "sort_unique_cold", "reset"}) {
        // Exactly 50 ms still counts as met, and 25 ms prints as 0.50x. Benchmarks that did not
        // run are passed over.
        if (const auto ms = reporter.median(name))
            std::printf("  %-16s %7.2f ms   %5.2fx of the goal   %s\n", name, *ms, *ms / kGoalMs,
                        *ms <= kGoalMs ? "met" : "MISSED");
    }
    std::printf("\nRatios to the floors:\n");
    print_ratio(reporter, "search_plain", "scan_floor");
    print_ratio(reporter, "search_regex", "scan_floor");
    print_ratio(reporter, "filter_text_any", "scan_floor");
    // Here a value below 1 means the browser's search beats the cell-by-cell one; the other ratios
    // tell how far an operation is above its floor.
    print_ratio(reporter, "search_plain", "naive_search");
    print_ratio(reporter, "sort_date", "sort_floor");
    print_ratio(reporter, "sort_text_cold", "sort_floor");
    print_ratio(reporter, "sort_unique_cold", "sort_floor");
    // Printed only when both halves of the load were measured. They are kept out of the goal table
    // because they are not answers to a click or a keystroke.
    if (const auto a = reporter.median("prepare"), b = reporter.median("merge"); a && b)
        std::printf(
            "\nload after the read: prepare both lists %.1f ms (worker thread), merge and sort %.1f ms\n", *a,
            *b);
    return print_failures(reporter);
}
