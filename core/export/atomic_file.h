#pragma once
// Writing a file so that nobody ever sees half of it: the content goes to a
// temporary file in the target's own directory (the same file system, so the
// final rename is atomic) and replaces the target only once it is complete.
// On any failure the temporary file is removed and an earlier file at the
// target stays as it was.
//
// The user's files are kept as they were meant: a target that is a symbolic
// link is written through to the file it points at (the link stays a link);
// a replaced file keeps its permission bits and, where the system allows,
// its owner and group; a device, FIFO or socket is never a target; and a
// file this process read as an input (common/input_files.h) is never
// replaced. Temporary files of this writer left behind by a save that was
// killed are removed at the next save into the same folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orva::exports {

struct AtomicFileOptions {
    // A new file readable and writable by its owner only (0600): for files
    // that hold personal data, such as the pseudonymisation dictionary. A
    // file it replaces keeps its own permission bits.
    bool private_file = false;
    // The one writer whose job is to rewrite an input in place (the
    // universal file's pre-processing) says so here.
    bool replaces_input = false;
};

class AtomicFile {
public:
    // Reserves a new, empty temporary file beside `target` (created
    // exclusively, with a name no other writer uses). Throws WriteError when
    // the target's directory does not exist, the target is a directory, a
    // special file or an input of this process, or the temporary file cannot
    // be created.
    explicit AtomicFile(std::filesystem::path target, AtomicFileOptions options = {});
    // The same for a UTF-8 file name, as the suite holds names.
    explicit AtomicFile(const std::string& utf8_target, AtomicFileOptions options = {});
    explicit AtomicFile(const char* utf8_target, AtomicFileOptions options = {});
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The file that commit() replaces: the target with its symbolic links
    // followed.
    const std::filesystem::path& target() const { return m_target; }
    // Where the content is to be written; the caller may truncate and
    // rewrite it freely until commit().
    const std::filesystem::path& temp_path() const { return m_temp; }

    // Moves the temporary file onto the target, replacing any file there
    // (its permission bits and owner carried over). Throws WriteError (the
    // temporary file removed, the target untouched).
    void commit();
    // Removes the temporary file now; safe to call more than once.
    void discard() noexcept;
    bool committed() const { return m_committed; }

private:
    std::filesystem::path m_target;
    std::string m_shown;  // the target as the caller named it, for messages
    std::filesystem::path m_temp;
    AtomicFileOptions m_options;
    bool m_committed = false;
};

// Writes `content` to `target` through an AtomicFile. Throws WriteError.
void write_file_atomically(const std::filesystem::path& target, std::string_view content);
void write_file_atomically(const std::string& utf8_target, std::string_view content);

// What went wrong, in Italian, for the detail of a WriteError ("accesso
// negato", "spazio su disco esaurito", ...); the system's own text for the
// rarer errors.
std::string io_error_detail(const std::error_code& ec);

// The detail for a write that failed with the C library's `err` (0 when it
// left none) in the folder `dir`: the error's own text, except that a folder
// with no room left is told as "spazio su disco esaurito" whatever the error.
std::string write_failure_detail(int err, const std::filesystem::path& dir);

// The refusals of AtomicFile, shared with the windows that check a chosen
// path before they start: an empty string when `target` may be written.
std::string output_refusal(const std::filesystem::path& target);

}  // namespace orva::exports
