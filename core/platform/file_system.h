#pragma once
// The few facts about files and processes that the standard library cannot
// give: who owns a file, whether a process still runs, and the standard
// error stream of the process held aside while a library that prints its own
// English lines there is at work.

#include <cstdint>
#include <filesystem>
#include <string>

namespace orva::platform {

// The id of this process.
std::uint32_t current_process_id();

// Whether a process with this id runs on this machine (true when that cannot
// be told, so that nothing of a running process is taken for left over).
bool process_is_running(std::uint32_t pid);

// Gives `to` the owner and group of `from`, where the system allows it
// (an ordinary user may keep at most their own groups); a refusal is not an
// error. Does nothing where files have no such owner.
void copy_owner(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

// Holds the process's standard error aside from construction to release():
// what is written to it meanwhile (by any thread) is collected instead of
// shown. One capture at a time: a second one waits for the first to end.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();  // releases, dropping what was collected
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts the standard error back and returns what was written to it.
    std::string release();

private:
    int m_saved = -1;
    void* m_file = nullptr;  // the std::FILE* collecting the text
    bool m_locked = false;
};

}  // namespace orva::platform
