// make-example OUT: the example universal working file (written in a later
// step, once the workbook writer is in place).

#include <cstdio>

#include "args.h"
#include "commands.h"

namespace orva::cli {

int cmd_make_example(const Arguments& args) {
    parse_arguments(args, {}, {}, 1);
    std::fprintf(stderr, "make-example: scrittura non ancora disponibile\n");
    return kExitInput;
}

}  // namespace orva::cli
