#pragma once
// Diagnostic console lines ("DEBUG:", "STATUS:", "WARNING:"). They never
// replace a message box. By default they go to stderr; the command-line tool
// and the tests install a sink to collect them.
//
// Sinks are per thread: a ScopedConsoleSink catches the lines of the thread
// that installed it. A thread without one writes to stderr. Work moved to a
// worker thread (a long load) installs a sink there that hands its lines
// back to the thread that started it.

#include <functional>
#include <string>
#include <string_view>

namespace orva::common {

using ConsoleSink = std::function<void(std::string_view line)>;

// Writes one line to the current thread's sink.
void console_line(std::string_view line);

// Installs `sink` for the calling thread for the lifetime of this object,
// restoring the thread's previous sink afterwards. Create and destroy it on
// the same thread.
class ScopedConsoleSink {
public:
    explicit ScopedConsoleSink(ConsoleSink sink);
    ~ScopedConsoleSink();
    ScopedConsoleSink(const ScopedConsoleSink&) = delete;
    ScopedConsoleSink& operator=(const ScopedConsoleSink&) = delete;

private:
    ConsoleSink m_sink;
    ConsoleSink* m_previous;
};

}  // namespace orva::common
