/*
 * Shows the enrolment curve of a workbook beside a sidebar of controls, and starts the TTD
 * analysis from the same data. A load computes table, curve, chart and projection together and
 * stores them only on success; after that m_curve is the source for redraws, searches, exports and
 * TTD runs. Changing the threshold or the highlight leads to draw_plot, which rebuilds the chart
 * from the members. The actions that need a curve check for it first, because the buttons are
 * connected from the start, before a file is loaded.
 */
#include "app/analyses/curva_app.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <limits>

#include "app/analyses/analysis_window_parts.h"
#include "app/analyses/ttd_results_window.h"
#include "app/charts/chart_widget.h"
#include "app/shell/busy_cursor.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "core/analyses/enrolment_chart.h"
#include "core/analyses/patient_search.h"
#include "core/export/html_page.h"
#include "core/reading/normalize.h"

namespace orva::gui::analyses {

using shell::prompts;
using shell::to_q;
using shell::to_std;

namespace {

// The title the window opens with, from the sidebar and from its own constructor.
constexpr const char* kWindowTitle = "Curva Arruolamento";

constexpr int kSidebarWidth = 230;

}  // namespace

CurvaApp::CurvaApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("curva_app"));
    host->setWindowTitle(QString::fromUtf8(kWindowTitle));
    shell::fill_host(host, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The sidebar is light, unlike the dashboard: the chart beside it is drawn on white.
    const SidePanel side_panel = light_side_panel("curva_sidebar", kSidebarWidth, this);
    QFrame* sidebar = side_panel.frame;
    QVBoxLayout* side = side_panel.layout;

    side->addWidget(panel_heading(QStringLiteral("Controlli"), sidebar));
    auto* load = shell::named_button(QStringLiteral("📂 Carica Excel"), "curva_load", sidebar);
    side->addWidget(load);
    // Written from m_threshold itself, so the label and the value used by the first load agree
    // from the start.
    m_threshold_label = new QLabel(to_q(orva::analyses::threshold_label(m_threshold)), sidebar);
    m_threshold_label->setObjectName(QStringLiteral("curva_threshold_label"));
    side->addWidget(m_threshold_label);
    m_projection_label = new QLabel(QString::fromUtf8(orva::analyses::kProjectionLabelEmpty), sidebar);
    m_projection_label->setObjectName(QStringLiteral("curva_projection_label"));
    side->addWidget(m_projection_label);
    auto* set = shell::named_button(QStringLiteral("Imposta Soglia"), "curva_set_threshold", sidebar);
    side->addWidget(set);
    auto* html = shell::named_button(QStringLiteral("🌐 Salva HTML"), "curva_export_html", sidebar);
    side->addWidget(html);

    side->addWidget(panel_heading(QStringLiteral("Analisi TTD"), sidebar));
    auto* ttd = shell::named_button(QStringLiteral("Prepara per TTD"), "curva_ttd", sidebar);
    side->addWidget(ttd);

    side->addWidget(panel_heading(QStringLiteral("🔍 Cerca Paziente"), sidebar));
    m_search_entry = new QLineEdit(sidebar);
    m_search_entry->setObjectName(QStringLiteral("curva_search_entry"));
    side->addWidget(m_search_entry);
    auto* search = shell::named_button(QStringLiteral("Cerca"), "curva_search", sidebar);
    side->addWidget(search);

    // The stretch takes the spare height and pins the status text to the bottom of the sidebar.
    side->addStretch(1);
    m_status_label = new QLabel(QString::fromUtf8(orva::analyses::kStatusNoFile), sidebar);
    m_status_label->setObjectName(QStringLiteral("curva_status"));
    // A long file name wraps here instead of asking for more width than the sidebar has.
    m_status_label->setWordWrap(true);
    side->addWidget(m_status_label);
    layout->addWidget(sidebar);

    m_chart = new charts::ChartWidget(this);
    m_chart->setObjectName(QStringLiteral("curva_chart"));
    // The chart is the only item with a stretch factor, so it takes the width gained when the
    // window grows.
    layout->addWidget(m_chart, 1);

    connect(load, &QPushButton::clicked, this, &CurvaApp::load_file);
    connect(set, &QPushButton::clicked, this, &CurvaApp::set_threshold);
    connect(html, &QPushButton::clicked, this, &CurvaApp::export_html_interactive);
    connect(ttd, &QPushButton::clicked, this, &CurvaApp::prepara_per_TTD);
    connect(search, &QPushButton::clicked, this, &CurvaApp::search_code);
    // Return in the search entry does the same as the button.
    connect(m_search_entry, &QLineEdit::returnPressed, this, &CurvaApp::search_code);
}

void CurvaApp::load_file() {
    const auto path =
        prompts().open_file(this, QStringLiteral("Seleziona file Excel"), shell::excel_filters());
    // Done before the path is checked, so this window comes back to the front after a cancel too.
    window()->activateWindow();
    if (!path) return;
    load_file_from_path(*path);
}

void CurvaApp::load_file_from_path(const QString& path) {
    // Everything is computed off the GUI thread first (with progress and "Annulla") and kept only
    // when the whole load worked; a failed load leaves the window as it opened, so the previous
    // file's chart is never shown or exported under the new name, and a cancel changes nothing.
    struct Loaded {
        // Everything the load produces, gathered in one value so that the members can be replaced
        // together or not at all.
        reading::Table table;
        orva::analyses::EnrolmentCurve curve;
        orva::charts::Chart chart;
        std::string projection;
    };
    // The load works on this copy, not on a member of a live widget. The lambda below captures it
    // by reference, so it is valid only while run_replacing_load is running.
    const int threshold = m_threshold;
    std::optional<Loaded> loaded = shell::run_replacing_load<Loaded>(
        this, path,
        [&](const std::string& file, const reading::ReadOptions& options) {
            Loaded l;
            l.table = orva::reading::read_workbook_table(file, options);
            // Has to precede build_enrolment_curve, which is given the table with its columns
            // already normalised.
            normalize_columns(l.table);
            l.curve = orva::analyses::build_enrolment_curve(l.table);
            // Lets a cancel take effect between building the curve and building the chart, without
            // waiting for the chart.
            check_cancel(options.progress);
            // No highlight is passed, in step with the reset of m_highlight further down: a new
            // file starts without a marked patient.
            l.chart = build_enrolment_chart(l.curve, threshold, std::nullopt);
            l.projection = orva::analyses::projection_label(projection_date(l.curve, threshold));
            return l;
        },
        [this] { clear_result(); },
        [this](const std::exception& e) {
            prompts().error(this, QStringLiteral("Errore"),
                            QStringLiteral("Errore lettura file: %1").arg(QString::fromUtf8(e.what())));
        });
    // Empty after a cancel and after a failure alike. The clearing and the error box belong to the
    // two callbacks above, so nothing is left to do here.
    if (!loaded) return;

    m_table = std::move(loaded->table);
    m_curve = std::move(loaded->curve);
    // The highlight refers to a patient of the previous curve and would point at an unrelated one,
    // or past the end, in the new curve.
    m_highlight.reset();
    m_status_label->setText(to_q(orva::analyses::loaded_file_status(to_std(path))));
    m_projection_label->setText(to_q(loaded->projection));
    // The chart was already built during the load with the same threshold, so it is moved in
    // directly and draw_plot is not needed.
    m_chart->set_chart(std::move(loaded->chart));
}

// The threshold is kept, being the user's setting and not part of the file; the next load uses it
// again.
void CurvaApp::clear_result() {
    m_table.reset();
    m_curve.reset();
    m_highlight.reset();
    m_status_label->setText(QString::fromUtf8(orva::analyses::kStatusNoFile));
    m_projection_label->setText(QString::fromUtf8(orva::analyses::kProjectionLabelEmpty));
    m_chart->set_chart(orva::charts::Chart{});
}

void CurvaApp::set_threshold() {
    const auto value = prompts().int_input(this, QStringLiteral("Imposta soglia"),
                                           QStringLiteral("Inserisci valore limite per X (giorni):"),
                                           m_threshold, 1, std::numeric_limits<int>::max());
    // The dialog refuses values below 1; anything else that comes back counts as a cancel.
    if (!value || *value < 1) return;
    m_threshold = *value;
    m_threshold_label->setText(to_q(orva::analyses::threshold_label(m_threshold)));
    // Without a curve only the value and its label change; the next load then builds its chart
    // with the new threshold.
    if (m_curve) draw_plot();
}

// Rebuilds the curve only and does not redraw, so draw_plot has to follow for the window to show
// it. If the build throws, the assignment does not happen and the earlier curve stays.
void CurvaApp::process_data() {
    if (!m_table) return;
    try {
        m_curve = orva::analyses::build_enrolment_curve(*m_table);
    } catch (const std::exception& e) {
        prompts().error(this, QStringLiteral("Errore"),
                        QStringLiteral("Errore lettura file: %1").arg(QString::fromUtf8(e.what())));
    }
}

void CurvaApp::draw_plot() {
    if (!m_curve) return;
    // The projection depends on the threshold just as the chart does, so both are renewed here and
    // cannot drift apart.
    m_projection_label->setText(
        to_q(orva::analyses::projection_label(projection_date(*m_curve, m_threshold))));
    m_chart->set_chart(build_enrolment_chart(*m_curve, m_threshold, m_highlight));
}

void CurvaApp::search_code() {
    // Without a file the code list is empty, just as it could be for a file with no patients; the
    // last argument tells the two cases apart.
    const orva::analyses::PatientSearch found =
        orva::analyses::search_patient(m_curve ? m_curve->codes() : std::vector<std::string>{},
                                       to_std(m_search_entry->text()), m_curve.has_value());
    // Redrawing is handed over as a callback, so a highlight appears through the full rebuild in
    // draw_plot and not by patching the chart.
    show_patient_search(this, m_search_entry, found, m_highlight, [this] { draw_plot(); });
}

void CurvaApp::export_html_interactive() {
    // The test of m_curve comes first, so row_count is read only when there is a curve. A curve
    // with zero rows counts as no data.
    if (!shell::check_export_data(this, m_curve && m_curve->row_count != 0)) return;
    // Checked before the save dialog, so the user is not asked for a file name that could not be
    // used.
    if (!shell::suite_state().HTML_CHARTS_AVAILABLE) {
        prompts().error(this, QStringLiteral("Errore"), to_q(exports::html_charts_missing_message()));
        return;
    }
    const auto path = prompts().save_file(this, QStringLiteral("Salva HTML"),
                                          {{QStringLiteral("HTML files"), QStringLiteral("*.html")}},
                                          QStringLiteral("html"));
    if (!path) return;
    try {
        // The page is built anew from the curve and the threshold. The highlight is not passed,
        // and a cut-off line added to the chart on screen is not carried over.
        exports::write_chart_page(to_std(*path), build_enrolment_page_chart(*m_curve, m_threshold));
    } catch (const std::exception& e) {
        // The return in this branch keeps the success message below from following an error.
        prompts().error(this, QStringLiteral("Errore Export"),
                        QStringLiteral("Errore:\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    prompts().info(this, QStringLiteral("Export Completo"),
                   QStringLiteral("File salvato correttamente:\n%1").arg(*path));
}

// Asks its three questions in turn, and a cancel at any of them ends the run with the window
// unchanged. The enrolment threshold plays no part: the analysis gets the curve and the three
// answers.
void CurvaApp::prepara_per_TTD() {
    if (!m_curve) {
        prompts().warning(this, QStringLiteral("Attenzione"), QString::fromUtf8(orva::analyses::kTtdNoTable));
        return;
    }
    // No value is proposed for the gap, and 0 is accepted as an answer.
    const auto gap =
        prompts().int_input(this, QStringLiteral("Gap TTD"), QStringLiteral("Inserisci gapTTD in giorni:"),
                            std::nullopt, 0, std::numeric_limits<int>::max());
    if (!gap || *gap < 0) return;
    const auto date = prompts().date_text_input(this, QStringLiteral("Chiusura analisi"),
                                                QStringLiteral("Inserisci data chiusura GG-MM-AAAA:"));
    if (!date || date->isEmpty()) return;
    // The dashboard's cycle length is only the proposed value; a different answer applies to this
    // run and is not written back.
    const auto cycle = prompts().double_input(this, QStringLiteral("Lunghezza ciclo"),
                                              QStringLiteral("Inserisci lunghezza media ciclo in giorni:"),
                                              shell::suite_state().GLOBAL_GCICLO, 0, 1e9, 2);
    // The isfinite test is needed beside the range test: NaN < 0 is false, so NaN would otherwise
    // pass as a valid length.
    if (!cycle || !std::isfinite(*cycle) || *cycle < 0) return;

    // The date stays text until all three answers are in, so one that cannot be parsed is reported
    // here and ends the run.
    const std::optional<reading::Millis> closing = orva::analyses::parse_closing_date(to_std(*date));
    if (!closing) {
        prompts().error(this, QString::fromUtf8(orva::analyses::kTtdDateErrorTitle),
                        QString::fromUtf8(orva::analyses::kTtdDateError));
        return;
    }
    const orva::analyses::TtdAnalysis analysis =
        run_ttd(*m_curve, orva::analyses::TtdInputs{*gap, *closing, *cycle});
    show_ttd_results(analysis.result, analysis.patients, analysis.cutoff, *gap);

    // The cut-off date on the enrolment chart, listed in its left legend; it lasts until the next redraw.
    orva::charts::Chart line;
    // The line is first built in an empty scratch chart, and its series are then moved onto the
    // chart on screen, which avoids a rebuild and leaves m_curve untouched.
    orva::analyses::add_cutoff_line(line, analysis.cutoff);
    for (auto& s : line.series) m_chart->add_series(std::move(s));
}

// Each call makes a new window, so the results of earlier runs are not overwritten. The tool's
// window is its parent and deletes it; the returned pointer does not pass ownership. Since show()
// does not wait for the window to close, prepara_per_TTD goes straight on to mark the cut-off.
TtdResultsWindow* CurvaApp::show_ttd_results(const std::vector<orva::analyses::TtdResultRow>& result,
                                             const std::vector<orva::analyses::TtdPatient>& patients,
                                             reading::Millis, int gap) {
    auto* results = new TtdResultsWindow(window(), result, patients, gap);
    results->show();
    results->raise();
    results->activateWindow();
    return results;
}

ORVA_REGISTER_TOOL(CurvaApp, {.section = shell::ToolSection::Analyses,
                              .position = 1,
                              .caption = "📈 Curve & TTD",
                              .title = kWindowTitle,
                              .uses_universal_file = true})

}  // namespace orva::gui::analyses
