#include "core/platform/file_system.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orva::platform {

namespace {
std::mutex& capture_mutex() {
    static std::mutex m;
    return m;
}
}  // namespace

#if defined(_WIN32)

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

bool process_is_running(std::uint32_t pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

void copy_owner(const std::filesystem::path&, const std::filesystem::path&) noexcept {}

#else

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

bool process_is_running(std::uint32_t pid) {
    if (pid == 0) return true;
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno != ESRCH;
#if defined(__linux__)
    // A killed process nobody has reaped yet still answers; it writes nothing more.
    if (std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char line[512] = {};
        const std::size_t got = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        const char* paren = std::strrchr(line, ')');
        if (got > 0 && paren && paren[1] == ' ' && (paren[2] == 'Z' || paren[2] == 'X')) return false;
    }
#endif
    return true;
}

void copy_owner(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return;
    struct stat now {};
    if (::stat(to.c_str(), &now) == 0 && now.st_uid == st.st_uid && now.st_gid == st.st_gid) return;
    if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0) {
        // Not allowed to give the file away: keep at least the group.
        [[maybe_unused]] const int ignored = ::chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid);
    }
}

#endif

StderrCapture::StderrCapture() {
    capture_mutex().lock();
    m_locked = true;
    std::FILE* f = std::tmpfile();
    if (!f) return;
    std::fflush(stderr);
#if defined(_WIN32)
    m_saved = _dup(_fileno(stderr));
    if (m_saved < 0 || _dup2(_fileno(f), _fileno(stderr)) != 0) {
#else
    m_saved = ::dup(STDERR_FILENO);
    if (m_saved < 0 || ::dup2(fileno(f), STDERR_FILENO) < 0) {
#endif
        std::fclose(f);
        return;
    }
    m_file = f;
}

std::string StderrCapture::release() {
    std::string text;
    if (m_file) {
        auto* f = static_cast<std::FILE*>(m_file);
        std::fflush(stderr);
#if defined(_WIN32)
        _dup2(m_saved, _fileno(stderr));
        _close(m_saved);
#else
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
#endif
        std::rewind(f);
        char buf[4096];
        std::size_t got = 0;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20))
            text.append(buf, got);
        std::fclose(f);
        m_file = nullptr;
        m_saved = -1;
    }
    if (m_locked) {
        m_locked = false;
        capture_mutex().unlock();
    }
    return text;
}

StderrCapture::~StderrCapture() {
    release();
}

}  // namespace orva::platform
