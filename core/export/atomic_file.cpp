#include "core/export/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "core/common/input_files.h"
#include "core/export/write_error.h"
#include "core/platform/file_system.h"
#include "core/platform/paths.h"

namespace orva::exports {
namespace fs = std::filesystem;

namespace {

// A temporary file's name is ".{target name}.{16 hex digits}.tmp": the first
// eight digits are the writing process's id, so that a later save can tell a
// file left by a killed save from one still being written.
constexpr std::size_t kSuffixDigits = 16;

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
    char buf[kSuffixDigits + 1];
    std::snprintf(buf, sizeof buf, "%08x%08x", static_cast<unsigned>(platform::current_process_id()),
                  static_cast<unsigned>(x & 0xFFFFFFFFu));
    return buf;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The writing process's id in a name of this writer's temporary files, or
// nothing for any other name.
std::optional<std::uint32_t> temp_file_writer(const std::string& name) {
    constexpr std::string_view kTail = ".tmp";
    if (name.size() < 1 + 1 + 1 + kSuffixDigits + kTail.size() || name[0] != '.') return std::nullopt;
    if (name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) return std::nullopt;
    const std::size_t digits = name.size() - kTail.size() - kSuffixDigits;
    if (name[digits - 1] != '.') return std::nullopt;
    for (std::size_t i = digits; i < digits + kSuffixDigits; ++i)
        if (!is_hex_digit(name[i])) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(name.substr(digits, 8), nullptr, 16));
}

// Removes the temporary files of earlier saves into `dir` that were left
// behind: their writing process is gone, or they have not changed for a day
// (a process id used again since keeps a file that long at most).
void remove_stale_temp_files(const fs::path& dir) noexcept {
    try {
        const auto now = fs::file_time_type::clock::now();
        const std::uint32_t self = platform::current_process_id();
        std::error_code ec;
        int looked = 0;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (++looked > 100'000) break;  // a huge folder: enough for one save
            const std::string name = platform::path_to_utf8(it->path().filename());
            const auto writer = temp_file_writer(name);
            if (!writer) continue;
            std::error_code st;
            if (!it->is_regular_file(st) || it->is_symlink(st)) continue;
            const auto changed = fs::last_write_time(it->path(), st);
            if (st) continue;
            const auto age = now - changed;
            const bool gone = *writer != self && !platform::process_is_running(*writer);
            if (gone || age > std::chrono::hours(24)) fs::remove(it->path(), st);
        }
    } catch (...) {
        // Tidying is a courtesy: the save goes on.
    }
}

// `target` with every symbolic link followed (a dangling link gives the path
// it points at). Throws WriteError for a loop of links.
fs::path follow_links(const fs::path& target, const std::string& shown) {
    fs::path p = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
        fs::path link = fs::read_symlink(p, ec);
        if (ec) throw WriteError::for_path(shown, io_error_detail(ec));
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    throw WriteError::for_path(shown, "troppi collegamenti simbolici");
}

// Why `resolved` (links followed) cannot be a target, or an empty string.
std::string refusal_of(const fs::path& resolved, bool replaces_input) {
    if (resolved.filename().empty()) return "manca il nome del file";
    fs::path dir = resolved.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    const fs::file_status st = fs::status(resolved, ec);
    if (fs::is_directory(st)) return "il percorso indicato è una cartella";
    if (!fs::is_directory(dir, ec)) return "la cartella non esiste";
    if (fs::exists(st) && !fs::is_regular_file(st))
        return "non è un file normale (dispositivo, FIFO o socket): scegliere un file";
    if (!replaces_input && common::input_file_same_as(resolved))
        return "è uno dei file di partenza e non viene sovrascritto: scegliere un altro nome";
    return {};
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
    if (ec == errc::io_error) return "errore di lettura o scrittura sul disco";
    return ec.message();
}

std::string write_failure_detail(int err, const fs::path& dir) {
    std::error_code ec;
    const fs::space_info room = fs::space(dir.empty() ? fs::path(".") : dir, ec);
    // A few KiB short is full for a workbook: the file system keeps blocks aside.
    if (!ec && room.available < 64 * 1024)
        return io_error_detail(std::make_error_code(std::errc::no_space_on_device));
    return io_error_detail(std::error_code(err ? err : EIO, std::generic_category()));
}

std::string output_refusal(const fs::path& target) {
    try {
        return refusal_of(follow_links(target, platform::path_to_utf8(target)), false);
    } catch (const WriteError& e) {
        return e.what();
    }
}

AtomicFile::AtomicFile(fs::path target, AtomicFileOptions options)
    : m_shown(platform::path_to_utf8(target)), m_options(options) {
    m_target = follow_links(target, m_shown);
    if (const std::string why = refusal_of(m_target, options.replaces_input); !why.empty())
        throw WriteError::for_path(m_shown, why);
    fs::path dir = m_target.parent_path();
    if (dir.empty()) dir = ".";
    remove_stale_temp_files(dir);

    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate =
            dir / platform::path_from_utf8("." + platform::path_to_utf8(m_target.filename()) + "." +
                                           unique_suffix() + ".tmp");
        // "x": fail rather than reuse a file that already exists.
        errno = 0;
        if (std::FILE* f = platform::open_new_file(candidate)) {
            std::fclose(f);
            m_temp = std::move(candidate);
            if (m_options.private_file) {
                // Still empty: nothing was readable by others before this.
                std::error_code ec;
                fs::permissions(m_temp, fs::perms::owner_read | fs::perms::owner_write,
                                fs::perm_options::replace, ec);
                if (ec) {
                    discard();
                    throw WriteError::for_path(m_shown, io_error_detail(ec));
                }
            }
            return;
        }
        if (errno != EEXIST) {
            const int err = errno ? errno : EIO;
            throw WriteError::for_path(m_shown,
                                       io_error_detail(std::error_code(err, std::generic_category())));
        }
    }
    throw WriteError::for_path(m_shown, "impossibile creare un file temporaneo");
}

AtomicFile::AtomicFile(const std::string& utf8_target, AtomicFileOptions options)
    : AtomicFile(platform::path_from_utf8(utf8_target), options) {}
AtomicFile::AtomicFile(const char* utf8_target, AtomicFileOptions options)
    : AtomicFile(platform::path_from_utf8(utf8_target), options) {}

AtomicFile::~AtomicFile() {
    if (!m_committed) discard();
}

// Uses the non-throwing remove, so it can run in the destructor; a file already gone is ignored.
void AtomicFile::discard() noexcept {
    if (m_temp.empty() || m_committed) return;
    std::error_code ec;
    fs::remove(m_temp, ec);
}

void AtomicFile::commit() {
    if (m_committed) return;
    std::error_code ec;
    const fs::file_status old = fs::status(m_target, ec);
    if (fs::exists(old)) {
        if (!fs::is_regular_file(old)) {
            discard();
            throw WriteError::for_path(
                m_shown, "non è un file normale (dispositivo, FIFO o socket): scegliere un file");
        }
        fs::permissions(m_temp, old.permissions() & fs::perms::mask, fs::perm_options::replace, ec);
        if (ec) {
            discard();
            throw WriteError::for_path(m_shown, io_error_detail(ec));
        }
        platform::copy_owner(m_target, m_temp);
    }
    fs::rename(m_temp, m_target, ec);
    if (ec) {
        discard();
        throw WriteError::for_path(m_shown, io_error_detail(ec));
    }
    m_committed = true;
}

void write_file_atomically(const std::string& utf8_target, std::string_view content) {
    write_file_atomically(platform::path_from_utf8(utf8_target), content);
}

void write_file_atomically(const fs::path& target, std::string_view content) {
    AtomicFile file(target);
    const auto failed = [&](int err) {
        return WriteError::for_path(platform::path_to_utf8(target),
                                    write_failure_detail(err, file.target().parent_path()));
    };
    std::FILE* f = std::fopen(platform::path_to_utf8(file.temp_path()).c_str(), "wb");
    if (!f) throw failed(errno);
    errno = 0;
    if (std::fwrite(content.data(), 1, content.size(), f) != content.size()) {
        const int err = errno;
        std::fclose(f);
        throw failed(err);
    }
    errno = 0;
    if (std::fclose(f) != 0) throw failed(errno);
    file.commit();
}

}  // namespace orva::exports
