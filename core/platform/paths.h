#pragma once
// File names as the suite holds them (UTF-8 text) and as the operating system holds them.
//
// Every name a user picked, typed or passed on the command line travels through the suite as
// UTF-8. A std::filesystem::path built straight from a std::string reads it in the system's
// narrow code page on Windows, so "città.xlsx" would name another file there: every
// text-to-path and path-to-text step goes through these two functions instead.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace orva::platform {

// The path a UTF-8 file name denotes. Never throws on invalid UTF-8 (the bytes are kept on
// POSIX systems; on Windows an invalid sequence becomes U+FFFD and names no existing file).
std::filesystem::path path_from_utf8(std::string_view utf8);

// The UTF-8 text of a path, for messages, JSON and the libraries that take UTF-8 names.
std::string path_to_utf8(const std::filesystem::path& path);

// Creates `path` as a new, empty file open for binary writing, failing (nullptr, errno EEXIST)
// when anything already exists there: the "x" of C11's fopen, which Windows' msvcrt.dll, the
// runtime MinGW programs use, does not know.
std::FILE* open_new_file(const std::filesystem::path& path);

// The folder holding the running program (the files the suite ships beside it are found from
// here: fonts, the chart bundle, translations), or an empty path when the system does not say.
std::filesystem::path program_directory();

}  // namespace orva::platform
