#pragma once
// The registries tool (window "ZazI1 - Excel Merger"): the agency's closed and active lists of
// monitoring registries, loaded in that order ("1. Carica Chiusi", "2. Carica Attivi") and browsed
// as one table with the global search, the origin drop-down, value filters from the context menu,
// header sorting, the whole-text tip and the registry pages' links.
//
// The window gathers input and shows what core's Zazi1Session says. Each workbook is read off the
// GUI thread with progress and "Annulla" (a cancelled or failed load leaves everything as it was).

#include <QString>
#include <QWidget>

#include "core/registries/zazi1_session.h"

class QLabel;
class QPushButton;

namespace orva::gui::registries {

class LinkLabel;
class RegistryBrowser;

class ZazI1App : public QWidget {
    Q_OBJECT
public:
    // Builds the window inside `host` (which owns the tool); loads nothing.
    explicit ZazI1App(QWidget* host);

    // "1. Carica Chiusi": the file dialog "Seleziona file CHIUSI", then load_chiusi_from_path.
    void load_chiusi();
    // "2. Carica Attivi": refuses while no CHIUSI list is held; the file dialog "Seleziona file ATTIVI",
    // then load_attivi_from_path.
    void load_attivi();
    void load_chiusi_from_path(const QString& path);
    void load_attivi_from_path(const QString& path);
    // "🔗 Registri AIFA": the agency's page of registries and therapeutic plans.
    void open_registries_page();

    const orva::registries::Zazi1Session& session() const { return m_session; }
    RegistryBrowser* browser() const { return m_browser; }
    QLabel* date_label() const { return m_date_label; }
    QPushButton* chiusi_button() const { return m_chiusi_button; }
    QPushButton* attivi_button() const { return m_attivi_button; }
    LinkLabel* registries_link() const { return m_link; }

private:
    // Reads and prepares one list off the GUI thread; nullopt when cancelled. Throws on failure.
    std::optional<orva::registries::RegistryList> read_list(const QString& path, const char* origin);
    void show_state();

    orva::registries::Zazi1Session m_session;
    RegistryBrowser* m_browser = nullptr;
    QLabel* m_date_label = nullptr;
    QPushButton* m_chiusi_button = nullptr;
    QPushButton* m_attivi_button = nullptr;
    LinkLabel* m_link = nullptr;
};

}  // namespace orva::gui::registries
