#pragma once
// The drug-timeline tool (window "Timeline Analisi"): every patient of a dispensing workbook with
// the treatment periods of each drug as coloured vertical bars on a date axis, patients side by
// side in the order of their first delivery; the drug labels (from the dashboard or a label
// table) in the legend and hover texts; colouring by PDD; the patient search; the interactive
// page; and the table of the periods recomputed at several gaps.
//
// The window is thin: the tool's state and every message come from core's TimelineTool
// (analyses/timeline_tool.h), the chart from build_timeline_chart. The labels are the shell's
// DRUG_ID_MAPPING: a label table adds to it and closing the window empties it, both followed by
// a refresh of the dashboard's label list. Workbooks are read off the GUI thread with progress
// and "Annulla"; a cancelled or failed load leaves everything as it was.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/shell/message_dialogs.h"
#include "app/shell/tool_app.h"
#include "core/analyses/timeline_tool.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orva::gui::charts {
class ChartWidget;
}
namespace orva::gui::shell {
class ToggleSwitch;
}

namespace orva::gui::analyses {

class TimelineApp : public QWidget, public shell::UniversalFileTool {
    Q_OBJECT
public:
    // Builds the toolbar row and the chart inside `host` (which owns the tool); closing `host`
    // runs on_close. Loads nothing.
    explicit TimelineApp(QWidget* host);

    // Open dialog on Excel files; then load_file_from_path. Cancel does nothing.
    void load_file();
    // Reads, checks and draws the workbook at `path` (see TimelineTool::apply_load).
    void load_file_from_path(const QString& path) override;
    // "🏷 Carica Mapping": a label table into the drug labels.
    void load_mapping();
    // The "Mapping Incompleto" box when the loaded labels miss drugs of the data file.
    void check_mapping_coverage();
    // "Aggiorna": periods and chart from the delivery table, the gap entry and the switch.
    void process_and_plot();
    // Finds the code typed in "Cerca Code:" and highlights it.
    void search_code();
    // "🌐 Salva HTML".
    void export_html_interactive();
    // "📊 Sensibilità Gap": the periods at 30, 60, 90 and 180 days of gap, in a window of its own.
    void show_gap_sensitivity();
    // Empties the drug labels (the dashboard's too) and closes the window.
    void on_close();

    const orva::analyses::TimelineTool& tool() const { return *m_tool; }
    charts::ChartWidget* chart_widget() const { return m_chart; }
    QLineEdit* search_entry() const { return m_search_entry; }
    QLineEdit* gap_entry() const { return m_gap_entry; }
    QLabel* status_label() const { return m_status; }
    // The gap table window, while open.
    QTableWidget* gap_table() const { return m_gap_table; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Copies the entry, the switch and the cycle length into the tool before it draws.
    void sync_inputs();
    // Shows what the last operation changed: the status and, when the drawing changed, the chart.
    void refresh();
    void fill_gap_table();

    shell::MessageDialogs m_dialogs{this};  // before m_tool, which shows its boxes through it
    std::unique_ptr<orva::analyses::TimelineTool> m_tool;
    std::uint64_t m_shown_version = 0;
    bool m_closed = false;

    QLabel* m_status = nullptr;
    QLineEdit* m_search_entry = nullptr;
    QLineEdit* m_gap_entry = nullptr;
    shell::ToggleSwitch* m_pdd_switch = nullptr;
    charts::ChartWidget* m_chart = nullptr;
    QPointer<QTableWidget> m_gap_table;
};

}  // namespace orva::gui::analyses
