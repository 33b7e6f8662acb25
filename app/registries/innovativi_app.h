#pragma once
// The innovative drugs tool (window "ZazI1 - Innovativi Merger"): the agency's innovative drugs
// workbook (every worksheet one part of the list) and the compassionate-use ("EAP") workbook,
// loaded in either order and browsed as one table, each row coloured by its origin, with the same
// search, filters, sort, tip and links as the registries tool and a colour legend.
//
// The window gathers input and shows what core's InnovativiSession says. Each workbook is read off
// the GUI thread with progress and "Annulla" (a cancelled or failed load leaves everything as it
// was).

#include <QString>
#include <QWidget>
#include <optional>

#include "core/registries/innovativi_session.h"

class QLabel;
class QPushButton;

namespace orva::gui::registries {

class LinkLabel;
class RegistryBrowser;

class InnovativiApp : public QWidget {
    Q_OBJECT
public:
    // Builds the window inside `host` (which owns the tool); loads nothing.
    explicit InnovativiApp(QWidget* host);

    // "📁 Carica File Innovativi": the file dialog "Seleziona file Innovativi (Multifoglio)", then
    // load_file_from_path.
    void load_file();
    // "📁 Carica EAP": the file dialog "Seleziona file EAP", then load_eap_from_path.
    void load_eap_file();
    void load_file_from_path(const QString& path);
    void load_eap_from_path(const QString& path);
    void open_innovative_page();
    void open_compassionate_page();

    const orva::registries::InnovativiSession& session() const { return m_session; }
    RegistryBrowser* browser() const { return m_browser; }
    QLabel* file_label() const { return m_file_label; }
    QPushButton* innovative_button() const { return m_innovative_button; }
    QPushButton* eap_button() const { return m_eap_button; }
    LinkLabel* innovative_link() const { return m_innovative_link; }
    LinkLabel* compassionate_link() const { return m_compassionate_link; }
    QWidget* legend() const { return m_legend; }

private:
    void show_state();

    orva::registries::InnovativiSession m_session;
    // The column the row colours read, found again before every refresh.
    std::optional<std::size_t> m_origin_column;
    RegistryBrowser* m_browser = nullptr;
    QLabel* m_file_label = nullptr;
    QPushButton* m_innovative_button = nullptr;
    QPushButton* m_eap_button = nullptr;
    LinkLabel* m_innovative_link = nullptr;
    LinkLabel* m_compassionate_link = nullptr;
    QWidget* m_legend = nullptr;
};

}  // namespace orva::gui::registries
