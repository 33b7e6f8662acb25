/*
 * Runs the population analysis of one workbook and shows the outcome in a window of two tabs. The
 * start method fixes the cycle length and hands the path to esegui_analisi_e_mostra, which asks
 * for a file if it has none, loads the results and passes them to mostra_maschera_risultati. There
 * they are stored in m_results before the tabs are built, because the tab builders and both
 * exports read them from that member. A cancel or a caught failure goes through destroy_window
 * instead, so the tool does not linger as a hidden window.
 */
#include "app/analyses/cohort_app.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <functional>

#include "app/analyses/analysis_window_parts.h"
#include "app/charts/chart_widget.h"
#include "app/shell/theme.h"
#include "app/shell/tool_registry.h"
#include "app/shell/tool_window.h"
#include "app/shell/window_fit.h"
#include "core/analyses/cohort_chart.h"

namespace orva::gui::analyses {

using shell::prompts;
using shell::to_q;
using shell::to_std;
using shell::theme::set_colour_role;

namespace {

// Rows of the yearly table visible at once; build_yearly_tab turns this into a fixed pixel height,
// and a longer table scrolls inside its area.
constexpr int kYearlyTextLines = 8;

// Plain text is forced because QLabel otherwise guesses the format, and a text that resembles
// markup would be rendered instead of shown as written.
QLabel* label(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A strip with one button on its right-hand side.
QWidget* export_toolbar(const char* button_name, QWidget* parent, QPushButton** made) {
    // The button goes back through `made` so that the caller can connect its click. The pointer is
    // written without a null check and must be valid; `parent` owns the strip and the strip owns
    // the button.
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* b = new QPushButton(QStringLiteral("🌐 Salva HTML"), bar);
    b->setObjectName(QString::fromLatin1(button_name));
    row->addWidget(b);
    *made = b;
    return bar;
}

// A pie of the distribution box, 4 x 3 inches (it may shrink a little on a small screen); an empty
// space of that size without data.
QWidget* pie_widget(const std::optional<orva::analyses::CohortPie>& pie, const std::string& title,
                    const char* name, QWidget* parent, charts::ChartWidget** made) {
    // Without data `made` is left untouched, so the caller's chart member stays null, the sign
    // that this pie is not drawn. The placeholder has the same name and minimum size as the chart,
    // which keeps the other pie in its place.
    if (!pie) {
        auto* blank = new QWidget(parent);
        blank->setObjectName(QString::fromLatin1(name));
        // The minimum is 3 by 2.25 inches: at 96 dpi, 3 * 96 = 288 pixels wide and 288 * 3 / 4 =
        // 216 high. Multiplying first means the integer division truncates only once, at the end.
        blank->setMinimumSize(3 * blank->logicalDpiX(), 3 * blank->logicalDpiY() * 3 / 4);
        return blank;
    }
    auto* chart = new charts::ChartWidget(parent);
    chart->setObjectName(QString::fromLatin1(name));
    // The export button above the pies serves both of them, so neither shows a toolbar of its own.
    chart->set_toolbar_visible(false);
    chart->set_chart(build_cohort_pie_chart(*pie, title));
    chart->setMinimumSize(3 * chart->logicalDpiX(), 3 * chart->logicalDpiY() * 3 / 4);
    *made = chart;
    return chart;
}

}  // namespace

// Makes no layout and no tabs; those wait for mostra_maschera_risultati, so a run that ends early
// has built nothing but the empty tool.
CohortApp::CohortApp(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("cohort_app"));
    shell::fill_host(host, this);
    // Shown by mostra_maschera_risultati once the results are ready.
    host->hide();
}

// The window owns this object and the callers are still inside its methods, so deletion is left to
// the event loop with deleteLater; deleting at once would pull the object from under them. Hiding
// first makes the window vanish immediately.
void CohortApp::destroy_window() {
    QWidget* w = window();
    w->hide();
    w->deleteLater();
}

void CohortApp::start(const QString& file_path) {
    // Copied once before the run, so a later change on the dashboard does not alter what this
    // window was computed with.
    m_gciclo = shell::suite_state().GLOBAL_GCICLO;
    // Load failures are reported and ended inside esegui_analisi_e_mostra; this catch is for
    // exceptions from the remaining steps, such as building the tabs.
    try {
        esegui_analisi_e_mostra(file_path);
    } catch (const std::exception& e) {
        shell::console(QStringLiteral("DEBUG: Errore imprevisto nello strumento Popolazione: %1")
                           .arg(QString::fromUtf8(e.what())));
        // The message comes before destroy_window because it uses the window as its parent.
        prompts().error(window(), QString::fromUtf8(orva::analyses::kCohortCriticalErrorTitle),
                        to_q(orva::analyses::cohort_critical_error_text(e.what())));
        destroy_window();
    }
}

void CohortApp::esegui_analisi_e_mostra(const QString& file_path) {
    QString path = file_path;
    if (path.isEmpty()) {
        const auto chosen = prompts().open_file(window(), QString::fromUtf8(orva::analyses::kCohortOpenTitle),
                                                {{QStringLiteral("File Excel"), QStringLiteral("*.xlsx")},
                                                 {QStringLiteral("Tutti i file"), QStringLiteral("*.*")}});
        if (!chosen) {
            destroy_window();
            return;
        }
        path = *chosen;
    }

    std::optional<orva::analyses::CohortResults> results;
    try {
        // The loader runs off the GUI thread, so the lambda captures a plain copy of the number
        // and never touches the widget.
        const int gciclo = m_gciclo;
        results = shell::run_workbook_load<orva::analyses::CohortResults>(
            this, path, [gciclo](const std::string& file, const reading::ReadOptions& options) {
                return orva::analyses::load_cohort(file, gciclo, options);
            });
    } catch (const std::exception& e) {
        shell::console(QStringLiteral("DEBUG: Errore durante l'analisi della popolazione: %1")
                           .arg(QString::fromUtf8(e.what())));
        prompts().error(window(), QString::fromUtf8(orva::analyses::kCohortAnalysisErrorTitle),
                        to_q(orva::analyses::cohort_analysis_error_text(e.what())));
        // The return matters as much as the call: the window is now due for deletion and must not
        // be filled or shown.
        destroy_window();
        return;
    }
    if (!results) {  // "Annulla": no results, no window
        destroy_window();
        return;
    }
    mostra_maschera_risultati(std::move(*results));
}

void CohortApp::mostra_maschera_risultati(orva::analyses::CohortResults results) {
    // Must come before the tabs are built: build_general_tab and build_yearly_tab dereference
    // m_results without testing it.
    m_results = std::move(results);
    QWidget* w = window();
    w->setWindowTitle(QString::fromUtf8(orva::analyses::kCohortResultsTitle));
    shell::fit_to_screen(w, QSize(1100, 800));

    // A widget accepts a single layout, so this method is meant to run once per tool object.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_notebook = new QTabWidget(this);
    m_notebook->setObjectName(QStringLiteral("cohort_notebook"));
    m_notebook->addTab(build_general_tab(), QStringLiteral("Dati Generali e PDD"));
    m_notebook->addTab(build_yearly_tab(), QStringLiteral("Analisi Annuale"));
    layout->addWidget(m_notebook);

    // Shown only once both tabs are complete, then brought to the front, since the user may have
    // turned to another window during the load.
    w->show();
    w->raise();
    w->activateWindow();
}

QWidget* CohortApp::build_general_tab() {
    auto* tab = new QWidget(this);
    auto* row = new QHBoxLayout(tab);

    auto* stats = new QGroupBox(QStringLiteral("Statistiche Chiave"), tab);
    stats->setObjectName(QStringLiteral("cohort_key_stats"));
    auto* lines = new QVBoxLayout(stats);
    const std::vector<orva::analyses::KeyStatSection> sections = cohort_key_stats(*m_results);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        auto* heading = label(to_q(sections[s].heading), "cohort_section_heading", stats);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        // The first section (s = 0) gets no space above it; the later ones get 10 pixels to set
        // them apart.
        heading->setContentsMargins(0, s ? 10 : 0, 0, 2);
        set_colour_role(heading, orva::shell::ColourRole::Info);
        lines->addWidget(heading);
        for (const std::string& text : sections[s].lines) {
            auto* line = label(to_q(text), "cohort_section_line", stats);
            // The dose intensity section is recognised by its position in the vector, so
            // kDoseIntensitySection has to follow any change in the order cohort_key_stats
            // returns.
            if (s == orva::analyses::kDoseIntensitySection) {
                QFont font = line->font();
                font.setBold(true);
                font.setPointSize(12);
                line->setFont(font);
                set_colour_role(line, orva::shell::ColourRole::Warning);
            }
            lines->addWidget(line);
        }
    }
    lines->addStretch(1);
    row->addWidget(stats, 0);

    auto* charts_box = new QGroupBox(QStringLiteral("Grafici di Distribuzione"), tab);
    charts_box->setObjectName(QStringLiteral("cohort_distribution_box"));
    auto* box = new QVBoxLayout(charts_box);
    QPushButton* html = nullptr;
    box->addWidget(export_toolbar("cohort_distribution_html", charts_box, &html));
    connect(html, &QPushButton::clicked, this, &CohortApp::export_distribuzione_html);
    auto* pies = new QHBoxLayout;
    pies->addWidget(pie_widget(cohort_sex_pie(*m_results), orva::analyses::kCohortSexPieTitle,
                               "cohort_sex_pie", charts_box, &m_sex_pie));
    pies->addWidget(pie_widget(cohort_pdd_pie(*m_results), orva::analyses::kCohortPddPieTitle,
                               "cohort_pdd_pie", charts_box, &m_pdd_pie));
    box->addLayout(pies);
    box->addStretch(1);
    // Stretch 1 against the statistics' 0: extra width goes to the charts.
    row->addWidget(charts_box, 1);
    return tab;
}

QWidget* CohortApp::build_yearly_tab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);

    auto* table_box = new QGroupBox(QStringLiteral("Dati Annuali (Tabella)"), tab);
    table_box->setObjectName(QStringLiteral("cohort_yearly_table_box"));
    auto* table_layout = new QVBoxLayout(table_box);
    // An empty optional means there is no yearly table to print, and a message takes its place;
    // the chart box below is built either way.
    if (const auto text = cohort_yearly_text(*m_results)) {
        auto* area = new QPlainTextEdit(table_box);
        area->setObjectName(QStringLiteral("cohort_yearly_text"));
        area->setReadOnly(true);
        // No wrapping, together with the monospace font, keeps the columns of the text table
        // aligned.
        area->setLineWrapMode(QPlainTextEdit::NoWrap);
        area->setFont(shell::theme::monospace_font(10));
        area->setPlainText(to_q(*text));
        // Eight lines plus the frame and document margin on both sides: with a line spacing of 16,
        // a frame of 1 and a margin of 4, that is 128 + 2 + 8 = 138 pixels. The margin is
        // fractional, so it is doubled before being truncated.
        const int height = QFontMetrics(area->font()).lineSpacing() * kYearlyTextLines +
                           2 * area->frameWidth() + static_cast<int>(2 * area->document()->documentMargin());
        area->setFixedHeight(height);
        table_layout->addWidget(area);
    } else {
        auto* none = label(QString::fromUtf8(orva::analyses::kCohortNoYearlyTable), "cohort_yearly_missing",
                           table_box);
        set_colour_role(none, orva::shell::ColourRole::Danger);
        table_layout->addWidget(none);
    }
    column->addWidget(table_box);

    auto* chart_box = new QGroupBox(QStringLiteral("Istogramma Casistica Annuale"), tab);
    chart_box->setObjectName(QStringLiteral("cohort_yearly_chart_box"));
    auto* chart_layout = new QVBoxLayout(chart_box);
    auto* frame = new QFrame(chart_box);
    frame->setObjectName(QStringLiteral("cohort_yearly_frame"));
    chart_layout->addWidget(frame);
    genera_grafico_casistica_annuale(frame);
    column->addWidget(chart_box, 1);
    return tab;
}

void CohortApp::genera_grafico_casistica_annuale(QFrame* frame) {
    // Set before the check for a drawable chart, so the yearly export depends on the yearly data
    // and not on whether the chart was drawn.
    m_yearly_kept = true;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* html = nullptr;
    layout->addWidget(export_toolbar("cohort_yearly_html", frame, &html));
    connect(html, &QPushButton::clicked, this, &CohortApp::export_html_interactive);

    // A returned text is the reason why there is no chart: it is shown in the chart's place, and
    // m_yearly_chart stays null. The export button above it remains.
    if (const auto why = cohort_yearly_chart_label(*m_results)) {
        layout->addWidget(label(to_q(*why), "cohort_yearly_chart_label", frame));
        layout->addStretch(1);
        return;
    }
    m_yearly_chart = new charts::ChartWidget(frame);
    m_yearly_chart->setObjectName(QStringLiteral("cohort_yearly_chart"));
    m_yearly_chart->set_chart(build_cohort_yearly_chart(*m_results));
    layout->addWidget(m_yearly_chart, 1);
}

void CohortApp::export_html_interactive() {
    // m_results is tested first, so `yearly` is never read from an empty optional. The page is
    // written from the stored results, not from the chart widget.
    export_interactive_page(this, m_results && m_yearly_kept && !m_results->yearly.empty(),
                            orva::analyses::kCohortNoYearlyExport,
                            [this](const std::string& path) { write_cohort_yearly_page(path, *m_results); });
}

void CohortApp::export_distribuzione_html() {
    // Needs only stored results, whether or not either pie had data to draw; the yearly export
    // also asks for yearly rows.
    export_interactive_page(
        this, m_results.has_value(), orva::analyses::kCohortNoDistributionExport,
        [this](const std::string& path) { write_cohort_distribution_page(path, *m_results); });
}

ORVA_REGISTER_TOOL(CohortApp, {.section = shell::ToolSection::Analyses,
                               .position = 3,
                               .caption = "👥 Popolazione",
                               .title = "Cohort Analysis",
                               .uses_universal_file = true})

}  // namespace orva::gui::analyses
