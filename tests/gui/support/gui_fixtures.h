#pragma once
// Shared helpers of the window tests: a clean suite state with scripted prompts and a recording
// desktop, captured console lines, the window a tool is opened in, children found by object name,
// what tables and prompts show, long tasks held or cancelled, renderings saved for a person to look
// at, and small workbooks written with libxlsxwriter.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QObject>
#include <QProgressDialog>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/platform/desktop.h"
#include "app/platform/secret_store.h"
#include "app/shell/scripted_prompts.h"
#include "app/shell/tool_registry.h"
#include "core/charts/chart_model.h"
#include "core/common/console.h"

namespace orva::guitest {

// Puts the suite state back to its defaults, without a workbook pre-processor, and installs
// scripted prompts, a recording desktop and an empty secret store in memory (the user's own key
// store is never touched by a test).
// The references stay valid until the next reset.
struct SuiteFixture {
    SuiteFixture();
    gui::shell::ScriptedPrompts& prompts;
    gui::platform::RecordingDesktop& desktop;
    gui::platform::MemorySecretStore& secrets;
};

// Collects the console lines written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& line) const { return m_lines.contains(line); }
    // Lines starting with `prefix`.
    QStringList starting_with(const QString& prefix) const;
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    common::ScopedConsoleSink m_sink;
};

// Holds the next long task (shell/long_task.h) once its read has passed half of its bytes, until
// the test has looked at the progress dialog: `act` runs on the GUI thread with the dialog
// ("long_task_progress") and may press "Annulla"; the work then goes on. Shows the dialog at once.
class LongTaskProbe {
public:
    explicit LongTaskProbe(std::function<void(QProgressDialog& dialog)> act);
    ~LongTaskProbe();
    LongTaskProbe(const LongTaskProbe&) = delete;
    LongTaskProbe& operator=(const LongTaskProbe&) = delete;
    // Whether the work was held and `act` ran.
    bool acted() const { return m_acted; }

private:
    struct Gate;
    std::shared_ptr<Gate> m_gate;
    std::function<void(QProgressDialog&)> m_act;
    bool m_acted = false;
    int m_previous_delay;
    QTimer* m_timer;
};

// Presses the "Annulla" button of a long task's progress dialog, as the user would: the `act` of a
// LongTaskProbe that cancels the load. Fails the test when the dialog has no such button.
void press_annulla(QProgressDialog& dialog);

// The top-level window a test opens the tool under test in, in place of the one the sidebar would
// open: it goes with reset() (before the SuiteFixture it was opened under) or with a new open().
class ToolHost {
public:
    // A new `Tool` in a new window of `size` (the window's own size when not valid), shown; the
    // previous window goes.
    template <class Tool>
    Tool* open(QSize size = {}) {
        m_window = std::make_unique<QWidget>(nullptr, Qt::Window);
        if (size.isValid()) m_window->resize(size);
        auto* tool = new Tool(m_window.get());
        m_window->show();
        return tool;
    }
    QWidget* get() const { return m_window.get(); }
    QWidget* operator->() const { return m_window.get(); }
    QWidget& operator*() const { return *m_window; }
    void reset() { m_window.reset(); }

private:
    std::unique_ptr<QWidget> m_window;
};

// Stands in for the dashboard window the sidebar opens tools under (suite_state().root) while it
// lives; the tool windows opened under it go with it.
class DashboardRoot {
public:
    DashboardRoot();
    DashboardRoot(const DashboardRoot&) = delete;
    DashboardRoot& operator=(const DashboardRoot&) = delete;

private:
    QWidget m_window;
};

// The descendant of `root` with the object name `name`; nullptr when there is none.
template <class T>
T* child(const QObject* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}
template <class T>
T* child(const QObject& root, const char* name) {
    return child<T>(&root, name);
}

// Runs the events pending, three times: nested layouts settle over more than one pass.
void settle();

// Saves a rendering of `widget` as `file` in the build folder, for a person to look at, once the
// pending events have run. False when the image cannot be written.
bool save_render(QWidget& widget, const QString& file);

// The labels of the x axis ticks of a chart model, in order.
std::vector<std::string> tick_labels(const charts::Chart& chart);

// Presses an export (`press`) with the answer `would_write` queued for a save dialog, as a user
// who would pick that file. Returns what went wrong when the export did anything but show the
// one warning "Attenzione" with `text`, ask for no file and leave nothing at `would_write`;
// empty when it did just that. The prompts are cleared before and after.
QString nothing_to_export(gui::shell::ScriptedPrompts& prompts, const std::function<void()>& press,
                          const QString& would_write,
                          const QString& text = QStringLiteral("Nessun dato da esportare."));

// The titles of the prompts shown so far, in order.
QStringList titles(const gui::shell::ScriptedPrompts& prompts);

// The texts of column `column` of a model or a view's model, top to bottom.
QStringList column_texts(const QAbstractItemModel* model, int column);
QStringList column_texts(const QAbstractItemView* view, int column);

// Makes `folder` the working folder (where a tool reads and writes its config_ai.json, ...) while it
// lives, then puts the previous one back.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_previous;
};

// Registers a tool factory for the test's lifetime and puts back whatever was registered before.
class ScopedTool {
public:
    ScopedTool(const QString& app_class, gui::shell::ToolFactory factory);
    ~ScopedTool();
    ScopedTool(const ScopedTool&) = delete;
    ScopedTool& operator=(const ScopedTool&) = delete;

private:
    QString m_app_class;
    gui::shell::ToolFactory m_previous;
};

// Writes `bytes` to the file `path` (a file that is not a workbook, a settings file, ...). False when
// it cannot be written whole.
bool write_file(const QString& path, const QByteArray& bytes);

// A workbook cell: empty, number, text or date (year, month, day).
struct Date {
    int year, month, day;
};
using Cell = std::variant<std::monostate, double, std::string, Date>;
using Row = std::vector<Cell>;

// Writes one sheet: the header in row 1, then the rows. Dates get the format "dd/mm/yyyy".
// Returns false when libxlsxwriter fails.
bool write_sheet(const QString& path, const std::vector<std::string>& header, const std::vector<Row>& rows);

// One sheet of a workbook written by write_sheets: its name (empty: the writer's default), the
// header in row 1, then the rows.
struct SheetData {
    std::string name;
    std::vector<std::string> header;
    std::vector<Row> rows;
};
// Writes the sheets in order, cells as write_sheet writes them. Returns false when libxlsxwriter fails.
bool write_sheets(const QString& path, const std::vector<SheetData>& sheets);

// The universal working file of the dashboard tests: 6 records of 3 codes, drug IDs 101 (as 101,
// 101.0 and " 101 "), 9 and 10, two hospitals, one empty PDD, one sex written in lower case, one
// row marked "YES" in "Single Delivery" (dated 20/12/2024, the latest date).
bool write_universal_file(const QString& path);

// A universal working file of `records` rows (codes P0..., one drug, dates through 2024), large
// enough for a load to show its progress.
bool write_large_universal_file(const QString& path, int records);

}  // namespace orva::guitest
