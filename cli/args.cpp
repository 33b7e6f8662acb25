/*
 * Looks up parsed options and splits, checks and converts the words they come from. option_word()
 * cuts a word at '=', then option_value() takes that inline part or consumes the next word, so
 * both must work on the same position. Bad input leaves as UsageError with an Italian text.
 */
#include "cli/args.h"

#include <cerrno>
#include <cstdlib>

namespace orva::cli {

std::optional<std::string> ParsedArguments::value(const std::string& option) const {
    auto it = values.find(option);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ParsedArguments::values_of(const std::string& option) const {
    auto it = all_values.find(option);
    if (it == all_values.end()) return {};
    return it->second;
}

void check_positional_count(const std::vector<std::string>& positional, std::size_t count) {
    if (positional.size() != count)
        throw UsageError(positional.size() < count ? "argomento mancante"
                                                   : "argomento di troppo: " + positional.back());
}

OptionWord option_word(const std::string& word) {
    // rfind() from position 0 can match only at the start, so it is a prefix test. The first '='
    // splits: "--out=a=b" gives "--out" and "a=b", and "--out=" gives an empty inline value, not a
    // missing one.
    if (const auto eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos)
        return {word.substr(0, eq), word.substr(eq + 1)};
    return {word, std::nullopt};
}

std::string option_value(const Arguments& args, std::size_t& i, const OptionWord& word) {
    if (word.inline_value) return *word.inline_value;
    if (i + 1 >= args.size()) throw UsageError("manca il valore di " + word.name);
    return args[++i];
}

reading::ReadOptions single_delivery_options(bool exclude_single_delivery, const std::string& path) {
    reading::ReadOptions options;
    if (exclude_single_delivery) {
        options.exclude_single_delivery = true;
        options.universal_file_path = path;
    }
    return options;
}

long long whole_number_option(const std::string& option, const std::string& text, long long min) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(option + " vuole un numero intero, non '" + text + "'");
    // strtoll() signals overflow through errno and does not clear it on success, so an old ERANGE
    // would reject a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    // The upper limit also fits an int, which threshold_option() relies on for its cast.
    if (errno == ERANGE || v < min || v > 1'000'000'000)
        throw UsageError(option + " fuori intervallo: " + text);
    return v;
}

}  // namespace orva::cli
