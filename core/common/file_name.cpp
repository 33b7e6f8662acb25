/*
 * Cuts a path after its last separator, with the build platform and the caller's choice deciding
 * whether a backslash counts.
 */
#include "core/common/file_name.h"

namespace orva::common {

std::string file_name_of(std::string_view path, PathSeparators separators) {
#ifdef _WIN32
    const bool native_backslash = true;
#else
    const bool native_backslash = false;
#endif
    const bool backslash = separators == PathSeparators::Any || native_backslash;
    // For "a/b\c", Any gives "c" while Native on Linux gives "b\c".
    const std::size_t cut = backslash ? path.find_last_of("/\\") : path.rfind('/');
    if (cut != std::string_view::npos) return std::string(path.substr(cut + 1));
#ifdef _WIN32
    // "C:esito.xlsx" names esito.xlsx in drive C's current folder.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // Under Any, "C:x" comes back whole, even on Windows.
    if (separators == PathSeparators::Native && drive) return std::string(path.substr(2));
#endif
    return std::string(path);
}

}  // namespace orva::common
