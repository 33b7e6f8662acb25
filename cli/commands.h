#pragma once
// What every orva-batch command shares: the exit statuses, the usage error
// and the words of its command line. Each command describes itself once, in
// its own source file (command_description.h); main() runs it from that description.

#include <stdexcept>
#include <string>
#include <vector>

namespace orva::cli {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;  // bad command line
constexpr int kExitInput = 2;  // the input cannot be processed

// A bad command line; main() prints the message and the command's usage and
// exits with kExitUsage.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

using Arguments = std::vector<std::string>;
}  // namespace orva::cli
