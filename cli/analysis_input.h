#pragma once
// What the enrolment-tool commands (enrolment, ttd) take in common: FILE,
// loaded as the tool loads it, and the chart threshold.

#include <optional>

#include "cli/args.h"
#include "cli/cli_output.h"
#include "core/analyses/enrolment_curve.h"

namespace orva::cli {

// --threshold of the enrolment chart: a whole number of days >= 1, or
// kDefaultEnrolmentThreshold when not given. Throws UsageError otherwise.
int threshold_option(const ParsedArguments& args);

// Loads FILE (the first positional argument) as the enrolment tool does;
// with --exclude-single-delivery the rows the universal working file marks
// are left out. When the file cannot be loaded: shows the load error on
// `out`, prints the JSON error document with --json, and returns nullopt
// (the command then exits with kExitInput).
std::optional<analyses::EnrolmentCurve> load_analysis_input(CliOutput& out, const ParsedArguments& args);

}  // namespace orva::cli
