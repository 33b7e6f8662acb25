#pragma once
// Writing a file so that nobody ever sees half of it: the content goes to a
// temporary file in the target's own directory (the same file system, so the
// final rename is atomic) and replaces the target only once it is complete.
// On any failure the temporary file is removed and an earlier file at the
// target stays as it was.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orva {

class AtomicFile {
public:
    // Reserves a new, empty temporary file beside `target` (created
    // exclusively, with a name no other writer uses). Throws WriteError when
    // the target's directory does not exist, the target is a directory, or
    // the temporary file cannot be created.
    explicit AtomicFile(std::filesystem::path target);
    // The same for a UTF-8 file name, as the suite holds names.
    explicit AtomicFile(const std::string& utf8_target);
    explicit AtomicFile(const char* utf8_target);
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& target() const { return m_target; }
    // Where the content is to be written; the caller may truncate and
    // rewrite it freely until commit().
    const std::filesystem::path& temp_path() const { return m_temp; }

    // Moves the temporary file onto the target, replacing any file there.
    // Throws WriteError (the temporary file removed, the target untouched).
    void commit();
    // Removes the temporary file now; safe to call more than once.
    void discard() noexcept;
    bool committed() const { return m_committed; }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    bool m_committed = false;
};

// Writes `content` to `target` through an AtomicFile. Throws WriteError.
void write_file_atomically(const std::filesystem::path& target, std::string_view content);
void write_file_atomically(const std::string& utf8_target, std::string_view content);

// What went wrong, in Italian, for the detail of a WriteError ("accesso
// negato", "spazio su disco esaurito", ...); the system's own text for the
// rarer errors.
std::string io_error_detail(const std::error_code& ec);

}  // namespace orva
