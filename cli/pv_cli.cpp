#include "pv_cli.h"

namespace orva::cli {

std::vector<std::string> take_repeated_option(Arguments& args, const std::string& option) {
    std::vector<std::string> values;
    Arguments rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionWord word = option_word(args[i]);
        if (word.name == option)
            values.push_back(option_value(args, i, word));
        else
            rest.push_back(args[i]);
    }
    args = std::move(rest);
    return values;
}

int exit_status(const CliOutput& out) {
    for (const auto& m : out.messages())
        if (m.kind == MessageKind::Error) return kExitInput;
    return kExitOk;
}

}  // namespace orva::cli
