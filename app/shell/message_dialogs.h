#pragma once
// Core's message boxes (common/user_message.h) shown through the suite's prompts: the one place a
// window turns a UserMessage into an information, warning or error box or a question.

#include <QWidget>

#include "core/common/user_message.h"

namespace orva::gui::shell {

// Shows `message` over `parent` in the box of its kind; a question's answer is not used.
void show_message(QWidget* parent, const common::UserMessage& message);
// Asks `question` over `parent`; true for yes.
bool ask_message(QWidget* parent, const common::UserMessage& question);

// The window's UserDialogs for a stateful tool core, owned by the window. With `reactivate`, the
// window is made the active one again after each box (a tool window of its own beside the
// dashboard, which would otherwise take the focus back).
class MessageDialogs : public common::UserDialogs {
public:
    explicit MessageDialogs(QWidget* parent, bool reactivate = false)
        : m_parent(parent), m_reactivate(reactivate) {}
    void show(const common::UserMessage& message) override;
    bool ask(const common::UserMessage& question) override;

private:
    void after_box() const;

    QWidget* m_parent;
    bool m_reactivate;
};

}  // namespace orva::gui::shell
