#pragma once
// The cohort tool: the population of a dispensing workbook described once, when the tool opens
// (treated patients, sex, age, dose intensity, dose variability, incident and prevalent patients per
// year), shown in a window of two tabs with the distribution pies and the yearly chart, and the two
// interactive pages.
//
// The window stays hidden while the analysis runs (off the GUI thread, with progress and "Annulla")
// and shows itself with the results, which it keeps until it is closed; the cycle length is the
// one set on the dashboard when the tool opens. A failed analysis, a cancelled file choice or a
// cancelled load destroys the window without results. Everything shown comes from core
// (analyses/cohort.h, cohort_chart.h); every message goes through the suite's prompts.

#include <QString>
#include <QWidget>
#include <optional>

#include "app/shell/tool_app.h"
#include "core/analyses/cohort.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace orva::gui::charts {
class ChartWidget;
}

namespace orva::gui::analyses {

class CohortApp : public QWidget, public shell::StartableTool {
    Q_OBJECT
public:
    // Keeps the window (`host`, which owns the tool) and hides it.
    explicit CohortApp(QWidget* host);

    // Takes the cycle length from GLOBAL_GCICLO and runs the analysis of `file_path` (an empty path:
    // asks for a file). A failure that escapes shows "Errore Critico" and destroys the window.
    void start(const QString& file_path) override;
    // Computes the results of `file_path` (asking for a file when empty) and shows them.
    void esegui_analisi_e_mostra(const QString& file_path);
    // Keeps the results for the exports, shows the window and fills its two tabs.
    void mostra_maschera_risultati(orva::analyses::CohortResults results);
    // Fills `frame` with the export toolbar and the yearly chart (or the label saying why there is
    // none), and keeps the yearly table for the yearly export.
    void genera_grafico_casistica_annuale(QFrame* frame);
    // The yearly chart as an interactive page.
    void export_html_interactive();
    // The two distribution pies as an interactive page.
    void export_distribuzione_html();

    int gciclo() const { return m_gciclo; }
    const std::optional<orva::analyses::CohortResults>& results() const { return m_results; }
    QTabWidget* notebook() const { return m_notebook; }
    // The charts shown (null when that chart is not drawn).
    charts::ChartWidget* sex_pie() const { return m_sex_pie; }
    charts::ChartWidget* pdd_pie() const { return m_pdd_pie; }
    charts::ChartWidget* yearly_chart() const { return m_yearly_chart; }

private:
    void destroy_window();
    QWidget* build_general_tab();
    QWidget* build_yearly_tab();

    int m_gciclo = 28;
    std::optional<orva::analyses::CohortResults> m_results;
    bool m_yearly_kept = false;

    QTabWidget* m_notebook = nullptr;
    charts::ChartWidget* m_sex_pie = nullptr;
    charts::ChartWidget* m_pdd_pie = nullptr;
    charts::ChartWidget* m_yearly_chart = nullptr;
};

}  // namespace orva::gui::analyses
