#pragma once
// A few independent computations run at the same time, one thread each
// (the calling thread runs the first), for the load computations that read
// one table without changing it. Returns when every job has ended, with the
// exception each one threw (nullptr for those that ended normally), so the
// caller can apply the results in its own order and fail where a single
// thread would have failed. No thread outlives the call; where a thread
// cannot be started its job runs on the calling thread.

#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace orva::common {

inline std::vector<std::exception_ptr> run_concurrently(const std::vector<std::function<void()>>& jobs) {
    std::vector<std::exception_ptr> errors(jobs.size());
    auto run = [&](std::size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> inline_jobs;
    threads.reserve(jobs.size());
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (const std::system_error&) {
            inline_jobs.push_back(i);
        }
    }
    if (!jobs.empty()) run(0);
    for (auto i : inline_jobs) run(i);
    for (auto& t : threads) t.join();
    return errors;
}

// Rethrows the first exception of run_concurrently's answer, if any.
inline void rethrow_first(const std::vector<std::exception_ptr>& errors) {
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace orva::common
