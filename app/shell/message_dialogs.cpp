/*
 * Turns a UserMessage into a box of the suite's prompts: the free functions convert its texts and
 * choose the call by kind, and MessageDialogs supplies its own parent and the optional
 * re-activation afterwards.
 */
#include "app/shell/message_dialogs.h"

#include "app/shell/suite_state.h"

namespace orva::gui::shell {

void show_message(QWidget* parent, const common::UserMessage& message) {
    Prompts& p = suite_state().prompts();
    const QString title = to_q(message.title), text = to_q(message.text);
    switch (message.kind) {
        case common::MessageKind::Info:
            p.info(parent, title, text);
            break;
        case common::MessageKind::Warning:
            p.warning(parent, title, text);
            break;
        case common::MessageKind::Error:
            p.error(parent, title, text);
            break;
        case common::MessageKind::Question:
            p.question(parent, title, text);
            break;
    }
}

bool ask_message(QWidget* parent, const common::UserMessage& question) {
    return suite_state().prompts().question(parent, to_q(question.title), to_q(question.text));
}

void MessageDialogs::show(const common::UserMessage& message) {
    show_message(m_parent, message);
    after_box();
}

bool MessageDialogs::ask(const common::UserMessage& question) {
    // The answer is held across after_box, so any re-activation is done before the caller acts on
    // it.
    const bool yes = ask_message(m_parent, question);
    after_box();
    return yes;
}

// Does nothing without a parent; window() climbs from a child widget to its top-level window.
void MessageDialogs::after_box() const {
    if (m_reactivate && m_parent) m_parent->window()->activateWindow();
}

}  // namespace orva::gui::shell
