// orva-bench: the costs of reading, loading and writing a universal working
// file, each against the cheapest thing that does the same work, measured
// side by side in one process, repetitions interleaved in random order.
//
// At every size of ORVA_BENCH_SIZES (records; 100000,200000,500000,1000000
// by default), on one generated file each:
//
//   unzip/N       `unzip -p FILE xl/worksheets/sheet1.xml xl/sharedStrings.xml
//                 > /dev/null` in a child process (wall clock): the baseline
//   load/N        the dashboard's whole load (run_universal_load: read,
//                 normalise, validate, previews, drug list, statistics, short
//                 treatments, date span)
//   read/N        read_workbook_table alone (the fast scanner)
//   read_expat/N  the same read through the reference scanner over expat
//
// and at the primary size (ORVA_BENCH_ROWS, default 200000) also:
//
//   inflate      inflate the sheet XML and shared strings (libzip, zlib)
//   floor        the same, with an empty expat pass over both
//   bare_write   a plain libxlsxwriter loop writing the table's cells
//   write        our workbook writer on the same table
//
// It reports load/unzip, read/unzip, read_expat/read, load/read and
// write/bare_write, the time per 100,000 records at every size (linear
// growth keeps it flat), then the peak memory added by one load (in a fresh
// child process, so the other benchmarks do not pollute it) against the
// sheet's uncompressed XML.
//
// Environment: ORVA_BENCH_SIZES, ORVA_BENCH_ROWS, ORVA_BENCH_FILE (time this
// workbook alone instead of generating any; the floor expects its first
// sheet at xl/worksheets/sheet1.xml), ORVA_BENCH_REPS (repetitions, default
// 5). Google Benchmark flags (--benchmark_filter, --benchmark_out, ...) pass
// through. The goal of load/unzip depends on the cores the process may run
// on (taskset): 1.0x with 4 or more, 2.0x with fewer.
//
// `orva-bench --measure-load FILE` and `--measure-read FILE` are the child's
// modes: one load (or read) of FILE, printing "baseline_kib peak_kib rows".

#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/common/console.h"
#include "core/export/xlsx_writer.h"
#include "core/reading/table.h"
#include "core/reading/workbook_reader.h"
#include "core/reading/xlsx_reader.h"
#include "core/shell/dashboard_state.h"
#include "core/shell/universal_load.h"
#include "generator_support.h"
#include "harness.h"
#include "universal_generator.h"

namespace fs = std::filesystem;
using namespace orva::bench;

namespace {

constexpr const char* kSheetPart = "xl/worksheets/sheet1.xml";
constexpr const char* kSharedStringsPart = "xl/sharedStrings.xml";

struct SizedFile {
    std::string workbook;
    std::size_t rows = 0;  // data rows of its first sheet
    std::uint64_t sheet_xml_bytes = 0;
    std::uint64_t shared_strings_bytes = 0;
};

struct Fixture {
    fs::path dir;          // temporary folder for the files written, removed at exit
    std::string workbook;  // the primary file: floor, inflate and the writers
    std::size_t rows = 0;
    std::uint64_t sheet_xml_bytes = 0;
    std::uint64_t shared_strings_bytes = 0;
    orva::reading::Table table;    // read once, the input of both writers
    std::vector<SizedFile> sizes;  // every file of the size series, the primary one among them
};

Fixture g_fixture;

std::uint64_t entry_size(zip_t* zip, const char* name) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
    return st.size;
}

// ---------------------------------------------------------------- floor

// Inflates one part and runs expat over it with no handlers: what any
// streaming reader must pay at least. Returns the inflated bytes, 0 when the
// part is missing; throws when the XML is not well-formed.
std::uint64_t scan_part(zip_t* zip, const char* name, bool parse) {
    zip_file_t* f = zip_fopen(zip, name, 0);
    if (!f) return 0;
    if (!parse) {
        // Inflate alone: splits the floor into its zlib and its expat shares.
        std::vector<char> buf(256 * 1024);
        std::uint64_t total = 0;
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buf.data(), buf.size())) > 0) total += static_cast<std::uint64_t>(n);
        zip_fclose(f);
        if (n < 0) throw std::runtime_error(std::string("floor: cannot inflate ") + name);
        return total;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        zip_fclose(f);
        throw std::runtime_error("floor: out of memory");
    }
    constexpr int kChunk = 256 * 1024;
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        void* buf = XML_GetBuffer(parser, kChunk);
        if (!buf) {
            ok = false;
            break;
        }
        const zip_int64_t n = zip_fread(f, buf, kChunk);
        if (n < 0) {
            ok = false;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        if (n == 0) break;
    }
    XML_ParserFree(parser);
    zip_fclose(f);
    if (!ok) throw std::runtime_error(std::string("floor: cannot scan ") + name);
    return total;
}

void run_floor(benchmark::State& state, bool parse) {
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        int err = 0;
        zip_t* zip = zip_open(g_fixture.workbook.c_str(), ZIP_RDONLY, &err);
        if (!zip) {
            state.SkipWithError("floor: zip_open failed");
            return;
        }
        try {
            bytes += scan_part(zip, kSharedStringsPart, parse);
            bytes += scan_part(zip, kSheetPart, parse);
        } catch (const std::exception& e) {
            zip_close(zip);
            state.SkipWithError(e.what());
            return;
        }
        zip_close(zip);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void bm_floor(benchmark::State& state) {
    run_floor(state, true);
}
void bm_inflate(benchmark::State& state) {
    run_floor(state, false);
}

// ---------------------------------------------------------------- the size series

// `unzip -p FILE sheet sharedStrings > /dev/null` in a child process.
void bm_unzip(benchmark::State& state, const SizedFile* f) {
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid < 0) {
            state.SkipWithError("unzip: fork failed");
            return;
        }
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDOUT_FILENO);
            execlp("unzip", "unzip", "-p", f->workbook.c_str(), kSheetPart, kSharedStringsPart,
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("unzip failed (is the unzip package installed?)");
            return;
        }
    }
}

void bm_read(benchmark::State& state, const SizedFile* f) {
    for (auto _ : state) {
        try {
            orva::reading::Table t = orva::reading::read_workbook_table(f->workbook);
            if (t.row_count() != f->rows) {
                state.SkipWithError("read: unexpected row count");
                return;
            }
            benchmark::DoNotOptimize(t);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>((f->sheet_xml_bytes + f->shared_strings_bytes) * state.iterations()));
}

// The read through the reference scanner over expat (the reader before the
// fast scanner, still there to check it against).
void bm_read_expat(benchmark::State& state, const SizedFile* f) {
    for (auto _ : state) {
        try {
            auto package =
                orva::reading::xlsx::Package::open_file(f->workbook, orva::reading::xlsx::Limits{});
            orva::reading::xlsx::ReadTuning tuning;
            tuning.path = orva::reading::xlsx::ScanPath::Reference;
            auto sheets = orva::reading::xlsx::read_package(*package, orva::reading::SheetChoice::by_index(0),
                                                            1, {}, nullptr, tuning);
            if (sheets.empty() || sheets[0].table.row_count() != f->rows) {
                state.SkipWithError("read_expat: unexpected row count");
                return;
            }
            benchmark::DoNotOptimize(sheets);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void bm_load(benchmark::State& state, const SizedFile* f) {
    // The load writes console lines; a sink that drops them keeps the
    // terminal readable and costs what the dashboard's own sink costs.
    orva::common::ScopedConsoleSink quiet([](std::string_view) {});
    const orva::shell::LoadSettings settings;  // cycle 28 days, threshold 4, filter off
    const orva::shell::DashboardLabels before = orva::shell::reset_labels(
        orva::shell::initial_labels(settings.gciclo, settings.short_threshold), settings.short_threshold);
    for (auto _ : state) {
        orva::shell::UniversalLoadResult r = orva::shell::run_universal_load(f->workbook, settings, before);
        if (r.error) {
            state.SkipWithError(("load: " + *r.error).c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}

// ---------------------------------------------------------------- writes

// The cheapest write of the same cells: same kinds, date-times and times with
// one number format each, the header as plain texts, no other styles.
void bare_write(const orva::reading::Table& t, const std::string& out) {
    lxw_workbook* book = workbook_new(out.c_str());
    if (!book) throw std::runtime_error("bare write: cannot create " + out);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date_format = workbook_add_format(book);
    format_set_num_format(date_format,
                          orva::exports::kDateTimeNumberFormat);  // what write_table gives date-times
    lxw_format* time_format = workbook_add_format(book);
    format_set_num_format(time_format, orva::exports::kTimeNumberFormat);
    const lxw_error err = orva::bench::write_cells_plainly(sheet, t, true, date_format, time_format);
    const lxw_error closed = workbook_close(book);
    if (err) throw std::runtime_error(std::string("bare write: ") + lxw_strerror(err));
    if (closed) throw std::runtime_error(std::string("bare write: ") + lxw_strerror(closed));
}

void bm_bare_write(benchmark::State& state) {
    const std::string out = (g_fixture.dir / "bare.xlsx").string();
    for (auto _ : state) {
        try {
            bare_write(g_fixture.table, out);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void bm_write(benchmark::State& state) {
    const std::string out = (g_fixture.dir / "ours.xlsx").string();
    for (auto _ : state) {
        try {
            orva::exports::XlsxWriter writer(out);
            orva::exports::write_table(writer.add_sheet(), g_fixture.table);
            writer.save();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

// ---------------------------------------------------------------- reporting

// ---------------------------------------------------------------- memory

int measure_main(const char* mode, const char* file) {
    orva::common::ScopedConsoleSink quiet([](std::string_view) {});
    const long baseline = status_kib("VmRSS");
    try {
        std::size_t rows = 0;
        if (std::strcmp(mode, "--measure-load") == 0) {
            const orva::shell::UniversalLoadResult r =
                orva::shell::run_universal_load(file, orva::shell::LoadSettings{}, {});
            if (r.error) throw std::runtime_error(*r.error);
            rows = r.table->row_count();
        } else {
            rows = orva::reading::read_workbook_table(file).row_count();
        }
        const long peak = status_kib("VmHWM");
        std::printf("%ld %ld %zu\n", baseline, peak, rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

struct MemoryFigure {
    long baseline_kib = 0;
    long peak_kib = 0;
};

// Runs `self MODE file` and parses its line.
std::optional<MemoryFigure> measure_in_child(const char* mode, const std::string& file) {
    const auto out = run_self({mode, file});
    if (!out) return std::nullopt;
    MemoryFigure m;
    std::istringstream line(*out);
    if (!(line >> m.baseline_kib >> m.peak_kib)) return std::nullopt;
    return m;
}

// ---------------------------------------------------------------- set-up

std::vector<std::size_t> env_sizes() {
    const char* v = std::getenv("ORVA_BENCH_SIZES");
    const std::string text = v && *v ? v : "100000,200000,500000,1000000";
    std::vector<std::size_t> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        char* end = nullptr;
        const unsigned long long n = std::strtoull(item.c_str(), &end, 10);
        if (item.empty() || !end || *end || n == 0 || n >= 1'048'575)
            throw std::runtime_error("ORVA_BENCH_SIZES: not a record count: '" + item + "'");
        out.push_back(static_cast<std::size_t>(n));
        at = comma + 1;
    }
    return out;
}

SizedFile describe(const std::string& workbook) {
    SizedFile f;
    f.workbook = workbook;
    int err = 0;
    zip_t* zip = zip_open(workbook.c_str(), ZIP_RDONLY, &err);
    if (!zip) throw std::runtime_error("cannot open " + workbook);
    f.sheet_xml_bytes = entry_size(zip, kSheetPart);
    f.shared_strings_bytes = entry_size(zip, kSharedStringsPart);
    zip_close(zip);
    f.rows = orva::reading::read_workbook_table(workbook).row_count();
    return f;
}

void prepare_fixture() {
    g_fixture.dir = make_temp_dir("orva-bench");

    std::size_t primary = 0;
    if (const char* given = std::getenv("ORVA_BENCH_FILE"); given && *given) {
        g_fixture.sizes.push_back(describe(given));
    } else {
        const std::size_t primary_rows = env_size("ORVA_BENCH_ROWS", orva::bench::kDefaultRows);
        std::vector<std::size_t> sizes = env_sizes();
        if (std::find(sizes.begin(), sizes.end(), primary_rows) == sizes.end()) sizes.push_back(primary_rows);
        std::sort(sizes.begin(), sizes.end());
        for (const std::size_t rows : sizes) {
            const std::string path =
                (g_fixture.dir / ("universal-" + std::to_string(rows) + ".xlsx")).string();
            std::fprintf(stderr, "Generating %zu records into %s ...\n", rows, path.c_str());
            orva::bench::generate_universal_workbook(path, rows);
            if (rows == primary_rows) primary = g_fixture.sizes.size();
            g_fixture.sizes.push_back(describe(path));
        }
    }
    const SizedFile& p = g_fixture.sizes[primary];
    g_fixture.workbook = p.workbook;
    g_fixture.sheet_xml_bytes = p.sheet_xml_bytes;
    g_fixture.shared_strings_bytes = p.shared_strings_bytes;
    g_fixture.table = orva::reading::read_workbook_table(g_fixture.workbook);
    g_fixture.rows = g_fixture.table.row_count();
}

// CPUs this process may run on (taskset restricts them).
int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

double mib(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// goal 0: no goal, the ratio is only reported.
void print_ratio(const MedianReporter& rep, const std::string& label, const std::string& num,
                 const std::string& den, double goal) {
    const auto a = rep.median(num);
    const auto b = rep.median(den);
    if (!a || !b || *b <= 0) {
        std::printf("  %-30s  n/a (%s or %s did not run)\n", label.c_str(), num.c_str(), den.c_str());
        return;
    }
    const double ratio = *a / *b;
    if (goal > 0)
        std::printf("  %-30s %6.2fx   goal <= %.1fx   %-6s   (%.1f ms / %.1f ms)\n", label.c_str(), ratio,
                    goal, ratio <= goal ? "met" : "MISSED", *a, *b);
    else
        std::printf("  %-30s %6.2fx                         (%.1f ms / %.1f ms)\n", label.c_str(), ratio, *a,
                    *b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 &&
        (std::strcmp(argv[1], "--measure-load") == 0 || std::strcmp(argv[1], "--measure-read") == 0))
        return measure_main(argv[1], argv[2]);

    if (!initialize_benchmarks(argc, argv)) return 2;

    int rc = 0;
    try {
        prepare_fixture();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-bench: %s\n", e.what());
        std::error_code ec;
        if (!g_fixture.dir.empty()) fs::remove_all(g_fixture.dir, ec);
        return 1;
    }

    const int reps = static_cast<int>(env_size("ORVA_BENCH_REPS", 5));
    const auto configure = [reps](benchmark::internal::Benchmark* b) { time_in_ms(b, reps); };
    for (const SizedFile& f : g_fixture.sizes) {
        const std::string n = "/" + std::to_string(f.rows);
        configure(benchmark::RegisterBenchmark(("unzip" + n).c_str(), bm_unzip, &f));
        configure(benchmark::RegisterBenchmark(("load" + n).c_str(), bm_load, &f));
        configure(benchmark::RegisterBenchmark(("read" + n).c_str(), bm_read, &f));
        configure(benchmark::RegisterBenchmark(("read_expat" + n).c_str(), bm_read_expat, &f));
    }
    configure(benchmark::RegisterBenchmark("inflate", bm_inflate));
    configure(benchmark::RegisterBenchmark("floor", bm_floor));
    configure(benchmark::RegisterBenchmark("bare_write", bm_bare_write));
    configure(benchmark::RegisterBenchmark("write", bm_write));

    const int cpus = usable_cpus();
    std::printf("Machine: %d CPUs usable by this process (%u online)\n", cpus,
                std::thread::hardware_concurrency());
    for (const SizedFile& f : g_fixture.sizes)
        std::printf("Workbook %s\n  %zu records; %s %.1f MiB, %s %.1f MiB uncompressed; %.1f MiB file\n",
                    f.workbook.c_str(), f.rows, kSheetPart, mib(f.sheet_xml_bytes), kSharedStringsPart,
                    mib(f.shared_strings_bytes), mib(fs::file_size(f.workbook)));
    std::fflush(stdout);

    MedianReporter reporter(console_output());
    run_benchmarks(reporter);

    const double load_goal = cpus >= 4 ? 1.0 : 2.0;
    std::printf("\nRatios (median real time of %d repetitions; %d CPUs):\n", reps, cpus);
    for (const SizedFile& f : g_fixture.sizes) {
        const std::string n = "/" + std::to_string(f.rows);
        print_ratio(reporter, "load / unzip" + n, "load" + n, "unzip" + n, load_goal);
        print_ratio(reporter, "read / unzip" + n, "read" + n, "unzip" + n, 0);
        print_ratio(reporter, "read_expat / read" + n, "read_expat" + n, "read" + n, 0);
        print_ratio(reporter, "load / read" + n, "load" + n, "read" + n, 0);
    }
    print_ratio(reporter, "write / bare_write", "write", "bare_write", 1.3);

    std::printf("\nTime per 100,000 records (flat when the time grows linearly):\n");
    std::printf("  %10s %12s %12s %12s %12s\n", "records", "unzip ms", "load ms", "read ms", "read_expat ms");
    for (const SizedFile& f : g_fixture.sizes) {
        const std::string n = "/" + std::to_string(f.rows);
        auto per = [&](const std::string& name) {
            const auto ms = reporter.median(name + n);
            return ms ? *ms * 100000.0 / static_cast<double>(f.rows) : -1.0;
        };
        std::printf("  %10zu %12.1f %12.1f %12.1f %12.1f\n", f.rows, per("unzip"), per("load"), per("read"),
                    per("read_expat"));
    }
    rc = print_failures(reporter);

    std::printf("\nPeak memory added by one load, in a fresh process, against the sheet's XML:\n");
    for (const SizedFile& f : g_fixture.sizes) {
        const auto mem = measure_in_child("--measure-load", f.workbook);
        if (mem && f.sheet_xml_bytes > 0) {
            const double used = static_cast<double>(mem->peak_kib - mem->baseline_kib) * 1024.0;
            const double ratio = used / static_cast<double>(f.sheet_xml_bytes);
            std::printf(
                "  %-30s %6.2fx   goal <= 1.0x   %-6s   (%.1f MiB over a %.1f MiB baseline; sheet XML %.1f "
                "MiB)\n",
                ("load peak RSS / XML /" + std::to_string(f.rows)).c_str(), ratio,
                ratio <= 1.0 ? "met" : "MISSED", used / (1024.0 * 1024.0),
                static_cast<double>(mem->baseline_kib) / 1024.0, mib(f.sheet_xml_bytes));
        } else {
            std::printf("  load peak RSS /%zu: n/a (the child load failed)\n", f.rows);
            rc = 1;
        }
    }

    remove_unless_kept(g_fixture.dir);
    return rc;
}
