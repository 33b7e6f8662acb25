#pragma once
// Where the universal file's pre-processing keeps its files, inside the suite's own data folder
// (platform/user_data.h), never beside the user's files nor in a folder other users can read:
//
// - backups/: the workbook as it was, copied there before the pre-processing stores it in place,
//   so that a user who regrets the change can take the original back. The latest 20 are kept.
// - work/: one private folder per run (the workbook's private copy, LibreOffice's profile),
//   removed when the run ends; a folder left by a run that was killed is removed at the next start
//   of the suite or of a pre-processing.
//
// Both folders are the user's alone (0700), and so is every backup (0600): the workbooks hold
// patients' records.

#include <cstddef>
#include <filesystem>
#include <string>

namespace orva::shell {

inline constexpr std::size_t kBackupsKept = 20;

// <data folder>/backups and <data folder>/work. Throw std::runtime_error (Italian) without a
// data folder.
std::filesystem::path preprocess_backup_folder();
std::filesystem::path preprocess_work_root();

// Copies the file at `original` into `folder` (made, 0700, when missing) as
// "{YYYYMMDD-HHMMSS}-{n}_{file name}", readable by its owner only, then removes the oldest copies
// of this naming beyond the latest `keep`. Returns the copy's path. Throws std::runtime_error with
// the Italian cause when the copy cannot be made complete (nothing half-written is left).
std::filesystem::path back_up_workbook(const std::filesystem::path& original,
                                       const std::filesystem::path& folder, std::size_t keep = kBackupsKept);

// A new private folder "orva-office-{pid}-{random}" under `root` (both 0700), removed with
// everything in it when the object goes.
class PreprocessWorkFolder {
public:
    explicit PreprocessWorkFolder(const std::filesystem::path& root);
    ~PreprocessWorkFolder();
    PreprocessWorkFolder(const PreprocessWorkFolder&) = delete;
    PreprocessWorkFolder& operator=(const PreprocessWorkFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Removes the work folders under `root` whose process no longer runs (a run that was killed).
// Never throws; returns how many were removed.
std::size_t remove_stale_work_folders(const std::filesystem::path& root);

// The same, under preprocess_work_root(); what the suite does at start.
void remove_stale_preprocess_folders() noexcept;

}  // namespace orva::shell
