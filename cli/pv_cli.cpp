#include "pv_cli.h"

#include <cmath>
#include <cstdio>

namespace orva::cli {

std::vector<std::string> take_repeated_option(Arguments& args, const std::string& option) {
    std::vector<std::string> values;
    Arguments rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == option) {
            if (i + 1 >= args.size()) throw UsageError("manca il valore di " + option);
            values.push_back(args[++i]);
        } else if (a.compare(0, option.size() + 1, option + "=") == 0) {
            values.push_back(a.substr(option.size() + 1));
        } else {
            rest.push_back(a);
        }
    }
    args = std::move(rest);
    return values;
}

int exit_status(const CliOutput& out) {
    for (const auto& m : out.messages())
        if (m.kind == "error") return kExitInput;
    return kExitOk;
}

bool print_help_if_asked(const Arguments& args, const char* help) {
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(help, stdout);
            return true;
        }
    }
    return false;
}

}  // namespace orva::cli
