/*
 * Builds the innovative drugs window and joins its widgets to the session that holds the loaded
 * data. A button opens a file dialog, the chosen path goes to a loader, and the loader hands a
 * finished result to the session before show_state copies the session's state into the widgets.
 * The browser works on the session's own table view by reference, so filters and sorts need no
 * copy here. Row colours depend on an origin column that is looked up again at the start of a
 * refresh, before the rows are drawn.
 */
#include "app/registries/innovativi_app.h"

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

using orva::registries::InnovativeWorkbook;
using orva::registries::TextGrid;
using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// The entries come from core's style list, so a style added there gets its legend label with no
// change here. The label text is read as UTF-8, while the names and colours are plain Latin-1
// strings.
QWidget* legend_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("innovativi_legend"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 2, 0);
    auto* title = new QLabel(QStringLiteral("Legenda Colori:"), row);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    for (const auto& style : orva::registries::row_tag_styles()) {
        auto* label = new QLabel(QString::fromUtf8(style.label), row);
        label->setObjectName(QString::fromLatin1(style.name));
        label->setStyleSheet(
            QStringLiteral("QLabel { background-color: %1; color: %2; padding: 2px 4px; }")
                .arg(QString::fromLatin1(style.background), QString::fromLatin1(style.foreground)));
        layout->addWidget(label);
    }
    // The stretch takes the spare width, which keeps the labels packed at the left instead of
    // spread across the window.
    layout->addStretch(1);
    return row;
}

}  // namespace

// The browser creates its frames and table but places none of them, so this constructor must add
// them to the layout. That is what lets the legend sit between the filter chips and the table.
InnovativiApp::InnovativiApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("innovativi_app"));
    host->setWindowTitle(QStringLiteral("ZazI1 - Innovativi Merger"));
    shell::fit_to_screen(host, QSize(1400, 800));
    shell::fill_host(host, this);
    // Lets the tool take the focus by Tab or click. The browser also moves the focus here while a
    // search pass runs.
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);

    auto* header = new QHBoxLayout;
    m_file_label = add_title_block(header, QStringLiteral("File Innovativi - Gestore Excel"),
                                   "innovativi_file_label", this);
    m_innovative_link = page_link(QStringLiteral("🔗 Elenco AIFA Farmaci Innovativi"), "innovativi_list_link",
                                  orva::shell::ColourRole::Info, this);
    m_compassionate_link = page_link(QStringLiteral("🔗 Uso Compassionevole"), "innovativi_compassionate_link",
                                     orva::shell::ColourRole::Warning, this);
    header->addWidget(m_innovative_link);
    header->addSpacing(10);
    header->addWidget(m_compassionate_link);
    header->addSpacing(12);
    m_eap_button = new QPushButton(QStringLiteral("📁 Carica EAP"), this);
    m_eap_button->setObjectName(QStringLiteral("innovativi_load_eap"));
    shell::theme::set_look(m_eap_button, QStringLiteral("solid-warning"));
    m_innovative_button = new QPushButton(QStringLiteral("📁 Carica File Innovativi"), this);
    m_innovative_button->setObjectName(QStringLiteral("innovativi_load_file"));
    shell::theme::set_look(m_innovative_button, QStringLiteral("solid-primary"));
    header->addWidget(m_eap_button);
    header->addWidget(m_innovative_button);
    layout->addLayout(header);

    // No origin entries are given, so the drop-down starts empty and shows the view's current
    // origin as placeholder text. show_state fills it after a load.
    RegistryBrowser::Options options;
    options.origin_chars = 15;
    // The status callback already runs inside the browser's constructor and again on later
    // refreshes, so it must work while nothing is loaded.
    m_browser = new RegistryBrowser(
        this, m_session.view(), [this] { return m_session.status(); }, options);
    // Finding the column once per refresh spares the colour callback below a header search for
    // every row. The callback would read a stale column if the table's columns changed without a
    // refresh.
    m_browser->set_before_refresh([this] { m_origin_column = m_session.origin_header_column(); });
    // Returning nullopt gives the row no colours of its own, which is the case when its tag has no
    // style.
    m_browser->set_row_colours([this](int row) -> std::optional<RowColours> {
        const orva::registries::RowTagStyle* style = orva::registries::row_tag_style(
            m_session.displayed_row_tag(static_cast<std::size_t>(row), m_origin_column));
        if (!style) return std::nullopt;
        return RowColours{QColor(QString::fromLatin1(style->background)),
                          QColor(QString::fromLatin1(style->foreground))};
    });
    layout->addWidget(m_browser->search_frame());
    layout->addWidget(m_browser->chips_frame());
    m_legend = legend_row(this);
    layout->addWidget(m_legend);
    // The stretch factor of 1 gives the table the extra height when the window grows; the frames
    // and the legend have none.
    layout->addWidget(m_browser->table(), 1);

    connect(m_innovative_button, &QPushButton::clicked, this, &InnovativiApp::load_file);
    connect(m_eap_button, &QPushButton::clicked, this, &InnovativiApp::load_eap_file);
    connect(m_innovative_link, &LinkLabel::clicked, this, &InnovativiApp::open_innovative_page);
    connect(m_compassionate_link, &LinkLabel::clicked, this, &InnovativiApp::open_compassionate_page);
}

// An empty path means the dialog was cancelled. The window is activated before that test, so it
// comes back to the front either way.
void InnovativiApp::load_file() {
    const auto path = prompts().open_file(this, QStringLiteral("Seleziona file Innovativi (Multifoglio)"),
                                          shell::excel_filters());
    window()->activateWindow();
    if (path) load_file_from_path(*path);
}

void InnovativiApp::load_eap_file() {
    const auto path = prompts().open_file(this, QStringLiteral("Seleziona file EAP"), shell::excel_filters());
    window()->activateWindow();
    if (path) load_eap_from_path(*path);
}

// The new workbook is built in a local variable and reaches the session after reading and
// preparation have both finished. A cancelled load returns before the session is touched, and a
// failed one goes to load_failed and skips show_state, so the widgets keep what they showed.
void InnovativiApp::load_file_from_path(const QString& path) {
    // Declared outside the try block because the catch branch needs the same dialogs.
    shell::MessageDialogs dialogs(this, true);
    try {
        reading::ReadOptions all_sheets;
        // Each worksheet holds one part of the list, so reading a single sheet would lose the
        // rest.
        all_sheets.sheet = reading::SheetChoice::all();
        std::optional<orva::registries::InnovativeWorkbook> workbook =
            shell::run_workbook_load<orva::registries::InnovativeWorkbook>(
                this, path, shell::universal_read_options(all_sheets),
                [](const std::string& file, const reading::ReadOptions& options) {
                    // This lambda runs off the GUI thread and captures nothing. Keep it that way:
                    // the session and the widgets belong to the GUI thread, and the result travels
                    // back as the return value.
                    const std::vector<reading::SheetTable> sheets =
                        orva::reading::read_workbook_sheets(file, options);
                    // Checks for a cancel between the two long steps, so one that arrives late in
                    // the read need not wait for the preparation.
                    check_cancel(options.progress);
                    return orva::registries::prepare_innovative_workbook(sheets);
                });
        if (!workbook) return;  // cancelled: everything as it was
        // This call is inside the try block too, so an exception thrown while the session takes
        // the workbook is reported like a read error. The session gets the bare file name, not the
        // full path.
        m_session.load_file(std::move(*workbook), to_std(QFileInfo(path).fileName()), dialogs);
    } catch (const std::exception& e) {
        m_session.load_failed(false, e.what(), dialogs);
        return;
    }
    show_state();
}

// Follows the same steps as load_file_from_path but reads one table with a fixed header row. The
// first argument of load_failed tells the session which load went wrong: true here, false for the
// innovative drugs workbook.
void InnovativiApp::load_eap_from_path(const QString& path) {
    shell::MessageDialogs dialogs(this, true);
    try {
        reading::ReadOptions eap_header;
        eap_header.header_row = orva::registries::kEapHeaderRow;
        std::optional<orva::registries::TextGrid> list = shell::run_workbook_load<orva::registries::TextGrid>(
            this, path, shell::universal_read_options(eap_header),
            [](const std::string& file, const reading::ReadOptions& options) {
                const reading::Table read = orva::reading::read_workbook_table(file, options);
                check_cancel(options.progress);
                return orva::registries::prepare_eap_list(read);
            });
        if (!list) return;
        m_session.load_eap_file(std::move(*list), dialogs);
    } catch (const std::exception& e) {
        m_session.load_failed(true, e.what(), dialogs);
        return;
    }
    show_state();
}

// Runs after a successful load of either workbook. The order matters: the drop-down gets its
// entries first, without starting a filter pass, and the refresh comes last so that status, chips,
// row colours and table are drawn from the session's new state. A button that has turned to the
// success look is not turned back here.
void InnovativiApp::show_state() {
    m_file_label->setText(to_q(m_session.file_label()));
    QStringList entries;
    for (const auto& e : m_session.origin_entries()) entries << to_q(e);
    m_browser->set_origin_entries(entries);
    if (m_session.innovative_loaded())
        shell::theme::set_look(m_innovative_button, QStringLiteral("solid-success"));
    if (m_session.eap_loaded()) shell::theme::set_look(m_eap_button, QStringLiteral("solid-success"));
    m_browser->refresh();
}

// The address is read from the settings at the click, so a changed setting takes effect while the
// window is open.
void InnovativiApp::open_innovative_page() {
    open_page(this, shell::suite_state().settings.innovative_drugs_page);
}

void InnovativiApp::open_compassionate_page() {
    open_page(this, shell::suite_state().settings.compassionate_use_page);
}

// The fields must stay in the order in which the description type declares them, because C++
// rejects designated initialisers that are out of order.
ORVA_REGISTER_TOOL(InnovativiApp, {.section = shell::ToolSection::Registries,
                                   .position = 2,
                                   .caption = "🚀 File Innovativi",
                                   .title = "Registri - File Innovativi",
                                   .uses_universal_file = false})

}  // namespace orva::gui::registries
