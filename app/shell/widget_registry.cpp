/*
 * Maps string keys to widgets and lets dashboard code write labels and text boxes by key instead
 * of holding pointers. The helpers look the widget up by type and do nothing when none is found,
 * so a key without a widget is not an error.
 */
#include "app/shell/widget_registry.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "app/shell/theme.h"

namespace orva::gui::shell {

void WidgetRegistry::register_widget(const QString& key, QWidget* widget) {
    // A key registered again points to the new widget from then on.
    m_widgets[key] = widget;
}

void WidgetRegistry::clear() {
    m_widgets.clear();
}

QWidget* WidgetRegistry::find(const QString& key) const {
    auto it = m_widgets.find(key);
    return it == m_widgets.end() ? nullptr : it->second.data();
}

bool WidgetRegistry::contains(const QString& key) const {
    // Tests the key alone; find may still return null for it, so callers must check the pointer.
    return m_widgets.count(key) != 0;
}

QStringList WidgetRegistry::keys() const {
    QStringList out;
    for (const auto& [key, widget] : m_widgets) out << key;
    return out;
}

void write_label(const WidgetRegistry& registry, const std::string& key,
                 const orva::shell::LabelText& label) {
    auto* widget = registry.find_as<QLabel>(QString::fromStdString(key));
    if (!widget) return;
    widget->setText(QString::fromStdString(label.text));
    // The role goes with the text on each write, so a colour from an earlier state does not
    // linger.
    theme::set_colour_role(widget, label.role);
}

void write_labels(const WidgetRegistry& registry, const orva::shell::DashboardLabels& labels) {
    for (const auto& [key, label] : labels) write_label(registry, key, label);
}

void write_text_box(const WidgetRegistry& registry, const QString& key, const QString& text) {
    auto* box = registry.find_as<QPlainTextEdit>(key);
    if (!box) return;
    // The box is read-only for the user; setPlainText replaces the whole content regardless.
    box->setPlainText(text);
}

QString read_text_box(const WidgetRegistry& registry, const QString& key) {
    auto* box = registry.find_as<QPlainTextEdit>(key);
    // A missing box and an empty one both read as empty text.
    return box ? box->toPlainText() : QString();
}

}  // namespace orva::gui::shell
