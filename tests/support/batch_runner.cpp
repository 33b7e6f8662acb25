/*
 * Runs the batch program as a child process and hands back its exit code and both output streams.
 * Windows builds the command line and environment block itself and calls CreateProcessW; other
 * systems compose one shell command for std::system. Either way the streams go to out.txt and
 * err.txt in the caller's folder and are read back once the child has ended, so two runs sharing a
 * folder must not overlap. The remaining helpers work on the result: one checks it, the others
 * read its JSON.
 */
#include "batch_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>

#include "core/platform/child_process.h"
#include "core/platform/paths.h"
#else
#include <sys/wait.h>
#endif

namespace orva::test {
namespace {

#if defined(_WIN32)
std::wstring wide(const std::string& utf8) {
    return platform::path_from_utf8(utf8).wstring();
}

// The handle has to be inheritable, or the child could not write through it. CREATE_ALWAYS empties
// the file left by an earlier run.
HANDLE output_file(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
// `s` as one shell word: in single quotes, each quote written as '\''.
std::string quoted(const std::string& s) {
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
#endif

}  // namespace

BatchRun run_batch(const TempDir& dir, const std::vector<std::string>& args) {
    return run_batch(dir, args, {});
}

#if defined(_WIN32)
BatchRun run_batch(const TempDir& dir, const std::vector<std::string>& args, const BatchEnvironment& env) {
    std::vector<std::string> argv{ORVA_BATCH_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    // Kept as a non-const string because CreateProcessW may modify the command line buffer it is
    // given.
    std::wstring line = platform::windows_command_line(argv);
    // The environment block: ours with the run's changes.
    std::vector<std::pair<std::wstring, std::wstring>> vars;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        // The block is a run of zero-terminated NAME=value strings, and an empty string marks its
        // end.
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
            const std::wstring entry(e);
            // The search starts at 1 because Windows keeps entries whose names begin with an
            // equals sign, such as =C:=C:\work; from 0 the name would come out empty.
            const auto eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos) vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : env.variables) {
        const std::wstring n = wide(name);
        // Windows variable names ignore case, so an existing Path must go before PATH is added.
        // For a variable without a value, this removal is the whole change.
        std::erase_if(vars, [&](const auto& v) { return _wcsicmp(v.first.c_str(), n.c_str()) == 0; });
        if (value) vars.emplace_back(n, wide(*value));
    }
    std::wstring block;
    for (const auto& [n, v] : vars) block += n + L"=" + v + L'\0';
    // The extra zero after the last entry's own zero ends the block.
    block += L'\0';

    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    HANDLE out_h = output_file(out), err_h = output_file(err);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_h;
    startup.hStdError = err_h;
    PROCESS_INFORMATION info{};
    // An empty folder becomes a null pointer in the call below, which makes the child start in the
    // test's current folder.
    const std::wstring cwd = env.working_dir.empty() ? std::wstring() : wide(env.working_dir);
    // Wine, with many test programs starting processes at once, now and then refuses a start
    // with ERROR_INTERNAL_ERROR; a few tries later it starts.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                   block.data(), cwd.empty() ? nullptr : cwd.c_str(), &startup, &info);
    }
    ::CloseHandle(out_h);
    ::CloseHandle(err_h);
    // If no attempt started the process, exit_code keeps its default of -1 and the two files are
    // still read.
    BatchRun r;
    if (started) {
        ::WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(info.hProcess, &code);
        // A crash ends a Windows program with an exception code, not an exit status.
        r.exit_code = code >= 0xC0000000u ? -1 : static_cast<int>(code);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    // The C runtime writes text streams with CRLF line ends; the checks compare LF texts.
    const auto lf = [](std::string s) {
        // Drops every carriage return, including one that does not stand before a line feed.
        std::erase(s, '\r');
        return s;
    };
    r.out = lf(file_contents(out));
    r.err = lf(file_contents(err));
    return r;
}
#else
BatchRun run_batch(const TempDir& dir, const std::vector<std::string>& args, const BatchEnvironment& env) {
    std::string cmd;
    // With && the program is not run when the folder cannot be entered; the shell's failure status
    // is returned instead.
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
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512
    // and has to be unpacked.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = file_contents(out);
    r.err = file_contents(err);
    return r;
}
#endif

BatchRun run_batch_expecting(const TempDir& dir, const std::vector<std::string>& args, int exit_code,
                             const std::string& stderr_text) {
    BatchRun r = run_batch(dir, args);
    // EXPECT rather than ASSERT lets the function go on and return the run; the captured stderr is
    // printed with a failure to show the cause.
    EXPECT_EQ(r.exit_code, exit_code) << r.err;
    EXPECT_NE(r.err.find(stderr_text), std::string::npos) << r.err;
    return r;
}

nlohmann::json json_of(const BatchRun& run) {
    return nlohmann::json::parse(run.out);
}

// Both keys must be present, since looking up a missing key in a const JSON object is undefined. A
// title that is not a string throws.
std::vector<std::string> message_titles(const nlohmann::json& j) {
    std::vector<std::string> out;
    for (const auto& m : j["messages"]) out.push_back(m["title"]);
    return out;
}

}  // namespace orva::test
