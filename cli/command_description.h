#pragma once
// The one description of each orva-batch command: its name, positional
// arguments, options (value names, repeatable or not) and help. The parser,
// the usage line, the general usage text and --help are all made from it, so
// adding an option is writing it once. A command registers its description
// from its own source file (ORVA_REGISTER_COMMAND).

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"

namespace orva::cli {

// When an option's values are read from the command line.
enum class OptionPass {
    InOrder,  // with the other words, left to right
    // Taken out of the line before any other option is read, then checked:
    // "--global --remove X" gives --remove the value X.
    First,
    // Taken out before the other options, checked as met; the value of another
    // option written as its own word ("--sum --pdd") stays that option's value.
    FirstPastValues,
};

struct OptionSpec {
    const char* name;             // "--search"; for a placeholder, its usage text ("VIEW ACTIONS")
    const char* value = nullptr;  // the value's name in the usage ("TEXT"); nullptr: a switch
    bool repeatable = false;      // "[--search TEXT]..."; every value is kept, in order
    bool required = false;        // written without brackets; the command says when it is missing
    // Checks one value as it is read (`index`: how many values of this option came before);
    // throws UsageError.
    void (*check)(const std::string& value, std::size_t index) = nullptr;
    OptionPass pass = OptionPass::InOrder;
    bool break_before = false;  // --help's synopsis goes on a new line before this option
    // A placeholder stands for a family of options the command reads itself and its help
    // describes: `name` in the usage line, `value` in --help's synopsis. It is never parsed.
    bool placeholder = false;
};

// Which words ask for the help text.
enum class HelpSwitch {
    None,          // "--help" is an unknown option
    Long,          // "--help" anywhere on the line
    LongAndShort,  // "--help" or "-h" anywhere on the line
    // "--help" or "-h" met as an option while the line is read left to right: an
    // error in a word before it is told first, and it can be another option's value.
    InOrder,
};

struct CommandLine;
using CommandRun = int (*)(const CommandLine& line);

struct CommandSpec {
    const char* name;
    const char* positional;  // as the usage writes it: "FILE", "FILE1 [FILE2]"
    // How many positional words the parser accepts ("argomento mancante",
    // "argomento di troppo: LAST"); kAnyCount leaves the check to the command.
    std::size_t positional_count;
    std::vector<OptionSpec> options;
    CommandRun run;
    // Place in the general usage text; unlisted commands (negative) are still run.
    int place;
    // The usage line's ending after the options: " (--help: dettagli)", or lines of
    // explanation starting with "\n".
    const char* usage_note = "";
    HelpSwitch help_switch = HelpSwitch::None;
    // --help: `help_prefix` and the synopsis (broken before the options that say
    // so, each new line indented by `help_indent` spaces), then `help`.
    const char* help_prefix = "uso: orva-batch ";
    int help_indent = 0;
    const char* help = "";
    // Commands whose words are read in order by the command itself (loads and view
    // actions): the parser only looks for the help switch.
    bool parsed_by_command = false;

    static constexpr std::size_t kAnyCount = std::numeric_limits<std::size_t>::max();

    // "read FILE [--sheet INDEX|NAME] ... [--json]", with the usage note: what
    // follows "uso: orva-batch " in the usage texts.
    std::string usage() const;
    // The whole --help text.
    std::string help_text() const;
    // The options with a value (placeholders left out) and the switches.
    std::vector<std::string> value_options() const;
    std::vector<std::string> switches() const;
};

// What a command receives: the words after its name and what they say.
struct CommandLine {
    const CommandSpec& spec;
    const Arguments& words;
    ParsedArguments parsed;
    bool help = false;  // the help switch was given: nothing else was checked
};

// Reads `words` by `spec`. Throws UsageError for an unknown option, a
// switch given a value, a missing value, a value its check refuses, or a
// number of positional arguments other than the spec's.
CommandLine parse_command_line(const CommandSpec& spec, const Arguments& words);

// Every registered command, in registration order.
const std::vector<const CommandSpec*>& registered_commands();
const CommandSpec* find_command(const std::string& name);

struct CommandRegistration {
    explicit CommandRegistration(const CommandSpec& spec);
};

}  // namespace orva::cli

#define ORVA_COMMAND_CONCAT_(a, b) a##b
#define ORVA_COMMAND_CONCAT(a, b) ORVA_COMMAND_CONCAT_(a, b)
// Registers the CommandSpec `spec` (an object with static storage) with orva-batch.
#define ORVA_REGISTER_COMMAND(spec)                                                               \
    static const ::orva::cli::CommandRegistration ORVA_COMMAND_CONCAT(orva_command_registration_, \
                                                                      __LINE__) {                 \
        spec                                                                                      \
    }
