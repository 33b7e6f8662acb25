// orva-bench-pv: the ADR protocol tool at an analyst's scale, measured side by side in one process
// on one generated file (20,000 reports of 5 reactions and 3 drugs each, headers in row 6):
//
//   read          reading the report list (read_protocol_table): the baseline
//   expand        the expansion into one row per reaction, the unfiltered view and its counts
//   load          both, as the window's load does them
//   filter        one filter change on the 100,000 rows (global term, drug, the switch)
//   filter_regex  a heavier one (a regular expression on the reactions, two drugs, the switch)
//   xlsx          the workbook of the 100,000 rows
//   pdf           the PDF of the same rows
//
// and reports expand/read (goal <= 2), the filter changes in milliseconds (goal < 100 ms) and
// pdf/xlsx (goal <= 3). Repetitions are interleaved in random order.
//
// Environment: ORVA_BENCH_REPORTS (default 20000), ORVA_BENCH_REPS (default 5), ORVA_BENCH_KEEP
// (keep the temporary folder). Google Benchmark flags pass through.

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/pharmacovigilance/protocol.h"
#include "core/pharmacovigilance/protocol_export.h"
#include "harness.h"

namespace fs = std::filesystem;
using namespace orva::bench;

namespace {

// State shared by the benchmarks: main fills it once, before they run, and they only read it. Each
// stage is kept (file, table, list, view), so a benchmark can start from the stage it needs
// without timing the earlier ones.
struct Fixture {
    fs::path dir;
    std::string workbook;
    std::size_t reports = 0;
    orva::reading::Table table;   // read once, the input of `expand`
    orva::pv::ProtocolList list;  // expanded once, the input of the filters and the exports
    // The list with no filter applied, which both exports write.
    orva::pv::ProtocolView all;
};
// Global because the bm_ functions receive nothing but the benchmark state.
Fixture g;

// The report list: five lines of title and notes, the headers in row 6, then one report per row
// with 5 reaction lines (some serious, some dated) and 3 drugs (suspected or concomitant).
void generate(const std::string& path, std::size_t reports) {
    // The picks below use the literal sizes of these arrays (20 reactions, 12 drugs, 3 types);
    // change an array and its pick together, or entries go unused or the index runs past the end.
    static const char* kReactions[] = {"Nausea",
                                       "Cefalea",
                                       "Orticaria",
                                       "Vomito",
                                       "Prurito",
                                       "Diarrea",
                                       "Rash cutaneo",
                                       "Dispnea",
                                       "Ipotensione",
                                       "Febbre",
                                       "Astenia",
                                       "Shock anafilattico",
                                       "Edema della glottide",
                                       "Eritema",
                                       "Tachicardia",
                                       "Dolore addominale",
                                       "Vertigini",
                                       "Parestesia",
                                       "Mialgia",
                                       "Artralgia"};
    static const char* kDrugs[] = {"AMOXICILLINA",  "ACIDO ACETILSALICILICO",
                                   "PARACETAMOLO",  "IBUPROFENE",
                                   "CEFTRIAXONE",   "ATORVASTATINA",
                                   "PEMBROLIZUMAB", "METFORMINA",
                                   "WARFARIN",      "NIVOLUMAB",
                                   "RAMIPRIL",      "OMEPRAZOLO"};
    static const char* kTypes[] = {"Spontanea", "Letteratura", "Studio osservazionale"};
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) throw std::runtime_error("cannot create " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    worksheet_write_string(sheet, 0, 0, "Rete Nazionale di Farmacovigilanza - elenco schede", nullptr);
    worksheet_write_string(sheet, 2, 0, "Periodo", nullptr);
    worksheet_write_string(sheet, 2, 1, "01/01/2024 - 31/12/2024", nullptr);
    const char* header[] = {"Codice RNF", "Data inserimento", "Tipo segnalazione", "Età",
                            "Sesso",      "Reazione avversa", "Farmaco",           "Decesso"};
    // Rows count from 0 in libxlsxwriter: index 5 is row 6 of the sheet, and the reports start
    // right under it at index 6.
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(sheet, 5, static_cast<lxw_col_t>(c), header[c], nullptr);
    // The fixed seed repeats the same reports in each run of one build. The draws share one
    // sequence, so adding or moving a pick changes all the data after it.
    std::mt19937 random(20240611);
    // Both bounds of the distribution are inclusive, hence n - 1: pick(20) gives 0 to 19.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (std::size_t i = 0; i < reports; ++i) {
        const auto row = static_cast<lxw_row_t>(6 + i);
        std::string reactions, drugs;
        for (int k = 0; k < 5; ++k) {
            // The line break goes between entries, not after the last, so the cell holds exactly
            // five lines and no empty one.
            if (k) reactions += '\n';
            reactions += kReactions[pick(20)];
            // About one reaction in six carries this mark, which the filter_regex benchmark looks
            // for after "dispnea".
            if (pick(6) == 0) reactions += " (G)";
            if (pick(4) == 0)
                reactions += " " + std::to_string(10 + pick(18)) + "/" + (pick(2) ? "0" : "1") +
                             std::to_string(pick(3)) + "/2024";
        }
        for (int k = 0; k < 3; ++k) {
            if (k) drugs += '\n';
            // The first drug is always "(S)", so no report lacks one; the second and third are
            // "(S)" or "(C)" with equal chance.
            drugs += std::string(k == 0 || pick(2) ? "(S) " : "(C) ") + kDrugs[pick(12)];
        }
        char code[32];
        // Steps of 3 keep the codes distinct: report 0 is 3000000, report 1 is 3000003 and report
        // 19999 is 3059997. The code is written as a string, so the cell holds text and not a
        // number.
        std::snprintf(code, sizeof code, "%07zu", 3000000 + i * 3);
        // Days stop at 28, so the date exists in whichever month is drawn.
        lxw_datetime d = {2024, 1 + pick(12), 1 + pick(28), 0, 0, 0};
        worksheet_write_string(sheet, row, 0, code, nullptr);
        // Excel stores a date as a serial number; without the date format the cell would show that
        // number.
        worksheet_write_datetime(sheet, row, 1, &d, date);
        worksheet_write_string(sheet, row, 2, kTypes[pick(3)], nullptr);
        worksheet_write_number(sheet, row, 3, 18 + pick(75), nullptr);
        worksheet_write_string(sheet, row, 4, pick(2) ? "F" : "M", nullptr);
        worksheet_write_string(sheet, row, 5, reactions.c_str(), nullptr);
        worksheet_write_string(sheet, row, 6, drugs.c_str(), nullptr);
        worksheet_write_string(sheet, row, 7, pick(60) == 0 ? "Sì" : "No", nullptr);
    }
    // libxlsxwriter assembles the file when the workbook is closed, so a full disk or an
    // unwritable path shows up here. The close also frees the book, its sheet and its formats.
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
}

void bm_read(benchmark::State& s) {
    timed(s, [] { benchmark::DoNotOptimize(orva::pv::read_protocol_table(g.workbook)); });
}
// Starts from the table main has already read, so no file access is timed. The empty filters make
// the view cover the whole list, as on a first display.
void bm_expand(benchmark::State& s) {
    timed(s, [] {
        orva::pv::ProtocolLoad l = orva::pv::expand_protocol_table(g.table);
        benchmark::DoNotOptimize(orva::pv::filter_protocol(l.list, {}, {}));
    });
}
// Goes back to the workbook in each iteration, so its time covers reading as well as the work of
// bm_expand.
void bm_load(benchmark::State& s) {
    timed(s, [] {
        orva::pv::ProtocolLoad l = orva::pv::load_protocol_file(g.workbook);
        benchmark::DoNotOptimize(orva::pv::filter_protocol(l.list, {}, {}));
    });
}
void bm_filter(benchmark::State& s) {
    // Built outside the timed part, so only the filtering is measured.
    const orva::pv::ProtocolFilters f{"nausea", "", "", "amoxicillina", "", true};
    timed(s, [&] { benchmark::DoNotOptimize(orva::pv::filter_protocol(g.list, f, {})); });
}
void bm_filter_regex(benchmark::State& s) {
    // The doubled backslashes reach the expression as single ones, so the last alternative asks
    // for the literal text "(g)" rather than opening a group.
    const orva::pv::ProtocolFilters f{"2024",     "",          "shock|edema|dispnea \\(g\\)",
                                      "ramipril", "nivolumab", true};
    timed(s, [&] { benchmark::DoNotOptimize(orva::pv::filter_protocol(g.list, f, {1, 2, 3})); });
}
void bm_xlsx(benchmark::State& s) {
    const std::string out = (g.dir / "protocollo.xlsx").string();
    timed(s, [&] { orva::pv::write_protocol_workbook(out, g.list, g.all); });
}
// Writes the same list and view as bm_xlsx, so their ratio compares the two formats on equal
// content.
void bm_pdf(benchmark::State& s) {
    const std::string out = (g.dir / "protocollo.pdf").string();
    timed(s, [&] { orva::pv::write_protocol_pdf(out, g.list, g.all); });
}

// Divides two medians and prints n/a when either is absent, as when a benchmark failed or a
// command-line filter left it out, or when the divisor is not positive. The goal itself counts as
// met: 300 ms over 150 ms is 2.00x and meets 2.0. The names must match those registered in main.
void print_ratio(const MedianReporter& r, const char* label, const char* num, const char* den, double goal) {
    const auto a = r.median(num), b = r.median(den);
    if (!a || !b || *b <= 0) {
        std::printf("  %-16s n/a\n", label);
        return;
    }
    std::printf("  %-16s %6.2fx   goal <= %.1fx   %s   (%.1f ms / %.1f ms)\n", label, *a / *b, goal,
                *a / *b <= goal ? "met" : "MISSED", *a, *b);
}

// Judges one median against a limit in milliseconds. Unlike print_ratio the limit is excluded, so
// exactly 100 ms misses a goal of 100. The comparison uses the unrounded value: 100.04 prints as
// 100.0 and is missed.
void print_time(const MedianReporter& r, const char* label, const char* name, double goal_ms) {
    const auto a = r.median(name);
    if (!a) {
        std::printf("  %-16s n/a\n", label);
        return;
    }
    std::printf("  %-16s %6.1f ms   goal < %.0f ms   %s\n", label, *a, goal_ms,
                *a < goal_ms ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first, so rejected arguments end the program before the workbook is generated.
    if (!initialize_benchmarks(argc, argv)) return 2;

    // The order matters: the table is read from the generated workbook, the list is expanded from
    // that table, and the view is taken from that list.
    try {
        g.dir = make_temp_dir("orva-bench-pv");
        g.reports = env_size("ORVA_BENCH_REPORTS", 20000);
        g.workbook = (g.dir / "protocollo.xlsx").string();
        std::fprintf(stderr, "Generating %zu reports into %s ...\n", g.reports, g.workbook.c_str());
        generate(g.workbook, g.reports);
        g.table = orva::pv::read_protocol_table(g.workbook);
        g.list = orva::pv::expand_protocol_table(g.table).list;
        g.all = orva::pv::filter_protocol(g.list, {}, {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-bench-pv: %s\n", e.what());
        return 1;
    }
    std::printf("Report list: %zu reports, %zu rows once expanded; %.1f MiB file\n", g.table.row_count(),
                g.list.size(), static_cast<double>(fs::file_size(g.workbook)) / (1024.0 * 1024.0));
    // Output to a pipe or file is held in a buffer; flushing shows the summary before the long run
    // starts.
    std::fflush(stdout);

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    // One configuration for all seven benchmarks, so the medians compared below share a unit and a
    // number of repetitions.
    const auto configure = [reps](benchmark::internal::Benchmark* b) { time_in_ms(b, reps); };
    configure(benchmark::RegisterBenchmark("read", bm_read));
    configure(benchmark::RegisterBenchmark("expand", bm_expand));
    configure(benchmark::RegisterBenchmark("load", bm_load));
    configure(benchmark::RegisterBenchmark("filter", bm_filter));
    configure(benchmark::RegisterBenchmark("filter_regex", bm_filter_regex));
    configure(benchmark::RegisterBenchmark("xlsx", bm_xlsx));
    configure(benchmark::RegisterBenchmark("pdf", bm_pdf));

    // Collects the medians while the benchmarks run, so the ratios can be asked for only after
    // run_benchmarks returns.
    MedianReporter reporter(console_output());
    run_benchmarks(reporter);

    std::printf("\nMedian real time of %d repetitions:\n", reps);
    print_ratio(reporter, "expand / read", "expand", "read", 2.0);
    // The goal follows from the one above: one read plus an expansion of at most two reads makes
    // 3.
    print_ratio(reporter, "load / read", "load", "read", 3.0);
    print_time(reporter, "filter", "filter", 100);
    print_time(reporter, "filter_regex", "filter_regex", 100);
    print_ratio(reporter, "pdf / xlsx", "pdf", "xlsx", 3.0);
    // Kept in a variable so that the temporary folder is dealt with before the result becomes the
    // exit status.
    const int rc = print_failures(reporter);
    remove_unless_kept(g.dir);
    return rc;
}
