/*
 * Starts a program without a shell, collects or streams its output and ends it together with what
 * it started. There are two implementations, one for Windows and one for POSIX, with the same
 * methods. The constructor finds the program, builds its environment, connects its output to pipes
 * and keeps the read ends; wait_until then alternates between reap, which tests for the exit, and
 * drain, which empties the pipes so the program does not stall on a full one. Every handle or
 * descriptor is reset when closed, and that reset value is how the other methods know that a
 * stream or the process is finished. The destructor goes through kill_group, so it also works on a
 * program that is still running.
 */
#include "core/platform/child_process.h"

#include <stdexcept>

#if defined(_WIN32)

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/platform/paths.h"

namespace orva::platform {
namespace {

// Bounds the memory kept for each stream, not the amount read: output beyond it is still taken
// from the pipe and dropped, because a full pipe would block the program.
constexpr std::size_t kMaxCaptured = 64 * 1024;

std::wstring wide(const std::string& utf8) {
    return path_from_utf8(utf8).wstring();
}

std::string system_message(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

// The error_code overload makes an unreadable or malformed path count as "not a file" where the
// other overload would throw.
bool is_program_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// One argument as the C runtime's parser reads it back: quoted when it holds blanks or quotes,
// with the backslashes before a quote doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // An empty argument fails this test on purpose and is written as "", since otherwise it would
    // vanish from the line and shift the arguments after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    // Backslashes are held back until the next character shows what they mean. Before a quote, one
    // backslash becomes 1 * 2 + 1 = 3, two for itself and one for the quote; before anything else
    // they are copied unchanged.
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring windows_command_line(const std::vector<std::string>& argv) {
    std::wstring line;
    for (const std::string& arg : argv) append_argument(line, wide(arg));
    return line;
}

namespace {

// Takes the handle by reference and nulls it, so a second call does nothing and a null member
// reliably means "closed".
void close_handle(void*& h) {
    if (h) ::CloseHandle(static_cast<HANDLE>(h));
    h = nullptr;
}

// Reads what a pipe holds without waiting; false once the writer side is gone.
bool read_available(void*& pipe, std::string& sink) {
    if (!pipe) return false;
    for (;;) {
        DWORD available = 0;
        // Peeking fails once the writers are gone and the pipe is empty, which is the normal end
        // of the stream.
        if (!::PeekNamedPipe(static_cast<HANDLE>(pipe), nullptr, 0, nullptr, &available, nullptr)) {
            close_handle(pipe);
            return false;
        }
        if (available == 0) return true;
        char buf[4096];
        DWORD got = 0;
        // Asks for no more than the peek reported, so the read does not block. With 10000 bytes
        // waiting, the loop reads 4096, 4096 and 1808, then peeks again.
        if (!::ReadFile(static_cast<HANDLE>(pipe), buf, std::min<DWORD>(available, sizeof buf), &got,
                        nullptr) ||
            got == 0) {
            close_handle(pipe);
            return false;
        }
        // With 65000 bytes already kept, a read of 4096 adds only the 536 that still fit under
        // 65536.
        if (sink.size() < kMaxCaptured)
            sink.append(buf, std::min<std::size_t>(got, kMaxCaptured - sink.size()));
    }
}

}  // namespace

void quiet_crashes() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // A crash ends the process at once with its exception code: no error report nor debugger is
    // started for it (either would keep the parent waiting until its time limit).
    ::SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* info) -> LONG {
        ::TerminateProcess(::GetCurrentProcess(), info && info->ExceptionRecord
                                                      ? info->ExceptionRecord->ExceptionCode
                                                      : static_cast<DWORD>(3));
        return EXCEPTION_EXECUTE_HANDLER;
    });
}

std::optional<std::string> find_program(const std::string& program) {
    if (program.empty()) return std::nullopt;
    // Names without an extension are tried with the usual ones, as the command prompt does.
    const auto with_extensions = [](const std::filesystem::path& base) -> std::optional<std::string> {
        // A name with an extension is first tried as it stands, then with the others added, so
        // "tool.v2" can still find "tool.v2.exe". A file without any extension is not matched
        // under its bare name.
        if (base.has_extension() && is_program_file(base)) return path_to_utf8(base);
        for (const wchar_t* ext : {L".exe", L".com", L".bat", L".cmd"}) {
            std::filesystem::path p = base;
            p += ext;
            if (is_program_file(p)) return path_to_utf8(p);
        }
        return std::nullopt;
    };
    // A separator or a drive colon makes it a path, which is tested directly and never looked up
    // on PATH.
    if (program.find_first_of("/\\:") != std::string::npos) return with_extensions(path_from_utf8(program));
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    // The call returns 0 when PATH is unset or empty, and the size it needs when the buffer is too
    // small; in both cases the buffer holds nothing usable.
    if (n == 0 || n >= path.size()) return std::nullopt;
    path.resize(n);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring dir = path.substr(start, end - start);
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty())
            if (auto found = with_extensions(std::filesystem::path(dir) / path_from_utf8(program)))
                return found;
        start = end + 1;
    }
    return std::nullopt;
}

ChildProcess::ChildProcess(const ChildSpec& spec) {
    if (spec.argv.empty()) throw std::runtime_error("nessun programma da avviare");
    const std::optional<std::string> program = find_program(spec.argv[0]);
    if (!program) throw std::runtime_error("programma non trovato: " + spec.argv[0]);
    // Takes the error code as an argument because the cleanup before a throw may change what
    // GetLastError returns.
    const auto failed = [&](DWORD code) {
        return std::runtime_error("impossibile avviare " + spec.argv[0] + ": " + system_message(code));
    };

    std::vector<std::string> argv = spec.argv;
    argv[0] = *program;
    std::wstring line = windows_command_line(argv);

    // The environment: ours, with the spec's variables set over it (names compared without case).
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> env;
    const auto upper = [](std::wstring k) {
        for (wchar_t& c : k) c = static_cast<wchar_t>(std::towupper(c));
        return k;
    };
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
            const std::wstring entry(e);
            const auto eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            if (eq != std::wstring::npos)
                env[upper(entry.substr(0, eq))] = {entry.substr(0, eq), entry.substr(eq + 1)};
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [k, v] : spec.env) env[upper(wide(k))] = {wide(k), wide(v)};
    // Each "name=value" ends in a null character and one more closes the block.
    std::wstring env_block;
    for (const auto& [key, entry] : env) {
        env_block += entry.first + L"=" + entry.second;
        env_block += L'\0';
    }
    env_block += L'\0';

    // Pipe ends are created inheritable so the program can receive the write ends; the read ends
    // are made private again right after, since they belong to this side only.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!::CreatePipe(&out_read, &out_write, &inherit, 0)) throw failed(::GetLastError());
    if (!::CreatePipe(&err_read, &err_write, &inherit, 0)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(out_read);
        ::CloseHandle(out_write);
        throw failed(code);
    }
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr);

    // A job that ends everything in it once its last handle (ours) is closed.
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    // The job is optional: if it cannot be created the program still starts, but kill_group can
    // then end only the program itself.
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    // Only the three standard handles are passed on.
    HANDLE handles[3] = {null_in, out_write, err_write};
    // The first call fails by design and only reports the size needed; the second one sets the
    // list up in the storage. The storage and the handles array must both outlive CreateProcessW,
    // which reads them.
    SIZE_T attr_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<unsigned char> attr_storage(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
    const bool have_attrs = ::InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) &&
                            ::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                                        sizeof handles, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_in;
    startup.StartupInfo.hStdOutput = out_write;
    startup.StartupInfo.hStdError = err_write;
    if (have_attrs) startup.lpAttributeList = attrs;
    PROCESS_INFORMATION info{};
    std::wstring application = wide(*program);
    // The program is created suspended so that it can be put in the job first, and it stays frozen
    // until ResumeThread below. The Unicode flag is needed because the environment block holds
    // wide characters.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED |
                        (have_attrs ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // The command line is passed through data() because CreateProcessW may write into it, so it
    // cannot be a constant string.
    const BOOL started = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                          env_block.data(), nullptr, &startup.StartupInfo, &info);
    // Read before the cleanup calls below, which could replace the error.
    const DWORD code = started ? 0 : ::GetLastError();
    // This side's copies of the write ends are closed next, whether or not the start worked. While
    // one stayed open, the pipes would never report their end.
    if (have_attrs) ::DeleteProcThreadAttributeList(attrs);
    ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    if (null_in != INVALID_HANDLE_VALUE) ::CloseHandle(null_in);
    if (!started) {
        ::CloseHandle(out_read);
        ::CloseHandle(err_read);
        if (job) ::CloseHandle(job);
        throw failed(code);
    }
    // In the job before it runs a single instruction, so nothing it starts escapes.
    if (job && !::AssignProcessToJobObject(job, info.hProcess)) {
        ::CloseHandle(job);
        job = nullptr;
    }
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    // From here on the object owns the handles, and the destructor releases them.
    m_process = info.hProcess;
    m_job = job;
    m_pid = static_cast<long>(info.dwProcessId);
    m_out_pipe = out_read;
    m_err_pipe = err_read;
    m_stream = spec.stream_output;
}

// The group ends first, and kill_group waits for the program to be gone before the pipes are
// closed.
ChildProcess::~ChildProcess() {
    kill_group();
    close_handle(m_out_pipe);
    close_handle(m_err_pipe);
}

// Empties the pipes without waiting, then pauses for at most 20 ms, as these pipes offer no wait
// with a timeout. Pausing on the process handle lets an exit cut the pause short. A streamed
// standard output is left alone, or bytes meant for read_output would be lost.
void ChildProcess::drain(int timeout_ms) {
    if (!m_stream) read_available(m_out_pipe, m_out);
    read_available(m_err_pipe, m_err);
    if (timeout_ms > 0) {
        if (m_process)
            ::WaitForSingleObject(static_cast<HANDLE>(m_process),
                                  static_cast<DWORD>(std::min(timeout_ms, 20)));
        else
            ::Sleep(static_cast<DWORD>(std::min(timeout_ms, 20)));
    }
}

// Polls the pipe until there is data, the stream ends or the time is up; a timeout of 0 looks
// once. The caller must pass n of at least 1, since a read of zero bytes is taken as the end and
// closes the pipe.
long ChildProcess::read_output(char* buf, std::size_t n, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!m_out_pipe) return 0;
        DWORD available = 0;
        if (!::PeekNamedPipe(static_cast<HANDLE>(m_out_pipe), nullptr, 0, nullptr, &available, nullptr)) {
            close_handle(m_out_pipe);  // the program closed its output (or ended)
            return 0;
        }
        if (available > 0) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, available));
            if (!::ReadFile(static_cast<HANDLE>(m_out_pipe), buf, want, &got, nullptr) || got == 0) {
                close_handle(m_out_pipe);
                return 0;
            }
            return static_cast<long>(got);
        }
        // Its error output must not fill up and stall it meanwhile.
        read_available(m_err_pipe, m_err);
        if (std::chrono::steady_clock::now() >= until) return -1;
        if (m_process)
            ::WaitForSingleObject(static_cast<HANDLE>(m_process), 5);
        else
            ::Sleep(5);
    }
}

bool ChildProcess::reap(bool block) {
    if (!m_process) return true;
    if (::WaitForSingleObject(static_cast<HANDLE>(m_process), block ? INFINITE : 0) != WAIT_OBJECT_0)
        return false;
    // Stays 255 if the exit code cannot be fetched.
    DWORD code = 255;
    ::GetExitCodeProcess(static_cast<HANDLE>(m_process), &code);
    m_status = static_cast<int>(code);
    close_handle(m_process);
    m_pid = -1;
    return true;
}

std::optional<int> ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline,
                                            const common::ProgressState* progress) {
    for (;;) {
        // Once everything is finished and closed, later calls return the stored status straight
        // away.
        if (!m_process && !m_out_pipe && !m_err_pipe) return m_status;
        // The group is ended before check_cancel, which leaves the function by throwing.
        if (progress && progress->cancel_requested()) {
            kill_group();
            progress->check_cancel();
        }
        // Tested before the deadline, so a program that ended just in time is reported as finished
        // rather than late.
        if (m_process && reap(false)) {
            // Gone: take what is left in the pipes without waiting on programs it started that keep them
            // open.
            drain(0);
            close_handle(m_out_pipe);
            close_handle(m_err_pipe);
            return m_status;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remainder is cut to whole milliseconds, so 0.9 ms left already counts as passed.
        if (left.count() <= 0) return std::nullopt;
        drain(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

// Ending the job also reaches what the program left behind after its own exit, which is why it
// comes before the test on m_process. The exit code 137 equals the 128 + 9 that the POSIX side
// reports after SIGKILL.
void ChildProcess::kill_group() {
    if (m_job) {
        ::TerminateJobObject(static_cast<HANDLE>(m_job), 137);
        close_handle(m_job);
    }
    if (!m_process) return;
    ::TerminateProcess(static_cast<HANDLE>(m_process), 137);
    reap(true);
}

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

// The test for a regular file matters because a directory that may be entered also passes the X_OK
// check.
bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resetting to -1 prevents a second close, which could hit an unrelated file that has been given
// the same number since.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

void quiet_crashes() {}

std::optional<std::string> find_program(const std::string& program) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos)
        return is_executable_file(program) ? std::optional<std::string>(program) : std::nullopt;
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    const std::string dirs(path);
    std::size_t start = 0;
    // The "<=" lets an empty last entry count. For "/bin:" the first pass tries /bin, the second
    // starts at 5, the length, finds an empty entry and tries the current directory, and start = 6
    // ends the loop.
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
    // Close-on-exec keeps these descriptors out of any program started meanwhile. A stray copy of
    // a write end there would hold the stream open after this program has ended.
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
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : spec.env) env[k] = v;
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    // Pointers are taken only once env_strings is complete, because a growing vector moves its
    // strings. The strings and args must live until posix_spawn returns.
    std::vector<char*> envp, argv;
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
    // The duplicates on 1 and 2 do not carry the close-on-exec flag, so they survive into the
    // program while the original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // A group of its own: ending it ends whatever the program started.
    posix_spawnattr_setpgroup(&attr, 0);
    // Signals ignored in this process would stay ignored in the new program, so these three go
    // back to their default action. The mask is inherited as well and is emptied below for the
    // same reason.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The group, default signals and mask set above take effect only through these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    // posix_spawn returns its error code instead of setting errno, so the message is built from
    // rc.
    if (rc != 0) {
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        throw std::runtime_error("impossibile avviare " + spec.argv[0] + ": " + std::strerror(rc));
    }
    m_pid = pid;
    // Group 0 in the attributes makes the program the leader of a new group, whose number is its
    // own pid.
    m_pgid = pid;
    m_out_fd = out_pipe[0];
    m_err_fd = err_pipe[0];
    m_stream = spec.stream_output;
}

ChildProcess::~ChildProcess() {
    kill_group();
    close_fd(m_out_fd);
    close_fd(m_err_fd);
}

// One poll and at most one read of 4096 bytes from each stream, so callers repeat it to empty a
// pipe. With both streams out of play it only sleeps, which keeps wait_until from spinning.
void ChildProcess::drain(int timeout_ms) {
    pollfd fds[2];
    int n = 0;
    if (m_out_fd >= 0 && !m_stream) fds[n++] = {m_out_fd, POLLIN, 0};
    if (m_err_fd >= 0) fds[n++] = {m_err_fd, POLLIN, 0};
    if (n == 0) {
        if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
        return;
    }
    const int r = ::poll(fds, static_cast<nfds_t>(n), timeout_ms);
    if (r <= 0) return;
    for (int i = 0; i < n; ++i) {
        // A hang-up is let through as well: the read that follows gives what is left or 0, and 0
        // is what closes the stream.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        // A reference to the member, so that close_fd below resets the object's own descriptor and
        // not a copy.
        int& fd = fds[i].fd == m_out_fd ? m_out_fd : m_err_fd;
        std::string& sink = fds[i].fd == m_out_fd ? m_out : m_err;
        if (got > 0) {
            if (sink.size() < kMaxCaptured)
                sink.append(buf,
                            std::min<std::size_t>(static_cast<std::size_t>(got), kMaxCaptured - sink.size()));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            close_fd(fd);
        }
    }
}

long ChildProcess::read_output(char* buf, std::size_t n, int timeout_ms) {
    if (m_out_fd < 0) return 0;
    pollfd p{m_out_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeout_ms);
    // An interrupted wait also gives -1, possibly before the time is up, so the caller should
    // simply try again.
    if (r == 0 || (r < 0 && errno == EINTR)) return -1;
    const ssize_t got = r < 0 ? -1 : ::read(m_out_fd, buf, n);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    close_fd(m_out_fd);
    return 0;
}

// Gives true once the program has been waited for, now or earlier, and false only while it still
// runs. Clearing m_pid matters, because the system may reuse the number after waitpid.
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
        // SIGKILL, for instance, is signal 9 and gives 137.
        m_status = 128 + WTERMSIG(status);
    } else {
        m_status = 255;
    }
    m_pid = -1;
    return true;
}

std::optional<int> ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline,
                                            const common::ProgressState* progress) {
    for (;;) {
        if (m_pid <= 0 && m_out_fd < 0 && m_err_fd < 0) return m_status;
        if (progress && progress->cancel_requested()) {
            kill_group();
            progress->check_cancel();
        }
        if (m_pid > 0 && reap(false)) {
            // Gone: take what is left in the pipes without waiting on grandchildren that keep them open.
            for (int i = 0; i < 64 && (m_out_fd >= 0 || m_err_fd >= 0); ++i) drain(0);
            // The 64 rounds above take up to 64 * 4096 bytes, 256 KiB, from each stream. The limit
            // stops a surviving grandchild that keeps writing from holding the loop forever.
            close_fd(m_out_fd);
            close_fd(m_err_fd);
            return m_status;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Slices of at most 50 ms keep cancel requests and the exit noticed soon, even when the
        // deadline is far off.
        drain(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

void ChildProcess::kill_group() {
    // A negative number addresses the whole group, including members that outlived the program.
    // Clearing m_pgid afterwards keeps a second call, such as the destructor's, from signalling a
    // group that has since taken the number.
    if (m_pgid > 0) ::kill(-static_cast<pid_t>(m_pgid), SIGKILL);
    m_pgid = -1;
    if (m_pid <= 0) return;
    ::kill(static_cast<pid_t>(m_pid), SIGKILL);
    reap(true);
}

}  // namespace orva::platform

#endif
