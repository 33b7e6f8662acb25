// orva-batch: the suite's core operations as commands.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_description.h"
#include "core/common/input_files.h"

namespace orva::cli {
namespace {

// The listed commands in their places: the general usage text.
void print_usage(std::FILE* to) {
    // Registration order depends on how the source files are initialised, so the commands are
    // sorted by `place` to keep the text stable. Two commands with the same place may come out in
    // either order.
    std::vector<const CommandSpec*> listed;
    for (const CommandSpec* c : registered_commands())
        if (c->place >= 0) listed.push_back(c);
    std::sort(listed.begin(), listed.end(),
              [](const CommandSpec* a, const CommandSpec* b) { return a->place < b->place; });
    std::fprintf(to, "uso: orva-batch COMANDO FILE [opzioni]\n");
    for (const CommandSpec* c : listed) std::fprintf(to, "  orva-batch %s\n", c->usage().c_str());
}

int run(int argc, char** argv) {
    if (argc < 2) {
        // Usage shown because of a mistake goes to stderr with kExitUsage; usage that was asked
        // for goes to stdout with kExitOk.
        print_usage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_usage(stdout);
        return kExitOk;
    }
    const CommandSpec* c = find_command(name);
    if (!c) {
        std::fprintf(stderr, "orva-batch: comando sconosciuto: %s\n", name.c_str());
        print_usage(stderr);
        return kExitUsage;
    }
    // Drops the program and command names. It is declared outside the try block because the parsed
    // line refers to it while the command runs.
    const Arguments words(argv + 2, argv + argc);
    try {
        const CommandLine line = parse_command_line(*c, words);
        if (line.help) {
            std::fputs(c->help_text().c_str(), stdout);
            return kExitOk;
        }
        // The command runs inside the try as well, so a UsageError it throws itself, such as ttd's
        // for a missing --gap, is also printed with the command's usage.
        return c->run(line);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orva-batch %s: %s\nuso: orva-batch %s\n", c->name, e.what(),
                     c->usage().c_str());
        return kExitUsage;
    }
}

}  // namespace
}  // namespace orva::cli

int main(int argc, char** argv) {
    // A command never writes over a file it read: `cohort U.xlsx --html-yearly U.xlsx` is refused.
    orva::common::protect_input_files(true);
    // Receives the exceptions run() does not catch, meaning those other than UsageError, and turns
    // them into an exit status.
    try {
        return orva::cli::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orva-batch: errore inatteso: %s\n", e.what());
        return orva::cli::kExitInput;
    }
}
