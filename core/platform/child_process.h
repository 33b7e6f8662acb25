#pragma once
// Starting another program and waiting for it with a deadline: the core's
// one operating-system facility beyond files, used to drive LibreOffice.
//
// The program is started from an argument list (never through a shell), in
// a process group of its own (a job object on Windows) so that everything it
// starts in turn ends with it, with its standard output and error captured (the first 64 KiB of each).
// A ChildProcess that goes out of scope ends the whole group, so no program
// outlives the operation that started it.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/common/progress.h"

namespace orva::platform {

struct ChildSpec {
    std::vector<std::string> argv;  // argv[0]: the program, a path or a name looked up on PATH
    // Variables set (or replaced) in the child's environment.
    std::vector<std::pair<std::string, std::string>> env;
    // The program's standard output is read by the caller through read_output(), whole, instead
    // of being captured (its standard error still is).
    bool stream_output = false;
};

class ChildProcess {
public:
    // Starts the program. Throws std::runtime_error (Italian message) when
    // it cannot be started.
    explicit ChildProcess(const ChildSpec& spec);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the program to exit, collecting its output, until `deadline`.
    // Returns its exit status (128 + signal number when a signal ended it), or
    // nullopt when the deadline passed first (the program is still running).
    // With `progress`, a cancel request throws Cancelled after ending the
    // group.
    std::optional<int> wait_until(std::chrono::steady_clock::time_point deadline,
                                  const common::ProgressState* progress = nullptr);

    // Ends the program and everything still in its group at once, then
    // reaps the program.
    void kill_group();
    bool running() const { return m_pid > 0; }

    // With ChildSpec::stream_output: up to `n` bytes of the program's output, waiting at most
    // `timeout_ms`. Returns the bytes read, 0 at the end of the output, -1 when nothing came in time.
    long read_output(char* buf, std::size_t n, int timeout_ms);

    const std::string& out() const { return m_out; }
    const std::string& err() const { return m_err; }

private:
    void drain(int timeout_ms);
    bool reap(bool block);

#if defined(_WIN32)
    // The program and the job object holding it and everything it starts; the pipes' read ends.
    void* m_process = nullptr;
    void* m_job = nullptr;
    void* m_out_pipe = nullptr;
    void* m_err_pipe = nullptr;
    long m_pid = -1;  // nonzero while the program has not been waited for
#else
    long m_pid = -1;   // the program, until reaped
    long m_pgid = -1;  // its group, until ended
    int m_out_fd = -1, m_err_fd = -1;
#endif
    std::string m_out, m_err;
    std::optional<int> m_status;
    bool m_stream = false;
};

// For a helper process that may crash on hostile input: on Windows no crash dialog, error report
// or debugger, the process just ends with the exception's code (the parent reports the failure);
// nothing to do elsewhere.
void quiet_crashes();

// Whether `program` names an executable file, either as a path or as a name
// found on PATH; gives its full path.
std::optional<std::string> find_program(const std::string& program);

#if defined(_WIN32)
// The command line that hands `argv` to a program as its C runtime reads it back: each argument
// quoted when it holds blanks or quotes, with the backslashes before a quote doubled.
std::wstring windows_command_line(const std::vector<std::string>& argv);
#endif

}  // namespace orva::platform
