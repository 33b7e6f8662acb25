#include "registries/innovativi_app.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "registries/link_label.h"
#include "registries/prompt_dialogs.h"
#include "registries/registry_browser.h"
#include "registries/registry_table_view.h"
#include "shell/long_task.h"
#include "shell/suite_state.h"
#include "shell/theme.h"
#include "shell/tool_registry.h"

namespace orva::registries_app {

using registries::InnovativeWorkbook;
using registries::TextGrid;
using shell::to_q;
using shell::to_std;

namespace {

shell::Prompts& prompts() {
    return shell::suite_state().prompts();
}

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
    for (const auto& style : registries::row_tag_styles()) {
        auto* label = new QLabel(QString::fromUtf8(style.label), row);
        label->setObjectName(QString::fromLatin1(style.name));
        label->setStyleSheet(
            QStringLiteral("QLabel { background-color: %1; color: %2; padding: 2px 4px; }")
                .arg(QString::fromLatin1(style.background), QString::fromLatin1(style.foreground)));
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return row;
}

}  // namespace

InnovativiApp::InnovativiApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("innovativi_app"));
    host->setWindowTitle(QStringLiteral("ZazI1 - Innovativi Merger"));
    host->resize(1400, 800);
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    host_layout->addWidget(this);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("File Innovativi - Gestore Excel"), this);
    QFont big = title->font();
    big.setPointSize(18);
    big.setBold(true);
    title->setFont(big);
    titles->addWidget(title);
    m_file_label = new QLabel(this);
    m_file_label->setObjectName(QStringLiteral("innovativi_file_label"));
    QFont italic = m_file_label->font();
    italic.setItalic(true);
    m_file_label->setFont(italic);
    shell::theme::set_colour_role(m_file_label, ColourRole::Info);
    titles->addWidget(m_file_label);
    header->addLayout(titles);
    header->addStretch(1);
    m_innovative_link = new LinkLabel(QStringLiteral("🔗 Elenco AIFA Farmaci Innovativi"), this);
    m_innovative_link->setObjectName(QStringLiteral("innovativi_list_link"));
    shell::theme::set_colour_role(m_innovative_link, ColourRole::Info);
    m_compassionate_link = new LinkLabel(QStringLiteral("🔗 Uso Compassionevole"), this);
    m_compassionate_link->setObjectName(QStringLiteral("innovativi_compassionate_link"));
    shell::theme::set_colour_role(m_compassionate_link, ColourRole::Warning);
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

    RegistryBrowser::Options options;
    options.origin_chars = 15;
    m_browser = new RegistryBrowser(
        this, m_session.view(), [this] { return m_session.status(); }, options);
    m_browser->set_before_refresh([this] { m_origin_column = m_session.origin_header_column(); });
    m_browser->set_row_colours([this](int row) -> std::optional<RowColours> {
        const registries::RowTagStyle* style = registries::row_tag_style(
            m_session.displayed_row_tag(static_cast<std::size_t>(row), m_origin_column));
        if (!style) return std::nullopt;
        return RowColours{QColor(QString::fromLatin1(style->background)),
                          QColor(QString::fromLatin1(style->foreground))};
    });
    layout->addWidget(m_browser->search_frame());
    layout->addWidget(m_browser->chips_frame());
    m_legend = legend_row(this);
    layout->addWidget(m_legend);
    layout->addWidget(m_browser->table(), 1);

    connect(m_innovative_button, &QPushButton::clicked, this, &InnovativiApp::load_file);
    connect(m_eap_button, &QPushButton::clicked, this, &InnovativiApp::load_eap_file);
    connect(m_innovative_link, &LinkLabel::clicked, this, &InnovativiApp::open_innovative_page);
    connect(m_compassionate_link, &LinkLabel::clicked, this, &InnovativiApp::open_compassionate_page);
}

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

void InnovativiApp::load_file_from_path(const QString& path) {
    PromptDialogs dialogs(this);
    try {
        ReadOptions options = shell::universal_read_options();
        options.sheet = SheetChoice::all();
        const std::string file = to_std(path);
        std::optional<InnovativeWorkbook> workbook = shell::run_long_task_for<InnovativeWorkbook>(
            this, shell::reading_label(path), [&](ProgressState& progress) {
                ReadOptions with_progress = options;
                with_progress.progress = &progress;
                const std::vector<SheetTable> sheets = orva::read_workbook_sheets(file, with_progress);
                progress.check_cancel();
                return registries::prepare_innovative_workbook(sheets);
            });
        if (!workbook) return;  // cancelled: everything as it was
        m_session.load_file(std::move(*workbook), to_std(QFileInfo(path).fileName()), dialogs);
    } catch (const std::exception& e) {
        m_session.load_failed(false, e.what(), dialogs);
        return;
    }
    show_state();
}

void InnovativiApp::load_eap_from_path(const QString& path) {
    PromptDialogs dialogs(this);
    try {
        ReadOptions options = shell::universal_read_options();
        options.header_row = registries::kEapHeaderRow;
        const std::string file = to_std(path);
        std::optional<TextGrid> list = shell::run_long_task_for<TextGrid>(
            this, shell::reading_label(path), [&](ProgressState& progress) {
                ReadOptions with_progress = options;
                with_progress.progress = &progress;
                const Table read = orva::read_workbook_table(file, with_progress);
                progress.check_cancel();
                return registries::prepare_eap_list(read);
            });
        if (!list) return;
        m_session.load_eap_file(std::move(*list), dialogs);
    } catch (const std::exception& e) {
        m_session.load_failed(true, e.what(), dialogs);
        return;
    }
    show_state();
}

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

void InnovativiApp::open_innovative_page() {
    open_page(this, shell::suite_state().settings.innovative_drugs_page);
}

void InnovativiApp::open_compassionate_page() {
    open_page(this, shell::suite_state().settings.compassionate_use_page);
}

ORVA_REGISTER_TOOL(InnovativiApp)

}  // namespace orva::registries_app
