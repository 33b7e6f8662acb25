#pragma once
// What the two pharmacovigilance commands (severity, adr) share: the steps
// after the window's own (another load, the three exports, the output) and the
// exit status of a command that played a window.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "core/reading/table.h"

namespace orva::cli {

// kExitInput when any message of kind "error" was shown, otherwise kExitOk.
int exit_status(const CliOutput& out);

// The last steps of both commands, in this order: --reload, --xlsx, --pdf,
// --html, then the JSON document (--json) or the plain text; returns the
// exit status. `Run` has load, export_workbook, export_pdf, export_html,
// json and print_text.
template <class Run>
int finish_pv_run(Run& run, CliOutput& out, const ParsedArguments& a) {
    if (const auto reload = a.value("--reload")) run.load(*reload);
    if (const auto p = a.value("--xlsx")) run.export_workbook(*p);
    if (const auto p = a.value("--pdf")) run.export_pdf(*p);
    if (const auto p = a.value("--html")) run.export_html(*p);
    if (a.has("--json"))
        out.print_json(run.json(), run.streamed());
    else
        run.print_text();
    return exit_status(out);
}

}  // namespace orva::cli
