#pragma once
// What the two pharmacovigilance commands (severity, adr) share: options
// given more than once, the exit status
// of a command that played a window.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_output.h"
#include "commands.h"
#include "reading/table.h"

namespace orva::cli {

// Takes every "OPTION VALUE" (or "OPTION=VALUE") out of `args`, in order,
// and returns the values. Throws UsageError when the last one has no value.
std::vector<std::string> take_repeated_option(Arguments& args, const std::string& option);

// kExitInput when any message of kind "error" was shown, otherwise kExitOk.
int exit_status(const CliOutput& out);

// Prints `help` and returns true when `args` asks for it (--help or -h).
bool print_help_if_asked(const Arguments& args, const char* help);

}  // namespace orva::cli
