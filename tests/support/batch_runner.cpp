/*
 * Runs the batch program through the shell and brings back its exit code and output for tests to
 * check. The ways in meet in one function, which builds a single command line, sends both streams
 * to files in the test's directory and reads them once the program has ended. A later run in that
 * directory reuses the same two files.
 */
#include "batch_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

namespace orva::test {
namespace {

// `s` as one shell word: in single quotes, each quote written as '\''.
std::string quoted(const std::string& s) {
    // For example, it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

BatchRun run_batch(const TempDir& dir, const std::vector<std::string>& args) {
    return run_batch(dir, args, {});
}

BatchRun run_batch(const TempDir& dir, const std::vector<std::string>& args, const BatchEnvironment& env) {
    std::string cmd;
    // If the directory cannot be entered, && keeps the program from starting.
    if (!env.working_dir.empty()) cmd += "cd " + quoted(env.working_dir) + " && ";
    if (!env.variables.empty()) {
        cmd += "env";
        for (const auto& [name, value] : env.variables)
            cmd += value ? " " + quoted(name + "=" + *value) : " -u " + quoted(name);
        cmd += " ";
    }
    cmd += quoted(ORVA_BATCH_EXE);
    for (const auto& a : args) cmd += " " + quoted(a);
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    cmd += " >" + quoted(out) + " 2>" + quoted(err);
    const int status = std::system(cmd.c_str());
    BatchRun r;
    // -1 stands for an end without an exit code, such as a signal.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = file_contents(out);
    r.err = file_contents(err);
    return r;
}

BatchRun run_batch_expecting(const TempDir& dir, const std::vector<std::string>& args, int exit_code,
                             const std::string& stderr_text) {
    BatchRun r = run_batch(dir, args);
    // EXPECT does not stop the test, so the run is returned even on a mismatch.
    EXPECT_EQ(r.exit_code, exit_code) << r.err;
    EXPECT_NE(r.err.find(stderr_text), std::string::npos) << r.err;
    return r;
}

nlohmann::json json_of(const BatchRun& run) {
    return nlohmann::json::parse(run.out);
}

std::vector<std::string> message_titles(const nlohmann::json& j) {
    std::vector<std::string> out;
    for (const auto& m : j["messages"]) out.push_back(m["title"]);
    return out;
}

}  // namespace orva::test
