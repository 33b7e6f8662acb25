/*
 * Runs a load, transform and export sequence over one table kept in memory. Loading replaces the
 * table and drops the old dictionary; transforming works on that same table and yields the new
 * dictionary; exporting writes both. The transform and export buttons appear as their step becomes
 * possible, so their visibility has to change together with the two stored tables. Files are read
 * and written through shell helpers that can be cancelled and that report failure by exception.
 */
#include "app/preparation/pseudo_app.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <variant>

#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "app/shell/window_fit.h"
#include "core/export/xlsx_writer.h"
#include "core/preparation/pseudonymiser.h"

namespace orva::gui::preparation {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// The title the window opens with, from the sidebar and from its own constructor.
constexpr const char* kWindowTitle = "Pseudoanonimizzazione";

// Rows the preview has room for at its minimum height, not a limit on the rows it is given.
constexpr int kPreviewRowsShown = 8;
constexpr int kColumnWidth = 120;
constexpr int kColumnMinWidth = 80;
constexpr int kStartChars = 15;

}  // namespace

PseudoApp::PseudoApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("pseudo_app"));
    host->setWindowTitle(QString::fromUtf8(kWindowTitle));
    shell::fill_host(host, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Pseudoanonimizzazione Dati"), this);
    title->setObjectName(QStringLiteral("pseudo_title"));
    QFont f = title->font();
    f.setPointSize(18);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);

    auto* load = shell::named_button(QStringLiteral("📂 Scegli File Excel"), "pseudo_load", this,
                                     QStringLiteral("solid-primary"));
    auto* load_row = new QHBoxLayout;
    load_row->addWidget(load);
    load_row->addStretch(1);
    layout->addLayout(load_row);
    m_file_label = new QLabel(QStringLiteral("Nessun file caricato"), this);
    m_file_label->setObjectName(QStringLiteral("pseudo_file_label"));
    layout->addWidget(m_file_label);

    auto* params = new QGroupBox(QStringLiteral("Parametri"), this);
    params->setObjectName(QStringLiteral("pseudo_parameters"));
    params->setStyleSheet(QStringLiteral("QGroupBox#pseudo_parameters { border: 1px solid %1; }"
                                         " QGroupBox#pseudo_parameters::title { color: %1; }")
                              .arg(shell::theme::colour_name(orva::shell::ColourRole::Info)));
    auto* row = new QHBoxLayout(params);
    row->addWidget(new QLabel(QStringLiteral("Numero progressivo iniziale:"), params));
    m_start = new QLineEdit(QString::fromLatin1(orva::preparation::kPseudoDefaultStart), params);
    m_start->setObjectName(QStringLiteral("pseudo_start"));
    // Width for 15 digits plus 14 pixels for the edges: with 8-pixel digits, 8 * 15 + 14 = 134. It
    // limits what is visible, not what can be typed.
    m_start->setFixedWidth(m_start->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kStartChars + 14);
    row->addWidget(m_start);
    m_transform = shell::named_button(QStringLiteral("⚙️ Esegui Trasformazione"), "pseudo_transform",
                                      params, QStringLiteral("solid-success"));
    // An explicit hide also keeps the button hidden when the host window is shown later; without
    // it the button would appear along with its parent.
    m_transform->hide();  // offered once a file is loaded
    row->addWidget(m_transform);
    row->addStretch(1);
    layout->addWidget(params);

    auto* caption = new QLabel(QStringLiteral("Anteprima Dati Trasformati:"), this);
    shell::theme::set_colour_role(caption, orva::shell::ColourRole::Secondary);
    layout->addWidget(caption);
    m_preview = new QTableWidget(0, 0, this);
    m_preview->setObjectName(QStringLiteral("pseudo_preview"));
    m_preview->verticalHeader()->hide();  // no tree column
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->horizontalHeader()->setMinimumSectionSize(kColumnMinWidth);
    m_preview->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 8);
    // The extra row height leaves room for the header. With a 16-pixel font a row is 24 pixels, so
    // the minimum is 24 * 9 + 6 = 222. The row height must be set first, because it is read back
    // here.
    m_preview->setMinimumHeight(m_preview->verticalHeader()->defaultSectionSize() * (kPreviewRowsShown + 1) +
                                6);
    layout->addWidget(m_preview, 1);

    m_export = shell::named_button(QStringLiteral("💾 Esporta Excel (Dati + Dizionario)"), "pseudo_export",
                                   this, QStringLiteral("solid-warning"));
    m_export->hide();  // shown after a transformation
    layout->addWidget(m_export);

    connect(load, &QPushButton::clicked, this, &PseudoApp::load_file);
    connect(m_transform, &QPushButton::clicked, this, &PseudoApp::process_codes);
    connect(m_export, &QPushButton::clicked, this, &PseudoApp::export_file);
}

// Brings the top-level window, not just this widget, to the front and makes it active again after
// a prompt or a progress display.
void PseudoApp::give_focus_back() {
    window()->raise();
    window()->activateWindow();
}

void PseudoApp::load_file() {
    const auto path = prompts().open_file(this, QStringLiteral("Seleziona il file Excel"),
                                          {{QStringLiteral("Excel Files"), QStringLiteral("*.xlsx *.xls")}});
    if (!path) return;
    load_file_from_path(*path);
}

// There are three outcomes: a table on success, an empty optional on cancel, an exception on
// failure. The members change on success alone, so after the other two the previous table,
// dictionary, preview and buttons still belong together.
void PseudoApp::load_file_from_path(const QString& path) {
    try {
        // The reader runs off the GUI thread, so the lambda captures nothing and touches no widget
        // or member.
        std::optional<reading::Table> table = shell::run_workbook_load<reading::Table>(
            this, path, [](const std::string& file, const reading::ReadOptions& options) {
                return orva::preparation::load_pseudo_table(file, options);
            });
        if (!table) {
            give_focus_back();
            return;
        }
        m_table = std::move(*table);
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(orva::preparation::kPseudoReadErrorTitle),
                        to_q(orva::preparation::pseudo_read_error_text(e.what())));
        give_focus_back();
        return;
    }
    // The old dictionary maps codes of the previous table; kept, it would be exported beside data
    // it does not describe.
    m_dictionary.reset();
    m_file_label->setText(to_q(orva::preparation::pseudo_file_label(to_std(path))));
    // The preview reads the stored table, so m_table must already hold the new one.
    show_preview(m_table->head(orva::preparation::kPseudoLoadPreviewRows));
    m_transform->show();
    // A freshly loaded table has not been transformed, so the export left visible by an earlier
    // run is withdrawn.
    m_export->hide();
    shell::fit_to_screen(window(), QSize(800, 550));
    give_focus_back();
}

// Callers pass the first rows of m_table, not the whole of it. The old cells and headers are
// removed first, so a smaller table leaves nothing behind from a larger one.
void PseudoApp::show_preview(const reading::Table& table) {
    m_preview->clear();
    m_preview->setRowCount(0);
    // The column count comes before the labels and the row count before the cells, because
    // QTableWidget ignores labels and items that fall outside its current size.
    m_preview->setColumnCount(static_cast<int>(table.column_count()));
    QStringList headers;
    for (const auto& name : table.column_names()) headers << to_q(name);
    m_preview->setHorizontalHeaderLabels(headers);
    m_preview->setRowCount(static_cast<int>(table.row_count()));
    // Columns are matched to m_table by position. The format is judged on all its rows because the
    // few shown can mislead: five whole numbers may stand above a later 2.5. The passed table is
    // judged by itself when nothing is loaded or it has more columns.
    for (std::size_t c = 0; c < table.column_count(); ++c) {
        // A number shows as in its whole column of the loaded table.
        const bool decimal = m_table && c < m_table->column_count() ? column_is_decimal(*m_table, c)
                                                                    : column_is_decimal(table, c);
        for (std::size_t r = 0; r < table.row_count(); ++r)
            m_preview->setItem(
                static_cast<int>(r), static_cast<int>(c),
                new QTableWidgetItem(to_q(orva::preparation::pseudo_preview_text(table, r, c, decimal))));
        // Sets the width again on each fill, since a column the user has resized would otherwise
        // keep its width for the next table.
        m_preview->setColumnWidth(static_cast<int>(c), kColumnWidth);
    }
}

void PseudoApp::process_codes() {
    // The start number goes in as typed text, and a missing table as a null pointer, so both cases
    // are left to the core function. It answers with either a failure to show or the dictionary;
    // the new codes themselves go into m_table, which is why it gets a pointer to the member and
    // not a copy.
    auto result =
        orva::preparation::pseudonymise_codes(m_table ? &*m_table : nullptr, to_std(m_start->text()));
    // On failure the dictionary, the preview and the export button stay as they were.
    if (const auto* failed = std::get_if<orva::preparation::PseudoFailure>(&result)) {
        prompts().warning(this, to_q(failed->title), to_q(failed->text));
        give_focus_back();
        return;
    }
    m_dictionary = std::move(std::get<reading::Table>(result));
    // Taken from m_table after the call, so these rows show the new codes.
    show_preview(m_table->head(orva::preparation::kPseudoResultPreviewRows));
    m_export->show();
    prompts().info(this, QString::fromUtf8(orva::preparation::kPseudoDoneTitle),
                   QString::fromUtf8(orva::preparation::kPseudoDoneText));
    give_focus_back();
}

void PseudoApp::export_file() {
    // The button is hidden until a transformation succeeds, but the method is public and can be
    // called directly; the lambda below dereferences m_table without a further test.
    if (!m_table) return;
    const auto path = prompts().save_file(this, QStringLiteral("Esporta Excel"),
                                          {{QStringLiteral("Excel Files"), QStringLiteral("*.xlsx")}},
                                          QStringLiteral("xlsx"));
    if (!path) return;
    try {
        // Off the GUI thread with progress; "Annulla" stops it only before the file is put in place.
        const reading::Table* dictionary = m_dictionary ? &*m_dictionary : nullptr;
        // Filled in by the writer and read once the write has finished, to add the notice about
        // cut cells to the question.
        std::uint64_t cut = 0;
        // The writer must use the target it is handed and not the chosen path, since the file is
        // put in place afterwards. A false result means the user cancelled, and then no message
        // appears.
        const bool saved = shell::run_workbook_write(
            this, *path, [&](const std::string& target, common::ProgressState& progress) {
                cut = orva::preparation::write_pseudo_workbook(target, *m_table, dictionary, &progress);
            });
        if (saved) {
            // Asks whether to open the saved file; a returned text means that opening it went
            // wrong, and it is shown in the error box.
            if (const auto error =
                    shell::offer_to_open(this, QString::fromUtf8(orva::preparation::kPseudoSavedTitle),
                                         to_q(exports::with_cut_cells_notice(
                                             orva::preparation::pseudo_saved_question(to_std(*path)), cut)),
                                         *path))
                prompts().error(this, QString::fromUtf8(orva::preparation::kPseudoSaveErrorTitle), *error);
        }
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(orva::preparation::kPseudoSaveErrorTitle),
                        QString::fromUtf8(e.what()));
    }
    // Reached after success, cancel and failure alike; just the two early returns above skip it.
    give_focus_back();
}

// The named fields must stay in the order in which their struct declares them, as C++ requires.
// The title is the constant the constructor also uses, so the two cannot drift apart.
ORVA_REGISTER_TOOL(PseudoApp, {.section = shell::ToolSection::Preparation,
                               .position = 2,
                               .caption = "👤 Pseudoanonimizza",
                               .title = kWindowTitle,
                               .uses_universal_file = false})

}  // namespace orva::gui::preparation
