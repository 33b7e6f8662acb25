/*
 * Sets up Google Benchmark, runs what was registered and turns failures into an exit code, with
 * helpers for settings, temporary folders and memory figures. A benchmark calls
 * initialize_benchmarks first, registers its functions through time_in_ms, and then calls
 * run_benchmarks once, because that also shuts the library down. The memory helpers read and reset
 * Linux's /proc entries for the calling process, so a clean figure needs run_self to start the
 * executable again and hand back its output.
 */
#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "core/platform/child_process.h"

namespace fs = std::filesystem;

namespace orva::bench {

std::size_t env_size(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (!end || *end || n == 0) {
        std::fprintf(stderr, "%s is not a positive number (%s): using %zu\n", name, v, fallback);
        return fallback;
    }
    return static_cast<std::size_t>(n);
}

bool initialize_benchmarks(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name, ahead of the user's own flags.
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    // Initialize takes out the flags it recognises and lowers count, so whatever is left is an
    // unknown argument.
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

void time_in_ms(benchmark::internal::Benchmark* b, int reps) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(reps)->DisplayAggregatesOnly(true);
}

benchmark::ConsoleReporter::OutputOptions console_output() {
    return isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                 : benchmark::ConsoleReporter::OO_Tabular;
}

void run_benchmarks(MedianReporter& reporter) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

int print_failures(const MedianReporter& reporter) {
    for (const auto& [name, message] : reporter.failed())
        std::printf("  %s failed: %s\n", name.c_str(), message.c_str());
    return reporter.failed().empty() ? 0 : 1;
}

double median_of(std::vector<double> v) {
    // Without this, the even branch would index below zero.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // 3, 1, 2 gives 2; 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

fs::path make_temp_dir(const std::string& prefix) {
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    return tmpl;
}

void remove_unless_kept(const fs::path& dir) {
    if (std::getenv("ORVA_BENCH_KEEP")) {
        std::printf("Kept %s\n", dir.string().c_str());
        return;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(key);
    // The colon must follow the key directly, so a key that is only the start of a longer field
    // name does not match. "VmHWM:   5120 kB" gives 5120.
    while (std::getline(in, line))
        if (line.compare(0, len, key) == 0 && line.size() > len && line[len] == ':')
            return std::strtol(line.c_str() + len + 1, nullptr, 10);
    return -1;
}

void reset_peak_rss() {
    // The temporary stream closes at the end of the statement, so the reset is done before the
    // caller goes on.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::optional<std::string> run_self(const std::vector<std::string>& args) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    platform::ChildSpec spec;
    spec.argv.push_back(self.string());
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    try {
        platform::ChildProcess child(spec);
        // No deadline worth the name: a measurement takes as long as it takes.
        const std::optional<int> status =
            child.wait_until(std::chrono::steady_clock::now() + std::chrono::hours(24));
        // Passed on before the status is looked at, so that a failed child's message is still
        // seen.
        if (!child.err().empty()) std::fputs(child.err().c_str(), stderr);
        if (!status || *status != 0) return std::nullopt;
        return child.out();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return std::nullopt;
    }
}

}  // namespace orva::bench
