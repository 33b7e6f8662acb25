#pragma once
// How the registry tools' core talks to the user: the window shows these through the suite's
// prompts, the command line prints and lists them. Core decides every title and text.

#include <string>

namespace orva::registries {

enum class MessageKind { Info, Warning, Error, Question };

struct Message {
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string text;
};

// "info", "warning", "error", "question".
const char* message_kind_name(MessageKind kind);

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An information, warning or error box.
    virtual void show(const Message& message) = 0;
    // A yes/no question; true for yes.
    virtual bool ask(const Message& question) = 0;
};

}  // namespace orva::registries
