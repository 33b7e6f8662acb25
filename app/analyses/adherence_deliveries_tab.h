#pragma once
// The "Dalle erogazioni" tab of the adherence window: adherence computed by the suite from the
// deliveries themselves (analyses/adherence_deliveries.h), with the follow-up, start and closing
// options, the per-unit table, the population summary, the rejected deliveries and the workbook.
// Its figures are dose-based (days of supply = mg / pdd), unlike the cycle-based formula columns
// the window's other tab reads; the tab says so.
//
// The read and the computation run off the GUI thread with progress and "Annulla"; the tab takes
// the result only when the whole computation worked, so a failure or a cancel changes nothing.

#include <QString>
#include <QWidget>
#include <optional>

#include "core/analyses/adherence_deliveries.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QTableView;

namespace orva::gui::analyses {

class AdherenceDeliveriesTab : public QWidget {
    Q_OBJECT
public:
    explicit AdherenceDeliveriesTab(QWidget* parent);

    // The workbook the computation reads ("Calcola" uses it); the window sets it at every load.
    void set_source(const QString& path);
    const QString& source() const { return m_source; }

    // Reads the source and computes with the options shown; shows the warnings of the result.
    void compute();
    // Writes the four-sheet workbook, then offers to open it.
    void export_workbook();

    // The options as the widgets hold them.
    orva::analyses::DeliveryOptions options() const;

    const std::optional<orva::analyses::DeliveryResult>& result() const { return m_result; }

private:
    void show_result();

    QString m_source;
    std::optional<orva::analyses::DeliveryResult> m_result;

    QSpinBox* m_follow_up = nullptr;
    QCheckBox* m_use_start = nullptr;
    QDateEdit* m_start = nullptr;
    QCheckBox* m_use_end = nullptr;
    QDateEdit* m_end = nullptr;
    QCheckBox* m_pool = nullptr;
    QLabel* m_source_label = nullptr;
    QLabel* m_summary = nullptr;
    QTableView* m_units = nullptr;
    QTableView* m_rejected = nullptr;
    QLabel* m_rejected_label = nullptr;
};

}  // namespace orva::gui::analyses
