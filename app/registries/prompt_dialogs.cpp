/*
 * Passes core's messages and questions, and the opening of pages, to the prompts and desktop that
 * suite_state hands out at each call. After a prompt, show and ask bring the tool's window back to
 * the front.
 */
#include "registries/prompt_dialogs.h"

#include <QUrl>

#include "shell/suite_state.h"

namespace orva::registries_app {

using shell::to_q;

void PromptDialogs::show(const registries::Message& message) {
    shell::Prompts& p = shell::suite_state().prompts();
    switch (message.kind) {
        case registries::MessageKind::Warning:
            p.warning(m_parent, to_q(message.title), to_q(message.text));
            break;
        case registries::MessageKind::Error:
            p.error(m_parent, to_q(message.title), to_q(message.text));
            break;
        // A Question that arrives here instead of through ask is shown as plain information, and
        // no answer is returned.
        case registries::MessageKind::Question:
        case registries::MessageKind::Info:
            p.info(m_parent, to_q(message.title), to_q(message.text));
            break;
    }
    // The parent may be null; otherwise its top-level window is activated, as the parent may be
    // nested.
    if (m_parent) m_parent->window()->activateWindow();
}

bool PromptDialogs::ask(const registries::Message& question) {
    const bool yes =
        shell::suite_state().prompts().question(m_parent, to_q(question.title), to_q(question.text));
    if (m_parent) m_parent->window()->activateWindow();
    return yes;
}

void open_page(QWidget* parent, const QString& address) {
    // open_url returns a value only on failure, so the branch runs with the error text in hand.
    if (const auto error = shell::suite_state().desktop().open_url(QUrl(address)))
        shell::suite_state().prompts().error(parent, QStringLiteral("Errore"),
                                             QStringLiteral("Impossibile aprire il link:\n%1").arg(*error));
}

}  // namespace orva::registries_app
