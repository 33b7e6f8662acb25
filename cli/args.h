#pragma once
// Command-line options of one command: positional arguments, "--name value"
// (or "--name=value") options and "--flag" switches.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands.h"

namespace orva::cli {

struct ParsedArguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // option name (with "--") -> value
    std::set<std::string> flags;

    bool has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> value(const std::string& option) const;

    // Every value given to each option, in command-line order (`values` keeps the last).
    std::map<std::string, std::vector<std::string>> all_values;
    std::vector<std::string> values_of(const std::string& option) const;
};

// Throws UsageError for an unknown option, a missing value, or a number of
// positional arguments other than `positional_count`.
ParsedArguments parse_arguments(const Arguments& args, const std::set<std::string>& value_options,
                                const std::set<std::string>& flag_options, std::size_t positional_count);

// A whole number >= `min` given to `option`; throws UsageError otherwise.
long long whole_number_option(const std::string& option, const std::string& text, long long min);

}  // namespace orva::cli
