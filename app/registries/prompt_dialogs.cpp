/*
 * Opens a web page through the desktop layer and reports a failure in an error box.
 */
#include "app/registries/prompt_dialogs.h"

#include <QUrl>

#include "app/shell/suite_state.h"

namespace orva::gui::registries {

void open_page(QWidget* parent, const QString& address) {
    // The result holds an error text, so an empty one means success and no box appears.
    if (const auto error = shell::suite_state().desktop().open_url(QUrl(address)))
        shell::suite_state().prompts().error(parent, QStringLiteral("Errore"),
                                             QStringLiteral("Impossibile aprire il link:\n%1").arg(*error));
}

}  // namespace orva::gui::registries
