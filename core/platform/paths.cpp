/*
 * Converts names between UTF-8 and the system's path type, creates files without overwriting and
 * finds the running program's folder. The last two report failure as a null pointer and an empty
 * path.
 */
#include "core/platform/paths.h"

#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#endif

namespace orva::platform {

namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

std::FILE* open_new_file(const fs::path& path) {
#if defined(_WIN32)
    const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = ::_fdopen(fd, "wb");
    // _fdopen takes over the descriptor only when it succeeds, so a failure must close it here.
    if (!f) ::_close(fd);
    return f;
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

fs::path program_directory() {
#if defined(_WIN32)
    // The module's name can be longer than MAX_PATH: grow the buffer until it fits.
    std::wstring buffer(260, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A truncated name returns the full buffer size, so only a smaller count is complete.
        // Sizes go 260, 520 and so on up to 33280, after which the function gives up.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
    return fs::path(buffer).parent_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
#endif
}

}  // namespace orva::platform
