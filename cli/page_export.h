#pragma once
// The interactive-page exports of the adherence and cohort commands, with
// the messages of their windows' "🌐 Salva HTML".

#include <functional>
#include <string>

#include "cli/cli_output.h"

namespace orva::cli {

// Refuses the page at `path` when the chart component is missing; otherwise
// runs `write`, which writes it. Shows the refusal, the write error or the
// saved message on `out` and returns whether the page was written.
bool write_page(CliOutput& out, const std::string& path, const std::function<void()>& write);

}  // namespace orva::cli
