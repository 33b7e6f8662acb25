#pragma once
// The dashboard: the main window of the suite. A sidebar from which every tool is opened (built
// from the tool registrations, tool_registry.h: section by section, each section's tools in their
// places followed by the launchers that belong to it) and a content area with the settings card
// "Configurazione Universale" and the status box "Stato Corrente". The widgets other parts write
// into are registered in UI_WIDGETS under their keys; the window itself only wires buttons and
// entries to the handlers of dashboard_actions.h and launchers.h.
//
// Constructing it makes it the suite's `root`. Tool windows opened from it are its children, so
// they close with it.

#include <QMainWindow>
#include <QPointer>
#include <vector>

class QPushButton;
class QLineEdit;

namespace orva::gui::shell {

class DashboardWindow : public QMainWindow {
public:
    explicit DashboardWindow(QWidget* parent = nullptr);
    ~DashboardWindow() override;

    // Enables the sidebar buttons whose tool is built (its factory registered), disables the others.
    void refresh_tool_buttons();
    // The sidebar or card button whose caption is exactly `text` (property "caption"), or nullptr.
    QPushButton* button(const QString& text) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_sidebar();
    QWidget* build_content();
    QWidget* build_card();
    QWidget* build_status_box();

    struct ToolButton {
        QPointer<QPushButton> button;
        QString app_class;
    };
    std::vector<ToolButton> m_tool_buttons;
    QPointer<QLineEdit> m_entry_gciclo;
    QPointer<QLineEdit> m_entry_short_treat;
};

}  // namespace orva::gui::shell
