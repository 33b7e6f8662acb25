#include "common/console.h"

#include <cstdio>

namespace orva {
namespace {
ConsoleSink& current_sink() {
    static ConsoleSink sink = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    };
    return sink;
}
}  // namespace

void console_line(std::string_view line) {
    if (auto& s = current_sink()) s(line);
}

ScopedConsoleSink::ScopedConsoleSink(ConsoleSink sink) : m_previous(std::move(current_sink())) {
    current_sink() = std::move(sink);
}

ScopedConsoleSink::~ScopedConsoleSink() { current_sink() = std::move(m_previous); }

}  // namespace orva
