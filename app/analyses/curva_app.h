#pragma once
// The enrolment-curve tool (window "Curva Arruolamento"): every patient of a dispensing workbook as
// a vertical bar of deliveries on a date axis, patients side by side in the order of their first
// delivery, the intervals longer than the threshold flagged; the patient search; the interactive
// page; and the time-to-treatment-discontinuation analysis with its result windows.
//
// The window gathers input and shows what core computes (analyses/enrolment_curve.h, ttd.h and
// their chart builders); it keeps the delivery table, the patient table, the threshold and the
// highlight as members. Every workbook is read through shell::read_workbook_table, so the
// single-delivery switch applies to the universal file. Every message goes through the suite's
// prompts. A failed load leaves the window without a file (no table, no chart), so nothing of
// the previous file is shown or exported as if current; a cancelled one changes nothing.

#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/shell/tool_app.h"
#include "core/analyses/enrolment_curve.h"
#include "core/analyses/ttd.h"
#include "core/reading/table.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orva::gui::charts {
class ChartWidget;
}

namespace orva::gui::analyses {

class TtdResultsWindow;

class CurvaApp : public QWidget, public shell::UniversalFileTool {
    Q_OBJECT
public:
    // Builds the sidebar and the chart area inside `host` (which owns the tool); loads nothing.
    explicit CurvaApp(QWidget* host);

    // Open dialog "Seleziona file Excel"; then load_file_from_path. Cancel does nothing.
    void load_file();
    // Reads, normalises and draws the workbook at `path`; on failure the window is emptied
    // (clear_result) and the box "Errore" shown.
    void load_file_from_path(const QString& path) override;
    // Whole-number prompt "Imposta soglia" (minimum 1); redraws when a table is loaded.
    void set_threshold();
    // Patient table and order from the delivery table (nothing without a table).
    void process_data();
    // Rebuilds the whole chart from the patient table, the threshold and the highlight.
    void draw_plot();
    // Finds the code typed in the search entry and highlights it.
    void search_code();
    // Writes the interactive page of the chart.
    void export_html_interactive();
    // Asks the gap, the closing date and the cycle length, runs the analysis, opens its window and
    // marks the cut-off date on the chart.
    void prepara_per_TTD();
    // Opens the result window of one run (owned by this tool's window).
    TtdResultsWindow* show_ttd_results(const std::vector<orva::analyses::TtdResultRow>& result,
                                       const std::vector<orva::analyses::TtdPatient>& patients,
                                       reading::Millis cutoff, int gap);

    int threshold() const { return m_threshold; }
    std::optional<std::size_t> highlight() const { return m_highlight; }
    const std::optional<orva::analyses::EnrolmentCurve>& curve() const { return m_curve; }
    charts::ChartWidget* chart_widget() const { return m_chart; }
    QLineEdit* search_entry() const { return m_search_entry; }

private:
    // Back to the window without a file: no table, no curve, no chart, the first labels.
    void clear_result();

    std::optional<reading::Table> m_table;                  // the delivery table, columns normalised
    std::optional<orva::analyses::EnrolmentCurve> m_curve;  // patient table and order
    int m_threshold = orva::analyses::kDefaultEnrolmentThreshold;
    std::optional<std::size_t> m_highlight;

    QLabel* m_threshold_label = nullptr;
    QLabel* m_projection_label = nullptr;
    QLabel* m_status_label = nullptr;
    QLineEdit* m_search_entry = nullptr;
    charts::ChartWidget* m_chart = nullptr;
};

}  // namespace orva::gui::analyses
