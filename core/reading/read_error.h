#pragma once
#include <stdexcept>
#include <string>

namespace orva::reading {

// A workbook or text file that cannot be read. what() is an Italian message
// fit to show the user ("Il file non è una cartella di lavoro Excel valida").
class ReadError : public std::runtime_error {
public:
    explicit ReadError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orva::reading
