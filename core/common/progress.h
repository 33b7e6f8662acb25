#pragma once
// Progress and cancellation of long work (a million-row workbook read, the
// computations after it) shared between the thread doing the work and the
// window that shows a progress bar with "Annulla".
//
// The work side reports units done (bytes of the parts read) against a total
// and calls check_cancel() between small steps; once the user has cancelled,
// check_cancel() throws Cancelled and the work unwinds without a result. The
// showing side polls done() / total() and calls request_cancel(). Every
// member may be used from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace orva::common {

// Work stopped because the user cancelled it. Not a failure: whoever started
// the work keeps the state it had before and shows no message.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("Operazione annullata") {}
};

class ProgressState {
public:
    // --- work side
    void add_total(std::uint64_t units) { m_total.fetch_add(units, std::memory_order_relaxed); }
    void advance(std::uint64_t units) {
        m_done.fetch_add(units, std::memory_order_relaxed);
        if (m_observer) m_observer(*this);
    }
    // What the work is doing now, when it is not the caller's own label
    // ("Pre-elaborazione del file..."); empty to go back to that label.
    void set_stage(std::string text) {
        std::lock_guard lock(m_stage_mutex);
        m_stage = std::move(text);
    }
    // Throws Cancelled once request_cancel() has been called.
    void check_cancel() const {
        if (m_cancel.load(std::memory_order_relaxed)) throw Cancelled();
    }

    // --- showing side
    void request_cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancel_requested() const { return m_cancel.load(std::memory_order_relaxed); }
    std::uint64_t done() const { return m_done.load(std::memory_order_relaxed); }
    // 0 while unknown.
    std::uint64_t total() const { return m_total.load(std::memory_order_relaxed); }
    std::string stage() const {
        std::lock_guard lock(m_stage_mutex);
        return m_stage;
    }

    // Called on the working thread after every advance(). Set before the work
    // starts; tests use it to hold the work at a known point.
    void set_observer(std::function<void(const ProgressState&)> observer) {
        m_observer = std::move(observer);
    }

private:
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_total{0};
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_stage_mutex;
    std::string m_stage;
    std::function<void(const ProgressState&)> m_observer;
};

// Null-safe forms for work that may run without anyone watching.
inline void check_cancel(const ProgressState* p) {
    if (p) p->check_cancel();
}
inline void report_progress(ProgressState* p, std::uint64_t units) {
    if (p) p->advance(units);
}
inline void add_progress_total(ProgressState* p, std::uint64_t units) {
    if (p) p->add_total(units);
}

}  // namespace orva::common
