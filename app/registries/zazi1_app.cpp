/*
 * Lays out the window of the two-list tool and runs its loads. A load goes from a button through a
 * file dialog to the matching _from_path method, which has read_list() read and prepare the
 * workbook, hands the list to m_session, and lets show_state() carry the session's state into the
 * widgets. The browser is built over the session's view, so it is refreshed after each change. The
 * closed list comes first: the second button stays disabled until the session holds one.
 */
#include "app/registries/zazi1_app.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "app/registries/link_label.h"
#include "app/registries/prompt_dialogs.h"
#include "app/registries/registry_browser.h"
#include "app/registries/registry_table_view.h"
#include "app/registries/registry_window_parts.h"
#include "app/shell/message_dialogs.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "app/shell/window_fit.h"

namespace orva::gui::registries {

using orva::registries::RegistryList;
using orva::registries::RegistryListKind;
using shell::prompts;
using shell::to_q;
using shell::to_std;

ZazI1App::ZazI1App(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("zazi1_app"));
    host->setWindowTitle(QStringLiteral("ZazI1 - Excel Merger"));
    shell::fit_to_screen(host, QSize(1400, 800));
    shell::fill_host(host, this);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);

    auto* header = new QHBoxLayout;
    m_date_label = add_title_block(header, QStringLiteral("ZazI1 - Gestore Excel"), "zazi1_date_label", this);
    m_link = page_link(QStringLiteral("🔗 Registri AIFA"), "zazi1_registries_link",
                       orva::shell::ColourRole::Info, this);
    header->addWidget(m_link);
    header->addSpacing(12);
    m_chiusi_button = new QPushButton(QStringLiteral("1. Carica Chiusi"), this);
    m_chiusi_button->setObjectName(QStringLiteral("zazi1_load_chiusi"));
    m_attivi_button = new QPushButton(QStringLiteral("2. Carica Attivi"), this);
    m_attivi_button->setObjectName(QStringLiteral("zazi1_load_attivi"));
    m_attivi_button->setEnabled(false);
    header->addWidget(m_chiusi_button);
    header->addWidget(m_attivi_button);
    layout->addLayout(header);

    RegistryBrowser::Options options;
    options.origin_entries = {QStringLiteral("Tutti"), QStringLiteral("Attivi"), QStringLiteral("Chiusi")};
    options.origin_chars = 10;
    // The status is passed as a callback, so the browser can ask for the session's current one
    // whenever it needs it.
    m_browser = new RegistryBrowser(
        this, m_session.view(), [this] { return m_session.status(); }, options);
    layout->addWidget(m_browser->search_frame());
    layout->addWidget(m_browser->chips_frame());
    // The stretch factor gives the table the height that the header, search and chips rows leave
    // over.
    layout->addWidget(m_browser->table(), 1);

    connect(m_chiusi_button, &QPushButton::clicked, this, &ZazI1App::load_chiusi);
    connect(m_attivi_button, &QPushButton::clicked, this, &ZazI1App::load_attivi);
    connect(m_link, &LinkLabel::clicked, this, &ZazI1App::open_registries_page);
}

void ZazI1App::load_chiusi() {
    const auto path =
        prompts().open_file(this, QStringLiteral("Seleziona file CHIUSI"), shell::excel_filters());
    // Makes the tool's window active again after the dialog, whether or not a file was chosen.
    window()->activateWindow();
    if (path) load_chiusi_from_path(*path);
}

void ZazI1App::load_attivi() {
    shell::MessageDialogs dialogs(this, true);
    // Asked before the file dialog, so the user does not pick a file only to have it refused. The
    // button is disabled in that state, but this method can also be called directly.
    if (!m_session.can_load_attivi(dialogs)) return;
    const auto path =
        prompts().open_file(this, QStringLiteral("Seleziona file ATTIVI"), shell::excel_filters());
    window()->activateWindow();
    if (path) load_attivi_from_path(*path);
}

std::optional<orva::registries::RegistryList> ZazI1App::read_list(const QString& path, const char* origin) {
    const std::string list_origin = origin;
    // The lambda can capture locals by reference because this call hands back the finished list,
    // so the work is over before they go out of scope.
    return shell::run_workbook_load<orva::registries::RegistryList>(
        this, path, [&](const std::string& file, const reading::ReadOptions& options) {
            const reading::Table read = orva::reading::read_workbook_table(file, options);
            // Lets a cancel requested late in the read take effect before the preparation, which
            // is not given the progress state.
            check_cancel(options.progress);
            return orva::registries::prepare_registry_list(read, list_origin);
        });
}

void ZazI1App::load_chiusi_from_path(const QString& path) {
    shell::MessageDialogs dialogs(this, true);
    // Declared outside the try so that only the reading and preparing are covered by the catch;
    // the session call below is not.
    std::optional<orva::registries::RegistryList> list;
    try {
        list = read_list(path, orva::registries::kChiusiOrigin);
    } catch (const std::exception& e) {
        m_session.load_failed(orva::registries::RegistryListKind::Chiusi, e.what(), dialogs);
        // Returning before show_state() leaves the labels, buttons and table as they were.
        return;
    }
    if (!list) return;  // cancelled: everything as it was
    m_session.load_chiusi(std::move(*list), to_std(QFileInfo(path).fileName()), dialogs);
    show_state();
}

void ZazI1App::load_attivi_from_path(const QString& path) {
    shell::MessageDialogs dialogs(this, true);
    try {
        std::optional<orva::registries::RegistryList> list = read_list(path, orva::registries::kAttiviOrigin);
        if (!list) return;
        // Here the session call is inside the try as well, so an exception from joining the list
        // to the closed one is reported like a failed read.
        m_session.load_attivi(std::move(*list), to_std(QFileInfo(path).fileName()), dialogs);
    } catch (const std::exception& e) {
        m_session.load_failed(orva::registries::RegistryListKind::Attivi, e.what(), dialogs);
        return;
    }
    show_state();
}

void ZazI1App::show_state() {
    m_date_label->setText(to_q(m_session.date_label()));
    m_attivi_button->setEnabled(m_session.has_chiusi());
    // The looks are only ever set here, not taken back: a button that has turned to solid-success
    // keeps that look for the life of the window.
    if (m_session.chiusi_loaded()) shell::theme::set_look(m_chiusi_button, QStringLiteral("solid-success"));
    if (m_session.attivi_loaded()) shell::theme::set_look(m_attivi_button, QStringLiteral("solid-success"));
    m_browser->refresh();
}

void ZazI1App::open_registries_page() {
    // The page is read from the settings at the click, so a changed setting applies without
    // reopening the tool.
    open_page(this, shell::suite_state().settings.registries_page);
}

// The tool works on the two workbooks it opens itself and does not touch the dashboard's table,
// hence uses_universal_file is false.
ORVA_REGISTER_TOOL(ZazI1App, {.section = shell::ToolSection::Registries,
                              .position = 1,
                              .caption = "🔒 Aperti e Chiusi",
                              .title = "Registri - Aperti/Chiusi",
                              .uses_universal_file = false})

}  // namespace orva::gui::registries
