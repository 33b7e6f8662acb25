#pragma once
// Where LibreOffice is usually installed on this system, for the universal file's
// pre-processing. Looks only at the registry and at files: nothing is started.

#include <optional>
#include <string>
#include <vector>

namespace orva::platform {

// The soffice programs worth trying, most likely first, when neither the settings nor PATH give
// one: on Windows the folder LibreOffice's installer records in the registry, then the Program
// Files folders; elsewhere the usual installation folders.
std::vector<std::string> usual_soffice_programs();

// The system's own Python 3 when LibreOffice's `uno` module is installed for it (as the Linux
// distributions ship it); nullopt where LibreOffice brings its own Python (Windows) or none is
// found.
std::optional<std::string> system_python_with_uno();

}  // namespace orva::platform
