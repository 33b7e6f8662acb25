#pragma once
// Opening a tool window from the sidebar (the contract is in tool_app.h).

#include <QString>
#include <QWidget>

namespace orva::gui::shell {

// Opens one window of the tool registered as `app_class` (tool_registry.h), titled `title`, owned
// by the dashboard's main window. With `use_universal_file` the tool refuses to open while no
// universal file is loaded ("Attenzione" box) and otherwise receives LOADED_FILE_PATH through
// load_file_from_path (the cohort tool: start). Every call makes a new, independent window.
// Returns the new host window (nullptr when refused or failed); the sidebar ignores it.
QWidget* open_app(const QString& app_class, const QString& title, bool use_universal_file = false);

}  // namespace orva::gui::shell
