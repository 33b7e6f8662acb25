#pragma once
// A message box as data: what a tool's core tells or asks the user. Core decides every kind,
// title and text; the window shows it through the suite's prompts (app/shell/message_dialogs.h)
// and the command line prints and lists it (cli/cli_output.h), so both show the same words.

#include <string>

namespace orva::common {

enum class MessageKind { Info, Warning, Error, Question };

struct UserMessage {
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string text;
    bool operator==(const UserMessage&) const = default;
};

// "info", "warning", "error", "question": the kind as the command line's JSON names it.
const char* message_kind_name(MessageKind kind);

// How a stateful tool core shows a box or asks a question while an operation runs. The window's
// implementation shows it to the user; the command line's prints it and answers from its options.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // An information, warning or error box (a question kind is shown as a question whose answer
    // is not used).
    virtual void show(const UserMessage& message) = 0;
    // A yes/no question; true for yes.
    virtual bool ask(const UserMessage& question) = 0;
};

}  // namespace orva::common
