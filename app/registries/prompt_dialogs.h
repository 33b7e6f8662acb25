#pragma once
// What the registry windows open through the platform layer, with its error box.

#include <QString>
#include <QWidget>

namespace orva::gui::registries {

// Opens one of the agency's pages (a setting) through the platform layer; a failure shows "Errore" /
// "Impossibile aprire il link:\n{error}".
void open_page(QWidget* parent, const QString& address);

}  // namespace orva::gui::registries
