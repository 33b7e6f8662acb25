/*
 * Turns the messages shown into an exit status; one error decides it.
 */
#include "cli/pv_cli.h"

namespace orva::cli {

int exit_status(const CliOutput& out) {
    for (const auto& m : out.messages())
        if (m.kind == common::MessageKind::Error) return kExitInput;
    return kExitOk;
}

}  // namespace orva::cli
