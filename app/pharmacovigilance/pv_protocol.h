#pragma once
// The ADR protocol window ("Protocollo ADRs"): a list of reports expanded into one row per reaction,
// filtered by a global term, RNF code, reaction and up to two drugs (optionally without the
// concomitant ones), with the running counts and date spans, single rows removed by double-click,
// the rows of one report in one colour, and the workbook, PDF and HTML reports of what is shown.
//
// The window gathers input and shows what core computes (pharmacovigilance/protocol.h). The file
// is read and expanded off the GUI thread with progress and "Annulla"; the progress panel follows
// the expansion and disappears 800 ms after the table is shown. A failed load (or a file without
// its columns) leaves the window without a list, so nothing of the previous file is shown or
// exported as if current; a cancelled load leaves the window as it was. Every export with nothing
// shown says "Nessun dato da esportare.".

#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <set>

#include "core/pharmacovigilance/protocol.h"

class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QTableView;

namespace orva::gui::shell {
class ToggleSwitch;
}

namespace orva::gui::pv {

class PvTableModel;

class ExcelProcessorPTApp : public QWidget {
    Q_OBJECT
public:
    explicit ExcelProcessorPTApp(QWidget* host);

    // Open dialog "Seleziona file PT", then load_path. Cancel does nothing.
    void load_file();
    // Reads and expands `path` and shows the list.
    void load_path(const QString& path);
    // Empties the five fields, turns the switch off, forgets the removed rows, refreshes.
    void reset_filters();
    // Called on every change of a field or the switch: schedules do_search 350 ms later when due.
    void on_search_change();
    void do_search();
    // Filters the list, updates the statistics and shows the rows left.
    void process_data();
    void on_row_double_click(const QModelIndex& index);
    void export_excel();
    void export_pdf();
    void export_html();

    const std::optional<orva::pv::ProtocolList>& list() const { return m_list; }
    const std::optional<orva::pv::ProtocolView>& shown() const { return m_shown; }
    const std::set<std::size_t>& excluded_rows() const { return m_excluded; }
    bool search_pending() const { return m_search_job.isActive(); }
    QLineEdit* field(std::size_t i) const { return m_fields[i]; }  // global, RNF, reaction, drug 1, drug 2
    shell::ToggleSwitch* concomitant_switch() const { return m_switch; }
    QTableView* table_view() const { return m_view; }
    QWidget* progress_panel() const { return m_progress_panel; }

private:
    orva::pv::ProtocolFilters filters() const;
    void display_table();
    // No list, no rows shown, the first file label and counts (after a failed load).
    void clear_result();
    void show_progress(std::size_t done, std::size_t total);

    std::optional<orva::pv::ProtocolList> m_list;
    std::optional<orva::pv::ProtocolView> m_shown;
    std::set<std::size_t> m_excluded;
    orva::pv::ProtocolSearchState m_last_search;
    QTimer m_search_job;
    QTimer m_hide_progress;

    QLabel* m_file_label = nullptr;
    std::array<QLineEdit*, 5> m_fields{};
    shell::ToggleSwitch* m_switch = nullptr;
    QLabel* m_statistics = nullptr;
    QWidget* m_progress_panel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progress_label = nullptr;
    QTableView* m_view = nullptr;
    PvTableModel* m_model = nullptr;
};

}  // namespace orva::gui::pv
