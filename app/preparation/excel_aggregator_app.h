#pragma once
// The two-file join aggregator (window "Excel Aggregator Pro"): one Excel table, or two tables
// joined on a key column, consolidated into one workbook with one row per group.
//
// The window gathers input and shows what core decides: the tool's state and every rule about
// offered columns, keys, toggles, previews and messages live in JoinAggregatorSession
// (core/preparation/join_session.h), which `orva-batch join` drives too. Workbooks are read
// through the shell's read options (single-delivery switch) off the GUI thread with progress and
// "Annulla"; a cancelled or failed load leaves the previous tables as they were. The window is
// modal over the dashboard; the mismatch report is modal over the window. Every message goes
// through the suite's prompts.

#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "core/preparation/join_session.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;

namespace orva::gui::shell {
class ToggleSwitch;
}

namespace orva::gui::preparation {

class JoinReportWindow;

class ExcelAggregatorApp : public QWidget {
    Q_OBJECT
public:
    // Builds the window inside `host` (which owns the tool) and makes the host modal.
    explicit ExcelAggregatorApp(QWidget* host);

    void setup_ui();
    // Open dialog "Seleziona Tabella {n} (Excel)", then load_file_from_path.
    void load_file(int table_number);
    // The load after the dialog: the large-file question, the read, the checks, the new state.
    void load_file_from_path(int table_number, const QString& path);
    // Header check: the "Intestazioni Invalide" warning; true when no header is suspect.
    bool validate_columns(const reading::Table& table, int table_number);
    // Content check: "File Vuoto" or "Analisi Dati T{n}"; false only for a table without rows.
    bool validate_data_content(const reading::Table& table, int table_number);
    // "Applica Join".
    void apply_join();
    // Opens the report window (owned by this tool's window).
    JoinReportWindow* show_mismatch_report(const orva::preparation::MismatchReport& report);
    // Rebuilds the five sections from the offered columns, every toggle off.
    void populate_selection_widgets();
    // Shows what the session's preview holds (nothing, Table 1, or the joined preview).
    void update_preview();
    // "🚀 ELABORA ED ESPORTA".
    void process_and_export();

    const orva::preparation::JoinAggregatorSession& session() const { return m_session; }
    QComboBox* key_combo(int table_number) const { return table_number == 1 ? m_key1 : m_key2; }
    // The toggle of an offered column in a section (nullptr when there is none).
    shell::ToggleSwitch* toggle(orva::preparation::JoinSection section, std::size_t offered_index) const;
    QCheckBox* maximum_box() const { return m_maximum; }
    QCheckBox* minimum_box() const { return m_minimum; }
    QTableWidget* preview_table() const { return m_preview; }

private:
    void refresh_after_load();
    void fill_key_combo(int table_number);
    void take_focus();

    orva::preparation::JoinAggregatorSession m_session;

    QPushButton* m_load1 = nullptr;
    QPushButton* m_load2 = nullptr;
    QLabel* m_file_label = nullptr;
    QGroupBox* m_join_section = nullptr;
    QComboBox* m_key1 = nullptr;
    QComboBox* m_key2 = nullptr;
    QPushButton* m_apply = nullptr;
    QScrollArea* m_sections_area = nullptr;
    std::array<QVBoxLayout*, orva::preparation::kJoinSectionCount> m_section_layouts{};
    std::array<std::vector<shell::ToggleSwitch*>, orva::preparation::kJoinSectionCount> m_toggles;
    QCheckBox* m_maximum = nullptr;
    QCheckBox* m_minimum = nullptr;
    QPushButton* m_export = nullptr;
    QTableWidget* m_preview = nullptr;
};

}  // namespace orva::gui::preparation
