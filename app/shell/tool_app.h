#pragma once
// The contract between the dashboard and a tool window.
//
// A tool is a class whose constructor takes the hosting top-level window as its only argument and
// builds all its widgets inside it (typically `new QVBoxLayout(host)`); the host owns the tool (pass
// it as the QObject parent, or derive from QWidget and be a child of it). open_app (open_app.h)
// creates the host: a QWidget with the Qt::Window flag, owned by the dashboard's main window,
// deleted when closed (Qt::WA_DeleteOnClose), titled with its registration's title
// (tool_registry.h), which the tool may replace. The host is shown after the constructor returns, unless the
// constructor hid it (host->hide()): such a tool shows its window itself when it is ready.
//
// A tool that can receive the universal working file also derives from UniversalFileTool; the
// cohort tool instead derives from StartableTool. The dashboard hands over only the path: the tool
// reads the workbook itself through shell::read_workbook_table (suite_state.h).
//
// Errors: anything the constructor, load_file_from_path or start throws (std::exception) is reported
// by open_app in the "Errore Apertura" box and the half-built window is destroyed.

#include <QString>

namespace orva::gui::shell {

class UniversalFileTool {
public:
    virtual ~UniversalFileTool() = default;
    virtual void load_file_from_path(const QString& path) = 0;
};

class StartableTool {
public:
    virtual ~StartableTool() = default;
    // `file_path` may be empty (no universal file loaded): the tool asks for a file itself.
    virtual void start(const QString& file_path) = 0;
};

}  // namespace orva::gui::shell
