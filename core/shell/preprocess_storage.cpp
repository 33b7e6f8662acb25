/*
 * Keeps dated safety copies of workbooks and hands out temporary work folders. The names on disk
 * are the only lasting state: a backup's name carries its time and number, and a work folder's
 * name carries the id of the process that made it. Later calls parse those names back to number
 * new copies, drop the oldest ones and find folders whose process has ended. The code that builds
 * a name and the code that parses it must therefore change together.
 */
#include "core/shell/preprocess_storage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/export/atomic_file.h"
#include "core/platform/file_system.h"
#include "core/platform/paths.h"
#include "core/platform/user_data.h"

namespace orva::shell {
namespace fs = std::filesystem;
namespace {

constexpr const char* kWorkPrefix = "orva-office-";

// Made when missing, and the user's alone whatever it was.
void private_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw std::runtime_error(
            "impossibile creare la cartella " + platform::path_to_utf8(folder) + ": " +
            (ec ? exports::io_error_detail(ec) : std::string("il percorso non è una cartella")));
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
}

// "YYYYMMDD-HHMMSS-nnn_": the names this folder's rotation counts (and the only ones it removes).
bool is_backup_name(const std::string& name) {
    // The fixed part takes 20 characters, so 21 demands at least one character of file name after
    // the underscore.
    if (name.size() < 21 || name[8] != '-' || name[15] != '-' || name[19] != '_') return false;
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18})
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::string three_digits(int n) {
    std::string s = std::to_string(n);
    // Pads 7 to "007"; the min keeps the unsigned subtraction from wrapping when the number is
    // longer than three digits.
    return std::string(3 - std::min<std::size_t>(3, s.size()), '0') + s;
}

}  // namespace

fs::path preprocess_backup_folder() {
    return platform::application_data_folder() / "backups";
}
fs::path preprocess_work_root() {
    return platform::application_data_folder() / "work";
}

fs::path back_up_workbook(const fs::path& original, const fs::path& folder, std::size_t keep) {
    private_folder(folder);
    const std::string stamp = platform::local_time_stamp();
    const std::string name = platform::path_to_utf8(original.filename());
    // Numbered after every copy of the same second, so that the names keep sorting by age.
    std::error_code ec;
    int n = 1;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // The name check comes first because it guarantees three digits at offset 16, so stoi
        // cannot throw. With 001 and 003 present for this second, n becomes 4: gaps are not
        // reused.
        const std::string other = platform::path_to_utf8(entry.path().filename());
        if (is_backup_name(other) && other.compare(0, stamp.size(), stamp) == 0)
            n = std::max(n, std::stoi(other.substr(16, 3)) + 1);
    }
    // A fourth digit would push the underscore off index 19, and the rotation would no longer
    // recognise the copy.
    if (n > 999) throw std::runtime_error("impossibile scegliere un nome per la copia di sicurezza");
    const fs::path copy = folder / platform::path_from_utf8(stamp + "-" + three_digits(n) + "_" + name);

    // Complete under a name the rotation ignores, then under its own.
    const fs::path partial =
        folder / platform::path_from_utf8("." + platform::path_to_utf8(copy.filename()) + ".parziale");
    // Without an overwrite option copy_file refuses an existing target, so a leftover partial must
    // go first.
    fs::remove(partial, ec);
    if (!fs::copy_file(original, partial, ec) || ec) {
        // The cause is read before the cleanup, which overwrites ec.
        const std::string cause = ec ? exports::io_error_detail(ec) : std::string("copia non riuscita");
        fs::remove(partial, ec);
        throw std::runtime_error("impossibile salvare la copia di sicurezza in " +
                                 platform::path_to_utf8(folder) + ": " + cause);
    }
    fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    fs::rename(partial, copy, ec);
    if (ec) {
        const std::string cause = exports::io_error_detail(ec);
        fs::remove(partial, ec);
        throw std::runtime_error("impossibile salvare la copia di sicurezza in " +
                                 platform::path_to_utf8(folder) + ": " + cause);
    }

    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (is_backup_name(platform::path_to_utf8(entry.path().filename())) && entry.is_regular_file(ec))
            backups.push_back(entry.path());
    std::sort(backups.begin(), backups.end());
    // With 12 backups and keep at 10, indexes 0 and 1 go. Adding keep to i, rather than
    // subtracting it from the size, avoids unsigned wrap-around when there are fewer backups than
    // keep.
    for (std::size_t i = 0; i + keep < backups.size(); ++i) fs::remove(backups[i], ec);
    return copy;
}

PreprocessWorkFolder::PreprocessWorkFolder(const fs::path& root) {
    private_folder(root);
    std::random_device rd;
    std::error_code ec;
    const std::string owner = std::to_string(platform::current_process_id());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p =
            root / (kWorkPrefix + owner + "-" + std::to_string(rd()) + std::to_string(attempt));
        // Returns false for a folder that already exists, so only one created here is adopted;
        // otherwise another name is tried.
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            m_path = p;
            return;
        }
    }
    throw std::runtime_error("impossibile creare una cartella di lavoro in " + platform::path_to_utf8(root));
}

// The error_code overload reports failures without throwing, which matters when this runs during
// stack unwinding.
PreprocessWorkFolder::~PreprocessWorkFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::size_t remove_stale_work_folders(const fs::path& root) {
    std::size_t removed = 0;
    std::error_code ec;
    // A missing root yields an empty iteration and a result of 0.
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = platform::path_to_utf8(entry.path().filename());
        if (name.rfind(kWorkPrefix, 0) != 0) continue;
        const std::string rest = name.substr(std::char_traits<char>::length(kWorkPrefix));
        // "orva-office-4321-987650" leaves "4321-987650", hence process id 4321.
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos) continue;
        unsigned long pid = 0;
        try {
            pid = std::stoul(rest.substr(0, dash));
        } catch (const std::exception&) {
            continue;
        }
        // The range check precedes the cast, which would turn 4294967297 into 1. Folders of the
        // current process are kept too, as it is running.
        if (pid > UINT32_MAX || platform::process_is_running(static_cast<std::uint32_t>(pid))) continue;
        std::error_code rm;
        // On error remove_all returns the largest uintmax_t, which also passes the first test, so
        // rm is checked as well.
        if (fs::remove_all(entry.path(), rm) > 0 && !rm) ++removed;
    }
    return removed;
}

void remove_stale_preprocess_folders() noexcept {
    try {
        remove_stale_work_folders(preprocess_work_root());
    } catch (...) {
        // No data folder: nothing was ever left there.
    }
}

}  // namespace orva::shell
