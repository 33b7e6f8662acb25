#pragma once
// The severity and PT ranking window ("Analisi gravità e PT"): a pharmacovigilance summary table
// condensed into the 15 most reported reactions, omission rows for the rest, the reactions searched
// in three coloured fields brought back from below, a global filter, removals by double-click, and
// the workbook, PDF and HTML reports of what is shown.
//
// The window gathers input and shows what core computes (pharmacovigilance/severity.h); it keeps
// the loaded table, the search state, the removed reactions and the result last shown. Every
// message goes through the suite's prompts; the workbook is read off the GUI thread with progress
// and "Annulla". A failed load leaves the window without a result (nothing of the previous file is
// shown or exported as if current); a cancelled one leaves it as it was.

#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <set>
#include <string>

#include "core/pharmacovigilance/severity.h"
#include "core/reading/table.h"

class QLabel;
class QLineEdit;
class QModelIndex;
class QTableView;

namespace orva::gui::pv {

class PvTableModel;

class ExcelProcessorApp : public QWidget {
    Q_OBJECT
public:
    // Builds the window inside `host` (which owns the tool); loads nothing.
    explicit ExcelProcessorApp(QWidget* host);

    // Open dialog "Seleziona file Excel", then the read and process_data. Cancel does nothing.
    void load_file();
    // Reads `path` (the file the dialog gave) and shows its ranking.
    void load_path(const QString& path);
    // Empties the four fields and the removed reactions, then rebuilds the result.
    void reset_search();
    // Called on every change of the four fields: schedules do_search 350 ms later when due.
    void on_search_change();
    // The delayed refresh: process_data, keeping the focused field and its cursor.
    void do_search();
    // Builds the result from the loaded table and shows it.
    void process_data();
    // Removes the reaction of the row double-clicked, after a question.
    void on_row_double_click(const QModelIndex& index);
    void export_excel();
    void export_pdf();
    void export_html();

    const std::optional<orva::pv::SeverityResult>& last_result() const { return m_last; }
    const std::set<std::string>& excluded_adrs() const { return m_excluded; }
    bool search_pending() const { return m_search_job.isActive(); }
    QLineEdit* global_field() const { return m_global; }
    QLineEdit* search_field(std::size_t k) const { return m_search[k]; }
    QTableView* table_view() const { return m_view; }

private:
    orva::pv::SeverityFields fields() const;
    void display_table(orva::pv::SeverityResult result);
    // No table, no result, an empty view (after a failed load).
    void clear_result();

    std::optional<reading::Table> m_table;
    std::set<std::string> m_excluded;
    orva::pv::SeveritySearchState m_last_search;
    std::optional<orva::pv::SeverityResult> m_last;
    QTimer m_search_job;

    QLabel* m_file_label = nullptr;
    QLineEdit* m_global = nullptr;
    std::array<QLineEdit*, 3> m_search{};
    QTableView* m_view = nullptr;
    PvTableModel* m_model = nullptr;
};

}  // namespace orva::gui::pv
