/*
 * Finds Qt's own Italian texts on disk and installs them in the application object, which has to
 * exist first because the program folder is derived from it and the translator is parented to it.
 * The first catalogue that both loads and installs ends the search.
 */
#include "app/shell/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/common/console.h"

namespace orva::gui::shell {

QStringList qt_translation_folders() {
    const QString program = QCoreApplication::applicationDirPath();
    QStringList folders;
    // With an empty program folder these two paths would become relative to the working folder, so
    // only Qt's own folder is searched then.
    if (!program.isEmpty()) {
        folders << QDir(program).filePath(QStringLiteral("translations"))
                << QDir::cleanPath(QDir(program).filePath(QStringLiteral("../share/orva/translations")));
    }
    folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return folders;
}

QString install_qt_translation(QCoreApplication& app) {
    const QString name = QString::fromLatin1(kQtCatalogue);
    for (const QString& folder : qt_translation_folders()) {
        const QString file = QDir(folder).filePath(name + QStringLiteral(".qm"));
        if (!QFileInfo(file).isFile()) continue;
        auto* translator = new QTranslator(&app);
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator)) return file;
        delete translator;  // an unreadable catalogue: the next folder may hold a good one
    }
    common::console_line("WARNING: Traduzione italiana di Qt (" + name.toStdString() +
                         ".qm) non trovata: i pulsanti dei dialoghi restano in inglese.");
    return {};
}

}  // namespace orva::gui::shell
