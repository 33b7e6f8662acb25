#include "export/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "export/write_error.h"
#include "platform/paths.h"

namespace orva {
namespace fs = std::filesystem;

namespace {

std::string unique_suffix() {
    // A random part against other processes, a counter against other
    // writers of this one.
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = [] {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }();
    std::uint64_t x = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(x));
    return buf;
}

}  // namespace

std::string io_error_detail(const std::error_code& ec) {
    using std::errc;
    if (ec == errc::permission_denied || ec == errc::operation_not_permitted) return "accesso negato";
    if (ec == errc::no_space_on_device) return "spazio su disco esaurito";
    if (ec == errc::read_only_file_system) return "il disco è in sola lettura";
    if (ec == errc::no_such_file_or_directory) return "la cartella non esiste";
    if (ec == errc::is_a_directory || ec == errc::directory_not_empty)
        return "il percorso indicato è una cartella";
    if (ec == errc::device_or_resource_busy || ec == errc::text_file_busy)
        return "il file è in uso da un altro programma";
    if (ec == errc::filename_too_long) return "il nome del file è troppo lungo";
    if (ec == errc::file_too_large) return "il file è troppo grande";
    return ec.message();
}

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target)) {
    const std::string shown = platform::path_to_utf8(m_target);
    if (m_target.filename().empty()) throw WriteError::for_path(shown, "manca il nome del file");
    fs::path dir = m_target.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw WriteError::for_path(shown, "la cartella non esiste");
    if (fs::is_directory(m_target, ec))
        throw WriteError::for_path(shown, "il percorso indicato è una cartella");

    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate =
            dir / platform::path_from_utf8("." + platform::path_to_utf8(m_target.filename()) + "." +
                                           unique_suffix() + ".tmp");
        // "x": fail rather than reuse a file that already exists.
        errno = 0;
        if (std::FILE* f = std::fopen(platform::path_to_utf8(candidate).c_str(), "wbx")) {
            std::fclose(f);
            m_temp = std::move(candidate);
            return;
        }
        if (errno != EEXIST) {
            const int err = errno ? errno : EIO;
            throw WriteError::for_path(shown, io_error_detail(std::error_code(err, std::generic_category())));
        }
    }
    throw WriteError::for_path(shown, "impossibile creare un file temporaneo");
}

AtomicFile::AtomicFile(const std::string& utf8_target) : AtomicFile(platform::path_from_utf8(utf8_target)) {}
AtomicFile::AtomicFile(const char* utf8_target) : AtomicFile(platform::path_from_utf8(utf8_target)) {}

AtomicFile::~AtomicFile() {
    if (!m_committed) discard();
}

void AtomicFile::discard() noexcept {
    if (m_temp.empty() || m_committed) return;
    std::error_code ec;
    fs::remove(m_temp, ec);
}

void AtomicFile::commit() {
    if (m_committed) return;
    std::error_code ec;
    fs::rename(m_temp, m_target, ec);
    if (ec) {
        discard();
        throw WriteError::for_path(platform::path_to_utf8(m_target), io_error_detail(ec));
    }
    m_committed = true;
}

void write_file_atomically(const std::string& utf8_target, std::string_view content) {
    write_file_atomically(platform::path_from_utf8(utf8_target), content);
}

void write_file_atomically(const fs::path& target, std::string_view content) {
    AtomicFile file(target);
    const auto failed = [&](int err) {
        return WriteError::for_path(
            platform::path_to_utf8(target),
            io_error_detail(std::error_code(err ? err : EIO, std::generic_category())));
    };
    std::FILE* f = std::fopen(platform::path_to_utf8(file.temp_path()).c_str(), "wb");
    if (!f) throw failed(errno);
    errno = 0;
    if (std::fwrite(content.data(), 1, content.size(), f) != content.size()) {
        const int err = errno;
        std::fclose(f);
        throw failed(err);
    }
    if (std::fclose(f) != 0) throw failed(errno);
    file.commit();
}

}  // namespace orva
