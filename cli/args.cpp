#include "args.h"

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

ParsedArguments parse_arguments(const Arguments& args, const std::set<std::string>& value_options,
                                const std::set<std::string>& flag_options, std::size_t positional_count) {
    ParsedArguments out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a;
            std::optional<std::string> inline_value;
            if (const auto eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                inline_value = a.substr(eq + 1);
            }
            if (value_options.count(name)) {
                if (inline_value) {
                    out.values[name] = *inline_value;
                } else {
                    if (i + 1 >= args.size()) throw UsageError("manca il valore di " + name);
                    out.values[name] = args[++i];
                }
                out.all_values[name].push_back(out.values[name]);
            } else if (flag_options.count(name) && !inline_value) {
                out.flags.insert(name);
            } else {
                throw UsageError("opzione sconosciuta: " + a);
            }
        } else {
            out.positional.push_back(a);
        }
    }
    if (out.positional.size() != positional_count)
        throw UsageError(out.positional.size() < positional_count
                             ? "argomento mancante"
                             : "argomento di troppo: " + out.positional.back());
    return out;
}

long long whole_number_option(const std::string& option, const std::string& text, long long min) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(option + " vuole un numero intero, non '" + text + "'");
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < min || v > 1'000'000'000)
        throw UsageError(option + " fuori intervallo: " + text);
    return v;
}

}  // namespace orva::cli
