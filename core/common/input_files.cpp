/*
 * Keeps one process-wide list of absolute paths behind a mutex, filled as inputs are read and
 * searched by file identity for a given target.
 */
#include "core/common/input_files.h"

#include <mutex>
#include <system_error>
#include <vector>

namespace orva::common {
namespace fs = std::filesystem;

namespace {

struct Inputs {
    std::mutex mutex;
    bool kept = false;
    std::vector<fs::path> paths;  // absolute, each file once
};

Inputs& inputs() {
    static Inputs list;
    return list;
}

}  // namespace

void protect_input_files(bool on) noexcept {
    Inputs& in = inputs();
    const std::lock_guard lock(in.mutex);
    in.kept = on;
    if (!on) in.paths.clear();
}

void note_input_file(const fs::path& path) noexcept {
    try {
        {
            Inputs& in = inputs();
            const std::lock_guard lock(in.mutex);
            if (!in.kept) return;
        }
        std::error_code ec;
        // The disk is queried without the lock, so the flag is tested again before the list
        // changes: keeping may have stopped meanwhile.
        if (!fs::exists(path, ec)) return;
        fs::path abs = fs::absolute(path, ec);
        if (ec) return;
        Inputs& in = inputs();
        const std::lock_guard lock(in.mutex);
        if (!in.kept) return;
        // Equal text spares a disk query; equivalent catches another name for the same file.
        for (const fs::path& p : in.paths)
            if (p == abs || fs::equivalent(p, abs, ec)) return;
        in.paths.push_back(std::move(abs));
    } catch (...) {
        // Out of memory: the list stays as it was.
    }
}

std::optional<fs::path> input_file_same_as(const fs::path& target) {
    std::error_code ec;
    if (!fs::exists(target, ec)) return std::nullopt;
    Inputs& in = inputs();
    const std::lock_guard lock(in.mutex);
    if (!in.kept) return std::nullopt;
    for (const fs::path& p : in.paths) {
        // A noted file that has since vanished makes equivalent return false with an error, and
        // the search goes on.
        std::error_code eq;
        if (fs::equivalent(p, target, eq)) return p;
    }
    return std::nullopt;
}

}  // namespace orva::common
