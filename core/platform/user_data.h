#pragma once
// The few facts about the user and this process that the suite's own files need: where the suite
// keeps what it stores for the user (copies of pre-processed workbooks, the pre-processing's work
// folders), whether a file may be written, and the local time for file names.

#include <filesystem>
#include <string>

namespace orva::platform {

// The suite's own data folder: $XDG_DATA_HOME/orva (an absolute XDG_DATA_HOME only), else
// ~/.local/share/orva; on Windows %LOCALAPPDATA%\ORVA. Nothing is created. Throws
// std::runtime_error (Italian text) when the system names no home folder.
std::filesystem::path application_data_folder();

// False when the file at `path` should not or cannot be written by this user: no write bit in
// its permissions (a file made read-only on purpose, whoever runs the program), or the system
// refuses this user the write.
bool user_may_write(const std::filesystem::path& path);

// The local date and time as "YYYYMMDD-HHMMSS", for names that sort by age.
std::string local_time_stamp();

}  // namespace orva::platform
