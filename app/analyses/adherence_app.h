#pragma once
// The adherence tool (window "Analisi Aderenze"): the adherence indices of a workbook summarised per
// patient and for the population, a chart of the patients ordered by persistence, the patient
// search, the results workbook and the interactive page.
//
// The window gathers input and shows what core computes (analyses/adherence.h and its chart
// builder); it keeps the result table and the highlight as members. Every workbook is read through
// the shell's read options, off the GUI thread with progress and "Annulla", so the single-delivery
// switch applies to the universal file. Every message goes through the suite's prompts. A failed
// load leaves the window without results (a load whose columns are incomplete shows the new file's
// name over the empty window), so nothing of the previous file is shown or exported as if current;
// a cancelled load leaves everything as it was.

#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>

#include "app/shell/tool_app.h"
#include "core/analyses/adherence.h"

class QLabel;
class QLineEdit;
class QTabWidget;

namespace orva::gui::charts {
class ChartWidget;
}

namespace orva::gui::analyses {

class AdherenceDeliveriesTab;

class AdherenceApp : public QWidget, public shell::UniversalFileTool {
    Q_OBJECT
public:
    // Builds the options panel and the chart area inside `host` (which owns the tool); loads nothing.
    explicit AdherenceApp(QWidget* host);

    // Open dialog on "Excel files"; then load_file_from_path. Cancel does nothing.
    void load_file();
    // Reads, looks the roles up and, when none is missing, processes the workbook at `path`.
    void load_file_from_path(const QString& path) override;
    // Writes the population text and redraws the chart from the result table.
    void process_data();
    // Rebuilds the chart from the result table and the highlight.
    void draw_plot();
    // Finds the code typed in the entry and highlights it.
    void search_code();
    // Writes the results workbook, then offers to open it; "Nessun dato da esportare." without results.
    void export_results();
    // Writes the interactive page.
    void export_html_interactive();

    const std::optional<orva::analyses::AdherenceResult>& result() const { return m_result; }
    std::optional<std::size_t> highlight() const { return m_highlight; }
    charts::ChartWidget* chart_widget() const { return m_chart; }
    QLineEdit* search_entry() const { return m_search_entry; }
    // The "Dalle erogazioni" tab: adherence computed from the deliveries of the loaded file.
    AdherenceDeliveriesTab* deliveries_tab() const { return m_deliveries; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    // Back to the window without results: no result table, no chart, the first texts.
    void clear_result();

    std::optional<orva::analyses::AdherenceResult> m_result;
    std::optional<std::size_t> m_highlight;

    QLabel* m_file_label = nullptr;
    QLabel* m_stats_label = nullptr;
    QLabel* m_adherent_label = nullptr;
    QLineEdit* m_search_entry = nullptr;
    charts::ChartWidget* m_chart = nullptr;
    QTabWidget* m_tabs = nullptr;
    AdherenceDeliveriesTab* m_deliveries = nullptr;
};

}  // namespace orva::gui::analyses
