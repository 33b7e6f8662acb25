#pragma once
// Runs the built orva-batch as a user would, through the shell, and captures
// what it printed: the command-line tests check exit status, stdout and
// stderr together.

#include <optional>
#include <string>
#include <utility>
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

// Where and with what environment a run happens: the working folder ("" for the test's own) and
// variables set (a value) or removed (nullopt) for the run.
struct BatchEnvironment {
    std::string working_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> variables;
};
BatchRun run_batch(const TempDir& dir, const std::vector<std::string>& args, const BatchEnvironment& env);

}  // namespace orva::test
