#pragma once
// Runs the built orva-batch as a user would, through the shell, and captures
// what it printed: the command-line tests check exit status, stdout and
// stderr together.

#include <string>
#include <vector>

#include "table_fixtures.h"

namespace orva::test {

struct BatchRun {
    int exit_code = -1;  // -1 when the process did not exit normally
    std::string out;     // stdout
    std::string err;     // stderr
};

// Runs orva-batch with `args` (each passed as one word, quoted for the
// shell). Its output goes through out.txt and err.txt in `dir`, which are
// overwritten on every run.
BatchRun run_batch(const TempDir& dir, const std::vector<std::string>& args);

}  // namespace orva::test
