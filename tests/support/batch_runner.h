#pragma once
// Runs the built orva-batch as a user would, through the shell, and captures
// what it printed: the command-line tests check exit status, stdout and
// stderr together.

#include <nlohmann/json.hpp>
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

// Runs orva-batch with `args` and checks (EXPECT) that it ends with `exit_code` and that its
// stderr holds `stderr_text`; the run is returned for further checks.
BatchRun run_batch_expecting(const TempDir& dir, const std::vector<std::string>& args, int exit_code,
                             const std::string& stderr_text);

// The JSON a run printed (a command run with --json); throws when stdout is not JSON.
nlohmann::json json_of(const BatchRun& run);

// The titles of the "messages" of a command's JSON, in order.
std::vector<std::string> message_titles(const nlohmann::json& j);

}  // namespace orva::test
