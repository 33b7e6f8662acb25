#pragma once
// The one way the suite talks to the user in a dialog: message boxes, questions, value inputs and
// file dialogs. Every window takes its prompts from the suite state (suite_state().prompts()), so
// a test can install ScriptedPrompts, answer the questions and read the exact texts shown.
//
// Every call is modal and owned by `parent` (nullptr: no owner). Inputs return nullopt when the user
// cancels.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace orva::gui::shell {

// One entry of a file dialog's type list: {"Excel files", "*.xlsx *.xls"}.
struct FileFilter {
    QString name;
    QString patterns;  // blank-separated globs
};

inline std::vector<FileFilter> excel_filters() {
    return {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx *.xls")}};
}

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes/No question; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;

    // One-line text. An empty confirmed text is returned as an empty string, not as nullopt.
    virtual std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                              const QString& initial = {}) = 0;
    // One-line secret (a service key): what is typed is masked on screen, never pre-filled and never
    // recorded.
    virtual std::optional<QString> secret_input(QWidget* parent, const QString& title,
                                                const QString& label) = 0;
    // A whole number from `minimum` to `maximum`. With no `initial` the entry starts empty and cannot
    // be confirmed (OK disabled, Return does nothing) until a number is typed: a value the
    // description gives no default for is never taken silently.
    virtual std::optional<int> int_input(QWidget* parent, const QString& title, const QString& label,
                                         std::optional<int> initial, int minimum, int maximum) = 0;
    virtual std::optional<double> double_input(QWidget* parent, const QString& title, const QString& label,
                                               double initial, double minimum, double maximum,
                                               int decimals) = 0;
    virtual std::optional<QDate> date_input(QWidget* parent, const QString& title, const QString& label,
                                            const QDate& initial) = 0;
    // A date typed as text in three entries (day, month, year), returned as "DD-MM-YYYY" exactly as
    // typed (it may not be a real date: the caller reads it); empty when a part was left out.
    virtual std::optional<QString> date_text_input(QWidget* parent, const QString& title,
                                                   const QString& label) = 0;

    // Open dialog for one existing file.
    virtual std::optional<QString> open_file(QWidget* parent, const QString& title,
                                             const std::vector<FileFilter>& filters,
                                             const QString& folder = {}) = 0;
    // Open dialog for several files (empty list: cancelled).
    virtual QStringList open_files(QWidget* parent, const QString& title,
                                   const std::vector<FileFilter>& filters, const QString& folder = {}) = 0;
    // Save dialog. `default_suffix` ("xlsx", no dot) is appended when the user types a name without one.
    virtual std::optional<QString> save_file(QWidget* parent, const QString& title,
                                             const std::vector<FileFilter>& filters,
                                             const QString& default_suffix,
                                             const QString& initial_name = {}) = 0;
};

// "Excel files (*.xlsx *.xls);;..." for Qt's file dialogs.
QString qt_filter_string(const std::vector<FileFilter>& filters);

}  // namespace orva::gui::shell
