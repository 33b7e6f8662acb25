#pragma once
// The files this process has read as inputs. The suite's writers refuse to
// replace any of them, so an output named like an input (the same file by
// identity: "./U.xlsx", a symbolic link to it or a hard link count too) never
// turns the user's data into a page or a report. The readers note every file
// they open; a window's later save is held to the same list.
//
// The list is kept only once the program asks for it (the command line and
// the application do, at start); a library caller that reads and writes the
// same file on purpose is not held to it. Thread-safe; the list only grows
// while it is kept.

#include <filesystem>
#include <optional>

namespace orva::common {

// Starts (true) or stops keeping the list; stopping forgets what it held.
void protect_input_files(bool on) noexcept;

// Remembers `path` as an input while the list is kept (nothing happens when it does not exist).
void note_input_file(const std::filesystem::path& path) noexcept;

// The noted input that `target` is the same file as, if any: compared by
// file identity (device and file number), not by the text of the path.
std::optional<std::filesystem::path> input_file_same_as(const std::filesystem::path& target);

}  // namespace orva::common
