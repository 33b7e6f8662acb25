#pragma once
// UI_WIDGETS: the dashboard widgets other parts of the shell write into, under fixed keys.
//
// Writers always look a key up first and do nothing when the key is absent or its widget has been
// destroyed, so the same operations run harmlessly in a process without a dashboard (the reader
// process, a test that builds only one tool). Entries are QPointers: a destroyed widget reads as
// absent, never as a dangling pointer.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>

#include "core/shell/dashboard_state.h"

namespace orva::gui::shell {

class WidgetRegistry {
public:
    // Registers `widget` under `key`, replacing any previous entry. The registry does not own it.
    void register_widget(const QString& key, QWidget* widget);
    void clear();

    // The widget under `key`, or nullptr when the key is absent or its widget is gone.
    QWidget* find(const QString& key) const;
    template <typename T>
    T* find_as(const QString& key) const {
        return qobject_cast<T*>(find(key));
    }

    // Whether the key was registered (its widget may be gone since).
    bool contains(const QString& key) const;
    // Registered keys, in key order.
    QStringList keys() const;

private:
    std::map<QString, QPointer<QWidget>> m_widgets;
};

// Label writers. `key` is looked up; absent or destroyed: nothing happens.
// Writes the text and the colour role (see theme.h) of a label.
void write_label(const WidgetRegistry& registry, const std::string& key, const orva::shell::LabelText& label);
// Writes every label of `labels` whose key is registered.
void write_labels(const WidgetRegistry& registry, const orva::shell::DashboardLabels& labels);
// Replaces the whole content of a read-only text box (QPlainTextEdit).
void write_text_box(const WidgetRegistry& registry, const QString& key, const QString& text);
// The whole content of such a box; empty when the key is absent or its widget gone.
QString read_text_box(const WidgetRegistry& registry, const QString& key);

}  // namespace orva::gui::shell
