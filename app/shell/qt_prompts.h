/*
 * Declares the implementation of the prompts that puts real dialogs on screen. Callers reach it
 * through the Prompts interface, and each call returns the user's answer directly, so there is no
 * result to fetch later. Being built on widgets, it must be called on the GUI thread.
 */
#pragma once
// Prompts shown with Qt's own dialogs.

#include "app/shell/prompts.h"

namespace orva::gui::shell {

// Holds no state of its own, so calls do not depend on one another. The overrides repeat no
// default arguments: a call through a Prompts reference may leave out initial, folder or
// initial_name, but one through a QtPrompts object must pass them all.
class QtPrompts : public Prompts {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override;
    std::optional<QString> secret_input(QWidget* parent, const QString& title, const QString& label) override;
    // An empty initial selects a different dialog, one that cannot be confirmed until a number in
    // range is typed.
    std::optional<int> int_input(QWidget* parent, const QString& title, const QString& label,
                                 std::optional<int> initial, int minimum, int maximum) override;
    std::optional<double> double_input(QWidget* parent, const QString& title, const QString& label,
                                       double initial, double minimum, double maximum, int decimals) override;
    std::optional<QDate> date_input(QWidget* parent, const QString& title, const QString& label,
                                    const QDate& initial) override;
    std::optional<QString> date_text_input(QWidget* parent, const QString& title,
                                           const QString& label) override;
    std::optional<QString> open_file(QWidget* parent, const QString& title,
                                     const std::vector<FileFilter>& filters, const QString& folder) override;
    QStringList open_files(QWidget* parent, const QString& title, const std::vector<FileFilter>& filters,
                           const QString& folder) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title,
                                     const std::vector<FileFilter>& filters, const QString& default_suffix,
                                     const QString& initial_name) override;
};

}  // namespace orva::gui::shell
