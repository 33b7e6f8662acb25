#pragma once
// The console reporter of the analysis benchmarks: Google Benchmark's usual output, plus the median
// real time of each benchmark (in its display unit) for the ratios printed after the run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orva::bench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred)
                m_failed[name] = run.error_message;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                m_single[name] = run.GetAdjustedRealTime();  // a run without repetitions
        }
    }

    std::optional<double> median(const std::string& name) const {
        if (m_failed.count(name)) return std::nullopt;
        if (auto it = m_median.find(name); it != m_median.end()) return it->second;
        if (auto it = m_single.find(name); it != m_single.end()) return it->second;
        return std::nullopt;
    }
    const std::map<std::string, std::string>& failed() const { return m_failed; }

    // "  label   1.23x   goal <= 1.5x   met   (a ms / b ms)"
    void print_ratio(const char* label, const char* num, const char* den, double goal,
                     const char* unit = "ms") const {
        const auto a = median(num);
        const auto b = median(den);
        if (!a || !b || *b <= 0) {
            std::printf("  %-26s  n/a (%s or %s did not run)\n", label, num, den);
            return;
        }
        const double ratio = *a / *b;
        std::printf("  %-26s %6.2fx   goal <= %.1fx   %s   (%.2f %s / %.2f %s)\n", label, ratio, goal,
                    ratio <= goal ? "met" : "MISSED", *a, unit, *b, unit);
    }

private:
    std::map<std::string, double> m_median, m_single;
    std::map<std::string, std::string> m_failed;
};

}  // namespace orva::bench
