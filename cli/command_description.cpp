/*
 * Turns command descriptions into parsed command lines, usage lines and help texts, and keeps the
 * list of known commands. Each registration object adds a pointer to its description while static
 * objects are initialised, and find_command later looks a name up in that list. parse_command_line
 * then works in stages: a scan for the help switch, the removal of options that must be read
 * early, and a left-to-right reading of the words that remain. Both reading stages store values
 * through the same `record` step, and bad input leaves as a UsageError.
 */
#include "cli/command_description.h"

#include <algorithm>

namespace orva::cli {

namespace {

// One option as the usage line writes it; `in_help`: as --help's synopsis does.
std::string option_usage(const OptionSpec& o, bool in_help) {
    // Returns before the rules below, so a placeholder is always in brackets and its `required`
    // and `repeatable` have no effect. Help falls back to `name` when there is no `value`.
    if (o.placeholder) return std::string("[") + (in_help && o.value ? o.value : o.name) + "]";
    std::string text = o.name;
    if (o.value) text += std::string(" ") + o.value;
    // The brackets go on before the dots, giving "[--search TEXT]..."; a required option stays
    // bare, as in "--gap N".
    if (!o.required) text = "[" + text + "]";
    if (o.repeatable) text += "...";
    return text;
}

const OptionSpec* find_option(const CommandSpec& spec, const std::string& name) {
    // A placeholder is skipped, so its text typed as an option is unknown. The pointer returned
    // points into spec.options and lasts as long as that vector is unchanged.
    for (const OptionSpec& o : spec.options)
        if (!o.placeholder && name == o.name) return &o;
    return nullptr;
}

bool is_help_word(const std::string& word, bool short_form) {
    return word == "--help" || (short_form && word == "-h");
}

std::vector<const CommandSpec*>& registry() {
    // Built on the first call, so a registration from another source file finds the list ready
    // whatever order the files are initialised in.
    static std::vector<const CommandSpec*> commands;
    return commands;
}

}  // namespace

std::string CommandSpec::usage() const {
    std::string text = name;
    // `positional` is dereferenced, so a command without positional words must give "" and not
    // nullptr.
    if (*positional) text += std::string(" ") + positional;
    for (const OptionSpec& o : options) text += " " + option_usage(o, false);
    return text + usage_note;
}

std::string CommandSpec::help_text() const {
    std::string text = std::string(help_prefix) + name;
    if (*positional) text += std::string(" ") + positional;
    for (const OptionSpec& o : options)
        text += (o.break_before ? "\n" + std::string(static_cast<std::size_t>(help_indent), ' ') : " ") +
                option_usage(o, true);
    return text + "\n" + help;
}

std::vector<std::string> CommandSpec::value_options() const {
    std::vector<std::string> names;
    for (const OptionSpec& o : options)
        if (!o.placeholder && o.value) names.emplace_back(o.name);
    return names;
}

std::vector<std::string> CommandSpec::switches() const {
    std::vector<std::string> names;
    for (const OptionSpec& o : options)
        if (!o.placeholder && !o.value) names.emplace_back(o.name);
    return names;
}

CommandLine parse_command_line(const CommandSpec& spec, const Arguments& words) {
    // The result refers to `spec` and `words` without copying them, so both must outlive it.
    CommandLine line{spec, words, {}, false};
    if (spec.help_switch == HelpSwitch::Long || spec.help_switch == HelpSwitch::LongAndShort) {
        const bool short_form = spec.help_switch == HelpSwitch::LongAndShort;
        // Looks at every word, including one that would be another option's value, and returns
        // before anything is checked.
        if (std::any_of(words.begin(), words.end(),
                        [&](const std::string& w) { return is_help_word(w, short_form); })) {
            line.help = true;
            return line;
        }
    }
    if (spec.parsed_by_command) return line;

    ParsedArguments& out = line.parsed;
    const auto record = [&out](const OptionSpec& o, std::string value) {
        std::vector<std::string>& given = out.all_values[o.name];
        // The check runs before the value is stored and sees how many came earlier: 0 for the
        // first. `values` ends with the last value given, `all_values` with all of them in order.
        if (o.check) o.check(value, given.size());
        out.values[o.name] = value;
        given.push_back(std::move(value));
    };

    // The options read before the others, wherever they stand.
    const bool past_values = std::any_of(spec.options.begin(), spec.options.end(), [](const OptionSpec& o) {
        return o.pass == OptionPass::FirstPastValues;
    });
    const bool any_first =
        past_values || std::any_of(spec.options.begin(), spec.options.end(),
                                   [](const OptionSpec& o) { return o.pass == OptionPass::First; });
    Arguments rest;
    if (any_first) {
        // Values of `First` options wait here until the whole line has been walked, so their
        // checks run only after the extraction is complete.
        std::vector<std::pair<const OptionSpec*, std::string>> taken;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const OptionWord word = option_word(words[i]);
            const OptionSpec* o = find_option(spec, word.name);
            if (o && o->value && o->pass != OptionPass::InOrder) {
                std::string value = option_value(words, i, word);
                if (o->pass == OptionPass::FirstPastValues)
                    record(*o, std::move(value));
                else
                    taken.emplace_back(o, std::move(value));
                continue;
            }
            rest.push_back(words[i]);
            // Copies the option and its value together, so the value is not examined as an option
            // on the next turn. A value written in the same word needs no such step.
            if (past_values && o && o->value && !word.inline_value && i + 1 < words.size())
                rest.push_back(words[++i]);  // its value, whatever it is
        }
        for (auto& [o, value] : taken) record(*o, std::move(value));
    }
    const Arguments& in_order = any_first ? rest : words;

    for (std::size_t i = 0; i < in_order.size(); ++i) {
        const std::string& w = in_order[i];
        if (spec.help_switch == HelpSwitch::InOrder && is_help_word(w, true)) {
            // Reading goes on after the help word, so an unknown option later on the line is still
            // an error.
            line.help = true;
            continue;
        }
        // Only words longer than two characters that start with "--" are options; "-", "-5" and
        // "--" itself count as positional.
        if (w.size() <= 2 || w.compare(0, 2, "--") != 0) {
            out.positional.push_back(w);
            continue;
        }
        const OptionWord word = option_word(w);
        const OptionSpec* o = find_option(spec, word.name);
        if (o && o->value)
            record(*o, option_value(in_order, i, word));
        else if (o && !word.inline_value)
            out.flags.insert(word.name);
        else
            throw UsageError("opzione sconosciuta: " + w);
    }
    // Help is returned before the count check, so it can be asked for without the positional
    // words.
    if (line.help) return line;
    if (spec.positional_count != CommandSpec::kAnyCount)
        check_positional_count(out.positional, spec.positional_count);
    return line;
}

const std::vector<const CommandSpec*>& registered_commands() {
    return registry();
}

const CommandSpec* find_command(const std::string& name) {
    for (const CommandSpec* c : registry())
        if (name == c->name) return c;
    return nullptr;
}

CommandRegistration::CommandRegistration(const CommandSpec& spec) {
    // Keeps the address only, so the description must live as long as the program uses the
    // registry.
    registry().push_back(&spec);
}

}  // namespace orva::cli
