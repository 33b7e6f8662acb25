#pragma once
// The file name of a path, as the labels, messages and default names of the tools show it.

#include <string>
#include <string_view>

namespace orva::common {

// Which characters end a folder in a path given as text.
enum class PathSeparators {
    // The running system's: '/' on Linux; '/', '\' and a leading drive ("C:") on Windows.
    Native,
    // '/' and '\' on every system: for a path that may have been written on the other one.
    Any,
};

// The part of `path` after its last separator; the whole text when it has none, "" when it ends
// in one. Plain text work: nothing is looked up on disk and the bytes are kept as they are.
std::string file_name_of(std::string_view path, PathSeparators separators);

}  // namespace orva::common
