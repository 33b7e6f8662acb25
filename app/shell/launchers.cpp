/*
 * Carries out the launcher commands: opening the manuals, starting StatsDirect or the PDF reader,
 * searching the web for a drug and showing the disclaimer. Settings, message boxes and desktop
 * calls are all reached through the suite state. A desktop call returns a text only when it fails,
 * and that text goes into the error box.
 */
#include "app/shell/launchers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/shell/suite_state.h"
#include "core/shell/evidence_search.h"

namespace orva::gui::shell {
namespace {

void open_manual(const QString& file_name) {
    SuiteState& s = suite_state();
    const QString path = QDir(manuals_folder()).filePath(file_name);
    // isFile() is false for a folder as well as for a missing path, so in both cases the user gets
    // the warning and nothing is opened.
    if (!QFileInfo(path).isFile()) {
        s.prompts().warning(
            s.root, QStringLiteral("File non trovato"),
            QStringLiteral("Il file '%1' non è presente nella cartella dell'applicazione.").arg(file_name));
        return;
    }
    if (const auto failure = s.desktop().open_path(path))
        s.prompts().error(s.root, QStringLiteral("Errore"),
                          QStringLiteral("Impossibile aprire il PDF:\n%1").arg(*failure));
}

}  // namespace

// The setting is read on each call, so a changed folder applies from the next click. When it is
// empty, the folder of the running program is used.
QString manuals_folder() {
    const QString& configured = suite_state().settings.manuals_folder;
    return configured.isEmpty() ? QCoreApplication::applicationDirPath() : configured;
}

void open_structure_pdf() {
    open_manual(QString::fromLatin1(kStructureManual));
}

void open_user_manual_pdf() {
    open_manual(QString::fromLatin1(kUserManual));
}

void launch_stats_direct() {
    SuiteState& s = suite_state();
    // The order of the list is the order of preference. If the first entry does not exist and the
    // second does, the second is started and the rest are not looked at. The warning after the
    // loop appears only when none exists.
    for (const QString& location : s.settings.statsdirect_locations) {
        if (!QFileInfo(location).isFile()) continue;
        // Only the first installation found is tried; a failure there is reported, not skipped.
        if (const auto failure = s.desktop().start_detached(location, {}))
            s.prompts().error(s.root, QStringLiteral("Errore"),
                              QStringLiteral("Impossibile avviare StatsDirect: %1").arg(*failure));
        return;
    }
    s.prompts().warning(s.root, QStringLiteral("Non trovato"),
                        QStringLiteral("StatsDirect non è stato trovato nei percorsi predefiniti."));
}

void cerca_evidenze_cmd() {
    SuiteState& s = suite_state();
    // A missing value and an empty text both end the command without a message.
    const std::optional<QString> name =
        s.prompts().text_input(s.root, QStringLiteral("Cerca Evidenze"),
                               QStringLiteral("Inserisci il nome del farmaco da cercare:"));
    // A name made only of blanks is still a name.
    if (!name || name->isEmpty()) return;
    const std::string address =
        orva::shell::evidence_search_url(to_std(s.settings.search_engine), to_std(*name));
    // The address is already percent-encoded, so it is parsed as such and not encoded a second
    // time. Strict mode turns a malformed address into an invalid URL instead of repairing it.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (const auto failure = s.desktop().open_url(url))
        s.prompts().error(s.root, QStringLiteral("Errore"),
                          QStringLiteral("Impossibile aprire il browser: %1").arg(*failure));
}

void show_disclaimer() {
    SuiteState& s = suite_state();
    s.prompts().info(s.root, QStringLiteral("Proprietà e Liberatoria"), s.DISCLAIMER_TEXT);
}

void launch_pdf_reader_v1() {
    SuiteState& s = suite_state();
    // Without a configured reader, the running program itself is started a second time, and the
    // --pdf-reader argument is what sets that process apart.
    const QString program = s.settings.reader_executable.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                   : s.settings.reader_executable;
    if (!QFileInfo(program).isFile()) {
        s.prompts().error(s.root, QStringLiteral("Errore"),
                          QStringLiteral("File non trovato: %1").arg(program));
        return;
    }
    // The switch comes first, followed by the loaded file if there is one. The path is its own
    // list element, so spaces in it do not split it here.
    QStringList arguments{QStringLiteral("--pdf-reader")};
    if (!s.LOADED_FILE_PATH.isEmpty()) arguments << s.LOADED_FILE_PATH;
    if (const auto failure = s.desktop().start_detached(program, arguments))
        s.prompts().error(s.root, QStringLiteral("Errore"),
                          QStringLiteral("Impossibile avviare Consulta RCP: %1").arg(*failure));
}

}  // namespace orva::gui::shell
