/*
 * Sends a line to the sink a thread-local pointer names, so one thread's sinks nest like a stack,
 * each restoring the one before.
 */
#include "core/common/console.h"

#include <cstdio>
#include <mutex>

namespace orva::common {
namespace {

thread_local ConsoleSink* t_sink = nullptr;

void write_stderr(std::string_view line) {
    // Whole lines, even when two threads write at once.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

void console_line(std::string_view line) {
    // An installed but empty sink swallows the line; it does not fall back to stderr.
    if (!t_sink) {
        write_stderr(line);
    } else if (*t_sink) {
        (*t_sink)(line);
    }
}

ScopedConsoleSink::ScopedConsoleSink(ConsoleSink sink) : m_sink(std::move(sink)), m_previous(t_sink) {
    t_sink = &m_sink;
}

ScopedConsoleSink::~ScopedConsoleSink() {
    t_sink = m_previous;
}

}  // namespace orva::common
