/*
 * Starts a helper program with posix_spawn, captures what it prints and ends it together with its
 * process group. The constructor finds the executable, builds its environment and keeps the read
 * ends of two pipes. wait_until then loops over cancel check, reap and drain until the program has
 * exited or the deadline has passed. m_pid, m_pgid and the two descriptors hold the state, and -1
 * in any of them means that part is finished. On Windows the constructor throws instead, so the
 * other members there have no object to work on.
 */
#include "platform/child_process.h"

#include <stdexcept>

#if defined(_WIN32)

namespace orva::platform {

// Driving other programs is built for the POSIX systems the suite is tested on; on Windows the
// caller sees a clear failure and carries on without the helper program.
ChildProcess::ChildProcess(const ChildSpec&) {
    throw std::runtime_error("avvio di programmi esterni non disponibile su questo sistema");
}
ChildProcess::~ChildProcess() = default;
std::optional<int> ChildProcess::wait_until(std::chrono::steady_clock::time_point, const ProgressState*) {
    return std::nullopt;
}
void ChildProcess::kill_group() {}
void ChildProcess::drain(int) {}
bool ChildProcess::reap(bool) { return true; }
std::optional<std::string> find_program(const std::string&) { return std::nullopt; }

}  // namespace orva::platform

#else

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace orva::platform {
namespace {

constexpr std::size_t kMaxCaptured = 64 * 1024;

// The regular-file test matters because a directory usually carries the execute permission too and
// would pass access() alone.
bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resetting the descriptor to -1 makes a second call harmless and tells drain and wait_until that
// the stream is finished.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::optional<std::string> find_program(const std::string& program) {
    if (program.empty()) return std::nullopt;
    // A name with a slash is taken as a path and is not looked up on PATH, as a shell does.
    if (program.find('/') != std::string::npos)
        return is_executable_file(program) ? std::optional<std::string>(program) : std::nullopt;
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    const std::string dirs(path);
    std::size_t start = 0;
    // The test is <= so that an empty last entry is still visited. With PATH "/usr/bin:" (9
    // characters) the first pass ends at 8 and sets start to 9; the second finds an empty entry,
    // which stands for the current directory, and sets start to 10.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

ChildProcess::ChildProcess(const ChildSpec& spec) {
    if (spec.argv.empty()) throw std::runtime_error("nessun programma da avviare");
    const std::optional<std::string> program = find_program(spec.argv[0]);
    if (!program) throw std::runtime_error("programma non trovato: " + spec.argv[0]);

    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray copy
    // of a write end would hold back end-of-file. The copies made by dup2 below do not carry the
    // flag, so the child keeps its streams 1 and 2.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        close_fd(out_pipe[0]);
        close_fd(out_pipe[1]);
        throw std::runtime_error("impossibile avviare " + spec.argv[0] + ": " + std::strerror(errno));
    }

    // The environment: ours, with the spec's variables set over it.
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        // The split is at the first '=', so "A=b=c" gives A the value "b=c". Entries without '='
        // are dropped.
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : spec.env) env[k] = v;
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    // Pointers are taken only once env_strings is complete, since a later push_back could move the
    // strings. Both pointer lists must end in a null pointer.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = spec.argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // A group of its own: ending it ends whatever the program started.
    posix_spawnattr_setpgroup(&attr, 0);
    // Ignored signals stay ignored across exec, so these three are put back to their default
    // action whatever this process does with them.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The signal mask is inherited as well; an empty one lets the child receive signals that the
    // calling thread blocks.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must give up its write ends, or the reads would not reach end-of-file after the
    // child exits.
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    if (rc != 0) {
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        // posix_spawn returns the error number instead of setting errno, hence rc here.
        throw std::runtime_error("impossibile avviare " + spec.argv[0] + ": " + std::strerror(rc));
    }
    m_pid = pid;
    // Process group 0 in the attributes means a new group whose id is the child's own pid.
    m_pgid = pid;
    m_out_fd = out_pipe[0];
    m_err_fd = err_pipe[0];
}

ChildProcess::~ChildProcess() {
    kill_group();
    close_fd(m_out_fd);
    close_fd(m_err_fd);
}

// Waits up to timeout_ms for output, then does at most one read of 4096 bytes per stream.
// wait_until calls it repeatedly, so a single call need not empty the pipes.
void ChildProcess::drain(int timeout_ms) {
    pollfd fds[2];
    int n = 0;
    if (m_out_fd >= 0) fds[n++] = {m_out_fd, POLLIN, 0};
    if (m_err_fd >= 0) fds[n++] = {m_err_fd, POLLIN, 0};
    if (n == 0) {
        // With both streams closed the call still has to use up its time, or wait_until would spin
        // while the program runs on silently.
        if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
        return;
    }
    const int r = ::poll(fds, static_cast<nfds_t>(n), timeout_ms);
    if (r <= 0) return;
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        int& fd = fds[i].fd == m_out_fd ? m_out_fd : m_err_fd;
        std::string& sink = fds[i].fd == m_out_fd ? m_out : m_err;
        if (got > 0) {
            // Output beyond the limit is read and thrown away; if it were left in the pipe, a
            // talkative program would block on writing and not exit.
            if (sink.size() < kMaxCaptured)
                sink.append(buf, std::min<std::size_t>(static_cast<std::size_t>(got), kMaxCaptured - sink.size()));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            close_fd(fd);
        }
    }
}

// Collects the exit status if there is one; false means the program is still running, which can
// happen only when block is false.
bool ChildProcess::reap(bool block) {
    if (m_pid <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(static_cast<pid_t>(m_pid), &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r < 0) {
        m_status = 255;  // reaped elsewhere
    } else if (WIFEXITED(status)) {
        m_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A program ended by SIGKILL (9) thus reports 137.
        m_status = 128 + WTERMSIG(status);
    } else {
        m_status = 255;
    }
    // Once reaped, the pid may be given to another process, so it must not be signalled or waited
    // for again.
    m_pid = -1;
    return true;
}

std::optional<int> ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline,
                                            const ProgressState* progress) {
    for (;;) {
        // Reached when kill_group or an earlier wait has finished the program and both pipes are
        // closed; the stored status is returned again.
        if (m_pid <= 0 && m_out_fd < 0 && m_err_fd < 0) return m_status;
        if (progress && progress->cancel_requested()) {
            kill_group();
            progress->check_cancel();
        }
        if (m_pid > 0 && reap(false)) {
            // Gone: take what is left in the pipes without waiting on grandchildren that keep them open.
            for (int i = 0; i < 64 && (m_out_fd >= 0 || m_err_fd >= 0); ++i) drain(0);
            close_fd(m_out_fd);
            close_fd(m_err_fd);
            return m_status;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // Time left is cut to whole milliseconds, so less than one counts as passed. The program
        // is left running, and the caller may wait again or end it.
        if (left.count() <= 0) return std::nullopt;
        // Slices of at most 50 ms bound how long an exit or a cancel request can go unnoticed when
        // there is no output.
        drain(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

void ChildProcess::kill_group() {
    // The negative pid addresses the whole group. This is done even when the program itself is
    // already reaped, because processes it started may live on.
    if (m_pgid > 0) ::kill(-static_cast<pid_t>(m_pgid), SIGKILL);
    m_pgid = -1;
    if (m_pid <= 0) return;
    ::kill(static_cast<pid_t>(m_pid), SIGKILL);
    // Blocking is acceptable here because SIGKILL cannot be caught or ignored; the wait keeps the
    // program from staying behind as a zombie.
    reap(true);
}

}  // namespace orva::platform

#endif
