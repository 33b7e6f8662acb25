#pragma once
// Command-line options of one command as read: positional arguments,
// "--name value" (or "--name=value") options and "--flag" switches; the pieces
// every parser reads its words with (command_description and the registry commands'
// ordered reading); the read options of --exclude-single-delivery.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/reading/workbook_reader.h"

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

// Throws UsageError "argomento mancante" or "argomento di troppo: LAST" unless
// there are exactly `count` positional arguments.
void check_positional_count(const std::vector<std::string>& positional, std::size_t count);

// A word of the command line as an option: a word that starts with "--" and
// holds a '=' is split there ("--out=a.xlsx": "--out" and "a.xlsx"); any other
// word is its own name, without an inline value.
struct OptionWord {
    std::string name;
    std::optional<std::string> inline_value;
};
OptionWord option_word(const std::string& word);

// The value of the option `word` read at args[i]: its inline value, or else
// the next word, which `i` then moves on to. Throws UsageError "manca il
// valore di NAME" when there is none.
std::string option_value(const Arguments& args, std::size_t& i, const OptionWord& word);

// The read options of a command's FILE at `path`: with
// --exclude-single-delivery the rows the universal working file marks there
// are left out.
reading::ReadOptions single_delivery_options(bool exclude_single_delivery, const std::string& path);

// A whole number >= `min` given to `option`; throws UsageError otherwise.
long long whole_number_option(const std::string& option, const std::string& text, long long min);

}  // namespace orva::cli
