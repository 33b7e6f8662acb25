/*
 * Maps each message kind to a static string literal, which callers must not free.
 */
#include "core/common/user_message.h"

namespace orva::common {

const char* message_kind_name(MessageKind kind) {
    switch (kind) {
        case MessageKind::Info:
            return "info";
        case MessageKind::Warning:
            return "warning";
        case MessageKind::Error:
            return "error";
        case MessageKind::Question:
            return "question";
    }
    // Reached only by a value cast from outside the enumerators, which reads as "info".
    return "info";
}

}  // namespace orva::common
