#pragma once
// What every benchmark of the suite shares: the environment settings, Google Benchmark set up to
// interleave repetitions, the timing every benchmark uses, the median reporter, the temporary
// folder of generated files, the failures after a run, and the peak memory of a piece of work
// measured in a fresh child process of the benchmark itself.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "median_reporter.h"

namespace orva::bench {

// The positive whole number in environment variable `name`; `fallback` when it is not set, and,
// with a line on stderr, when it is not a positive whole number.
std::size_t env_size(const char* name, std::size_t fallback);

// Google Benchmark's set-up, its flags passing through, with the repetitions of all benchmarks run
// interleaved in random order: a change in the machine's load during the run falls on both sides
// of every ratio instead of on one benchmark (a flag given on the command line comes later and
// wins). False when an argument is not recognised; the benchmark then exits with 2.
bool initialize_benchmarks(int argc, char** argv);

// The timing of every benchmark: milliseconds of real time, `reps` repetitions, only their
// aggregates shown.
void time_in_ms(benchmark::internal::Benchmark* b, int reps);

// Runs `body` once per iteration of `state`; an exception skips the benchmark with its message.
template <class F>
void timed(benchmark::State& state, F body) {
    for (auto _ : state) {
        try {
            body();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

// Google Benchmark's tabular console output, coloured on a terminal.
benchmark::ConsoleReporter::OutputOptions console_output();

// Runs every registered benchmark through `reporter`, then shuts Google Benchmark down.
void run_benchmarks(MedianReporter& reporter);

// Prints "  NAME failed: MESSAGE" for each benchmark that failed; 1 when any did, else 0.
int print_failures(const MedianReporter& reporter);

// The median of the times of a benchmark timed by hand (the mean of the two middle ones for an
// even count); 0 for none.
double median_of(std::vector<double> values);

// A new folder "{prefix}-XXXXXX" in the temporary folder. Throws when it cannot be made.
std::filesystem::path make_temp_dir(const std::string& prefix);

// Removes `dir` and everything in it, unless ORVA_BENCH_KEEP is set: then prints "Kept DIR".
void remove_unless_kept(const std::filesystem::path& dir);

// ---------------------------------------------------------------------------
// Memory, measured in a fresh process so that the other benchmarks do not pollute it.

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it is not there.
long status_kib(const char* key);

// Resets the peak resident size (VmHWM) to the present one.
void reset_peak_rss();

// Runs this benchmark's own executable with `args` (its child mode) and returns what it printed
// on stdout, or nullopt when it could not be started or did not exit with 0. Its stderr goes to
// this process's stderr.
std::optional<std::string> run_self(const std::vector<std::string>& args);

}  // namespace orva::bench
