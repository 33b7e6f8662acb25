#pragma once
// Qt's own texts in Italian: the buttons of the question boxes ("Sì", "No", "Annulla"), the file
// dialogs ("Cerca in:", "Nome file:", "Salva con nome", the replace question) and the other
// dialogs Qt draws itself. The suite speaks Italian whatever the workstation's language, so the
// catalogue is chosen by name, never by the user's locale.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace orva::gui::shell {

// The catalogue of Qt's base module in Italian, as its file is named without ".qm".
inline constexpr const char* kQtCatalogue = "qtbase_it";

// The folders searched for the catalogue, in order: beside the program ("translations/" and
// "../share/orva/translations/", where an installed copy carries its own) and then the translations
// folder of the Qt the program runs on. The one place that knows where the catalogue lives.
QStringList qt_translation_folders();

// Loads the catalogue from the first folder of qt_translation_folders() that holds it and installs
// it into `app` (owned by `app` from then on). Returns the file loaded, or an empty text when no
// folder has it: Qt then keeps its English texts, and a WARNING line says so.
QString install_qt_translation(QCoreApplication& app);

}  // namespace orva::gui::shell
