#pragma once
#include <stdexcept>
#include <string>

namespace orva::exports {

// A file that could not be written. what() is an Italian message fit to show
// the user: "Impossibile scrivere il file: {path} ({detail})". Whoever throws
// it has removed its temporary file and left any earlier file at the target
// untouched.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const std::string& message) : std::runtime_error(message) {}

    // The standard message for `path`, with what went wrong in `detail`.
    static WriteError for_path(const std::string& path, const std::string& detail) {
        return WriteError("Impossibile scrivere il file: " + path + " (" + detail + ")");
    }
};

}  // namespace orva::exports
