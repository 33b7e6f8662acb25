/*
 * Builds a host window, lets the registered factory fill it with a tool, shows it and then hands
 * over the universal file. The order matters: the refusal comes before anything is built, and the
 * file goes to the tool only after the window is shown. An exception derived from std::exception
 * at any step from lookup to loading ends in one error box and a null result.
 */
#include "app/shell/open_app.h"

#include <QPointer>
#include <exception>
#include <stdexcept>

#include "app/shell/suite_state.h"
#include "app/shell/tool_app.h"
#include "app/shell/tool_registry.h"
#include "app/shell/window_fit.h"

namespace orva::gui::shell {

QWidget* open_app(const QString& app_class, const QString& title, bool use_universal_file) {
    SuiteState& s = suite_state();
    console(QStringLiteral("DEBUG: Apertura %1. Root esiste? %2")
                .arg(title, s.root ? QStringLiteral("Sì") : QStringLiteral("No")));

    if (use_universal_file && s.LOADED_FILE_PATH.isEmpty()) {
        s.prompts().warning(
            s.root, QStringLiteral("Attenzione"),
            QStringLiteral("Per favore, carica prima il file universale nella Dashboard prima di "
                           "lanciare i moduli di Analisi ORVA."));
        return nullptr;
    }

    // Goes null by itself if the window is destroyed during the steps below, and is declared
    // outside the try so that the handler can still reach it.
    QPointer<QWidget> host;
    try {
        const ToolFactory factory = find_tool(app_class);
        if (!factory) throw std::runtime_error("strumento non disponibile in questa versione");

        // Owned by the main window, so it closes with the dashboard; deleted when closed, so no
        // late event ever reaches a closed tool.
        host = new QWidget(s.root, Qt::Window);
        host->setAttribute(Qt::WA_DeleteOnClose);
        host->setObjectName(QStringLiteral("tool_window"));
        host->setProperty("appClass", app_class);
        host->setWindowTitle(title);
        fit_to_screen(host, QSize(1100, 750));

        QObject* tool = factory(host);
        // A tool without a parent would outlive its window, so the host adopts it. The factory may
        // also return the host itself, which cannot be its own parent.
        if (tool && !tool->parent() && tool != host.data()) tool->setParent(host);
        if (!host) return nullptr;  // the tool closed its window while being built

        // A tool that hid its window in the constructor shows it itself when it is ready.
        const bool hidden_by_tool = host->testAttribute(Qt::WA_WState_ExplicitShowHide) && host->isHidden();
        if (!hidden_by_tool) {
            host->show();
            host->raise();
            host->activateWindow();
            host->setFocus();
        }

        const QString path = s.LOADED_FILE_PATH;
        // Tested first, so a tool with both interfaces gets start() alone. start() is called even
        // without the universal file, then with an empty path.
        if (auto* startable = dynamic_cast<StartableTool*>(tool)) {
            startable->start(use_universal_file ? path : QString());
            return host;
        }
        if (use_universal_file && !path.isEmpty()) {
            if (auto* receiver = dynamic_cast<UniversalFileTool*>(tool)) {
                console(QStringLiteral("DEBUG: Caricamento automatico file universale in %1").arg(title));
                receiver->load_file_from_path(path);
            }
        }
        return host;
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        console(QStringLiteral("DEBUG: Errore apertura %1: %2").arg(title, error));
        s.prompts().error(s.root, QStringLiteral("Errore Apertura"),
                          QStringLiteral("Errore durante l'apertura di %1:\n%2").arg(title, error));
        // Deletion waits for the event loop; host is still null when the lookup failed.
        if (host) host->deleteLater();
        return nullptr;
    }
}

}  // namespace orva::gui::shell
