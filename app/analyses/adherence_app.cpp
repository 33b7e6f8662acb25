/*
 * Builds a tool window with an options panel beside two tabs and carries a workbook from loading
 * to export. A load runs into a local value; a complete result moves to m_result, and process_data
 * and draw_plot turn it into texts and a chart. When the formula columns are missing but the
 * delivery columns are there, the user may go on to the deliveries tab, which reads the same path
 * itself. The search changes m_highlight and redraws, while both exports read m_result and stop
 * when it has no patients. m_highlight is a position within the current result, so it must be
 * dropped whenever the result changes.
 */
#include "app/analyses/adherence_app.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/analyses/adherence_deliveries_tab.h"
#include "app/analyses/analysis_window_parts.h"
#include "app/charts/chart_widget.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "core/analyses/adherence_chart.h"
#include "core/analyses/page_export_messages.h"
#include "core/analyses/patient_search.h"
#include "core/export/xlsx_writer.h"

namespace orva::gui::analyses {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// In pixels; light_side_panel fixes the frame to this width, so resizing the window changes the
// tabs and not the panel.
constexpr int kPanelWidth = 250;

// The options panel's group box, on the light panel.
constexpr const char* kPanelBoxStyle =
    " QFrame#adherence_options QGroupBox { background-color: #ffffff; color: #2c3e50; font-weight: bold;"
    "   border: 1px solid #b8c2cc; border-radius: 4px; margin-top: 14px; padding: 4px; }"
    " QFrame#adherence_options QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px;"
    "   color: #2c3e50; }"
    " QFrame#adherence_options QGroupBox QLabel { font-weight: normal; }";

}  // namespace

// Each widget gets a Qt parent, which deletes it, so the member pointers are plain references and
// need no cleanup. The signals are connected last, when the widgets they reach exist.
AdherenceApp::AdherenceApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("adherence_app"));
    host->setWindowTitle(QString::fromUtf8(orva::analyses::kAdherenceWindowTitle));
    shell::fill_host(host, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The name passed here is also the selector in kPanelBoxStyle ("QFrame#adherence_options"). If
    // one is renamed without the other, the group box loses its style.
    const SidePanel side_panel = light_side_panel("adherence_options", kPanelWidth, this, kPanelBoxStyle);
    QFrame* panel = side_panel.frame;
    QVBoxLayout* side = side_panel.layout;

    side->addWidget(panel_heading(QStringLiteral("Opzioni"), panel));
    auto* load = shell::named_button(QStringLiteral("📂 Carica Dati Excel"), "adherence_load", panel);
    side->addWidget(load);
    m_file_label = new QLabel(QString::fromUtf8(orva::analyses::kAdherenceNoFile), panel);
    m_file_label->setObjectName(QStringLiteral("adherence_file"));
    m_file_label->setTextFormat(Qt::PlainText);  // a file name is never markup
    m_file_label->setWordWrap(true);
    side->addWidget(m_file_label);
    auto* save = shell::named_button(QStringLiteral("💾 Esporta Risultati"), "adherence_export", panel);
    side->addWidget(save);
    auto* html = shell::named_button(QStringLiteral("🌐 Salva HTML"), "adherence_export_html", panel);
    side->addWidget(html);

    auto* means = new QGroupBox(QStringLiteral("Medie Globali"), panel);
    means->setObjectName(QStringLiteral("adherence_means_box"));
    auto* means_layout = new QVBoxLayout(means);
    m_stats_label = new QLabel(QString::fromUtf8(orva::analyses::kAdherenceStatsEmpty), means);
    m_stats_label->setObjectName(QStringLiteral("adherence_stats"));
    m_stats_label->setFont(shell::theme::monospace_font(10));
    m_stats_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stats_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    means_layout->addWidget(m_stats_label);
    side->addWidget(means);
    m_adherent_label = new QLabel(panel);
    m_adherent_label->setObjectName(QStringLiteral("adherence_pdc_adherent"));
    m_adherent_label->setWordWrap(true);
    m_adherent_label->hide();  // until the first load
    side->addWidget(m_adherent_label);

    side->addWidget(panel_heading(QStringLiteral("🔍 Cerca Paziente"), panel));
    m_search_entry = new QLineEdit(panel);
    m_search_entry->setObjectName(QStringLiteral("adherence_search_entry"));
    side->addWidget(m_search_entry);
    auto* search = shell::named_button(QStringLiteral("Cerca"), "adherence_search", panel);
    side->addWidget(search);
    // The stretch takes up the spare height, which keeps the controls together at the top of the
    // panel.
    side->addStretch(1);
    layout->addWidget(panel);

    // The formula columns' chart, and beside it the adherence computed from the deliveries.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("adherence_tabs"));
    m_chart = new charts::ChartWidget(m_tabs);
    m_chart->setObjectName(QStringLiteral("adherence_chart"));
    m_tabs->addTab(m_chart, QStringLiteral("Colonne del file"));
    m_deliveries = new AdherenceDeliveriesTab(m_tabs);
    m_tabs->addTab(m_deliveries, QStringLiteral("Dalle erogazioni"));
    // Stretch 1 gives the tabs the width left over by the fixed panel.
    layout->addWidget(m_tabs, 1);

    connect(load, &QPushButton::clicked, this, &AdherenceApp::load_file);
    connect(save, &QPushButton::clicked, this, &AdherenceApp::export_results);
    connect(html, &QPushButton::clicked, this, &AdherenceApp::export_html_interactive);
    connect(search, &QPushButton::clicked, this, &AdherenceApp::search_code);
    connect(m_search_entry, &QLineEdit::returnPressed, this, &AdherenceApp::search_code);
}

void AdherenceApp::load_file() {
    const auto path =
        prompts().open_file(this, QStringLiteral("Seleziona file Excel"), shell::excel_filters());
    // Done before the check on the path, so the window comes back to the front after a cancelled
    // dialog too.
    window()->activateWindow();
    if (!path) return;
    load_file_from_path(*path);
}

void AdherenceApp::load_file_from_path(const QString& path) {
    // The read, the look-up and the computation run off the GUI thread into a local; the window
    // takes the result only when the whole load worked. A failed load, or a file without its
    // columns, leaves no result on screen (nothing of the previous file under the new name); a
    // cancel changes nothing.
    std::optional<orva::analyses::AdherenceLoad> loaded =
        shell::run_replacing_load<orva::analyses::AdherenceLoad>(
            this, path,
            [](const std::string& file, const reading::ReadOptions& options) {
                return orva::analyses::load_adherence(file, options);
            },
            [this] { clear_result(); },
            [this](const std::exception& e) {
                prompts().error(this, QString::fromUtf8(orva::analyses::kAdherenceErrorTitle),
                                to_q(orva::analyses::adherence_error_text(e.what())));
            });
    // Empty after a cancel and after a failure alike. The callbacks above deal with the failure,
    // so there is nothing left to report here.
    if (!loaded) return;

    // Must come before the label is set: clear_result writes the "no file" text, which would
    // otherwise replace the new file's name.
    if (!loaded->result) clear_result();
    m_file_label->setText(to_q(loaded->file_label));
    // Set whether or not the formula columns were found, so the deliveries tab can compute from
    // this file in both cases. It also drops that tab's figures of the previous file.
    m_deliveries->set_source(path);
    // With a complete result clear_result has not run, and an index kept from the previous file
    // would mark an unrelated patient of the new one.
    m_highlight.reset();
    if (!loaded->result && orva::analyses::holds_delivery_columns(loaded->columns)) {
        // No formula columns, but the raw deliveries: the suite can compute adherence itself.
        if (prompts().question(this, QString::fromUtf8(orva::analyses::kDeliveryOfferTitle),
                               to_q(orva::analyses::delivery_offer_text(
                                   orva::analyses::missing_roles_text(loaded->missing, loaded->columns))))) {
            // The tab is shown first so that the progress and the messages of compute appear over
            // the place where its figures will be. compute reads the workbook again, with the
            // options set on that tab.
            m_tabs->setCurrentWidget(m_deliveries);
            m_deliveries->compute();
            return;
        }
    }
    // Reached when the file has no delivery columns either, or when the user declined the offer
    // above.
    if (!loaded->result) {
        const common::UserMessage box = adherence_missing_message(*loaded);
        prompts().error(this, to_q(box.title), to_q(box.text));
        return;
    }
    m_result = std::move(loaded->result);
    // m_result is already set when the texts and the chart are built. If one of them throws,
    // clear_result takes back the result, the file name and whatever was drawn, so the window is
    // not left half filled.
    try {
        process_data();
    } catch (const std::exception& e) {
        clear_result();
        prompts().error(this, QString::fromUtf8(orva::analyses::kAdherenceErrorTitle),
                        to_q(orva::analyses::adherence_error_text(e.what())));
    }
}

// Undoes what process_data shows and restores the texts the constructor starts with. The chart is
// replaced by an empty one, since dropping m_result alone would leave the old drawing on screen.
void AdherenceApp::clear_result() {
    m_result.reset();
    m_highlight.reset();
    m_file_label->setText(QString::fromUtf8(orva::analyses::kAdherenceNoFile));
    m_stats_label->setText(QString::fromUtf8(orva::analyses::kAdherenceStatsEmpty));
    m_adherent_label->clear();
    m_adherent_label->hide();
    m_chart->set_chart(orva::charts::Chart{});
}

// Expects m_result to be set and does nothing otherwise. The label with the adherent share is
// hidden until now, so it has to be shown as well as filled.
void AdherenceApp::process_data() {
    if (!m_result) return;
    m_stats_label->setText(to_q(adherence_stats_text(*m_result)));
    m_adherent_label->setText(to_q(pdc_adherence_text(m_result->pdc_adherent)));
    m_adherent_label->show();
    draw_plot();
}

// The chart is rebuilt whole rather than changed in place, so a new highlight and a removed one
// take the same path. An empty m_highlight is passed on as it is.
void AdherenceApp::draw_plot() {
    if (!m_result) return;
    m_chart->set_chart(build_adherence_chart(*m_result, m_highlight));
}

void AdherenceApp::search_code() {
    if (!m_result || m_result->patients.empty()) return;
    // The search runs over the codes as chart_codes gives them, and the index it finds is what
    // draw_plot later hands to the chart builder.
    const orva::analyses::PatientSearch found =
        orva::analyses::search_patient(m_result->chart_codes(), to_std(m_search_entry->text()));
    // m_highlight goes by reference: the helper changes it first and then calls draw_plot, which
    // reads the new value from the member.
    show_patient_search(this, m_search_entry, found, m_highlight, [this] { draw_plot(); });
}

void AdherenceApp::export_results() {
    // The && tests the optional before it is dereferenced, so a window without a result counts as
    // having no data.
    if (!shell::check_export_data(this, m_result && !m_result->patients.empty())) return;
    const auto path = prompts().save_file(this, QStringLiteral("Esporta Risultati"),
                                          {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx")}},
                                          QStringLiteral("xlsx"));
    window()->activateWindow();
    if (!path) return;
    // Receives the count returned by the writer, which becomes the notice about cut cells in the
    // question below.
    std::uint64_t cut = 0;
    try {
        cut = write_adherence_workbook(to_std(*path), *m_result);
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(orva::analyses::kAdherenceXlsxErrorTitle),
                        to_q(orva::analyses::adherence_xlsx_error_text(e.what())));
        return;
    }
    // By now the workbook is written; an error returned here comes from the offer to open it and
    // does not undo the export.
    if (const auto error =
            shell::offer_to_open(this, QString::fromUtf8(orva::analyses::kAdherenceSavedTitle),
                                 to_q(exports::with_cut_cells_notice(
                                     orva::analyses::adherence_saved_question(to_std(*path)), cut)),
                                 *path))
        prompts().error(this, QStringLiteral("Errore"), *error);
    window()->activateWindow();
}

void AdherenceApp::export_html_interactive() {
    // The lambda dereferences m_result without a check of its own. It relies on
    // export_interactive_page returning before it calls the writer when the second argument is
    // false.
    export_interactive_page(this, m_result && !m_result->patients.empty(), orva::analyses::kNoPageDataText,
                            [this](const std::string& path) { write_adherence_page(path, *m_result); });
}

// The title is the constant the constructor also sets on the host window, so the two agree.
ORVA_REGISTER_TOOL(AdherenceApp, {.section = shell::ToolSection::Analyses,
                                  .position = 2,
                                  .caption = "💊 Aderenze",
                                  .title = orva::analyses::kAdherenceWindowTitle,
                                  .uses_universal_file = true})

}  // namespace orva::gui::analyses
