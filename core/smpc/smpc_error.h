#pragma once
// The one failure the SmPC reader reports: the document cannot be opened or read, or a step of the
// analysis fails. what() is an Italian sentence for the "Errore" box; it is never empty.

#include <stdexcept>
#include <string>

namespace orva::smpc {

class SmpcError : public std::runtime_error {
public:
    explicit SmpcError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orva::smpc
