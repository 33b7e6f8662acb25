#pragma once
// Diagnostic console lines ("DEBUG:", "STATUS:", "WARNING:"). They never
// replace a message box. By default they go to stderr; the command-line tool
// and the tests install a sink to collect them.

#include <functional>
#include <string>
#include <string_view>

namespace orva {

using ConsoleSink = std::function<void(std::string_view line)>;

// Writes one line to the current sink.
void console_line(std::string_view line);

// Installs `sink` for the lifetime of this object, restoring the previous
// sink afterwards. Not thread-safe: console lines come from the GUI thread.
class ScopedConsoleSink {
public:
    explicit ScopedConsoleSink(ConsoleSink sink);
    ~ScopedConsoleSink();
    ScopedConsoleSink(const ScopedConsoleSink&) = delete;
    ScopedConsoleSink& operator=(const ScopedConsoleSink&) = delete;

private:
    ConsoleSink m_previous;
};

}  // namespace orva
