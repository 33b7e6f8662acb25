#pragma once
// The mismatch report of the join aggregator ("⚠️ Analisi Corrispondenze Join"): the match figures
// and, side by side, the keys found in one table only. A 950 × 700 dialog owned by the tool window
// and modal over it; it does not block the caller (the tool returns to its event loop while the
// report is open) and is deleted when closed. Every text comes from core (join_report.h).

#include <QDialog>

#include "core/preparation/join_report.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orva::gui::preparation {

class JoinReportWindow : public QDialog {
    Q_OBJECT
public:
    JoinReportWindow(QWidget* owner, const orva::preparation::MismatchReport& report);

    // The two key lists (Table 1's, then Table 2's) and the closing button, for tests.
    QPlainTextEdit* list(int section) const { return m_lists[section]; }
    QPushButton* close_button() const { return m_close; }

private:
    QPlainTextEdit* m_lists[2] = {nullptr, nullptr};
    QPushButton* m_close = nullptr;
};

}  // namespace orva::gui::preparation
