#pragma once
// The "Risultati TTD" window of one TTD run: the heading with the gap, the result table (one row
// per follow-up month), the chart "Curve di Trattamento", below it the Kaplan-Meier chart with its
// band, censored marks, patients at risk and median, and the export of the per-patient table as
// the "xKaplanM" workbook (with the estimate on a second sheet).
//
// A top-level window owned by the enrolment tool's window and deleted when closed. It keeps its own
// copy of the run's per-patient table, so several result windows can stay open side by side and
// each exports its own run.

#include <QWidget>
#include <vector>

#include "core/analyses/ttd.h"

class QPushButton;
class QTableWidget;

namespace orva::gui::charts {
class ChartWidget;
}

namespace orva::gui::analyses {

class TtdResultsWindow : public QWidget {
    Q_OBJECT
public:
    TtdResultsWindow(QWidget* owner, const std::vector<orva::analyses::TtdResultRow>& result,
                     std::vector<orva::analyses::TtdPatient> patients, int gap);

    // Asks where to save, writes the workbook, offers to open it.
    void export_xkaplanm();

    QTableWidget* table() const { return m_table; }
    charts::ChartWidget* chart() const { return m_chart; }
    charts::ChartWidget* km_chart() const { return m_km_chart; }
    const std::vector<orva::analyses::TtdPatient>& patients() const { return m_patients; }

private:
    std::vector<orva::analyses::TtdPatient> m_patients;
    QTableWidget* m_table = nullptr;
    charts::ChartWidget* m_chart = nullptr;
    charts::ChartWidget* m_km_chart = nullptr;
};

}  // namespace orva::gui::analyses
