#pragma once
// The record grouper (window "Excel Aggregator", sidebar "⚙ Aggregatore (cumuloV6)"): the user
// loads a raw extract, ticks the columns that identify a record and those whose greatest value is
// kept, picks the column to sum, types the start number, the operation label and a PDD per drug,
// and saves the grouped workbook.
//
// The window gathers input and shows what core computes (preparation/record_grouper.h). It keeps
// the loaded table and the inputs as its widgets hold them. The load runs off the GUI thread with
// progress and "Annulla" (a cancelled load changes nothing; a failed one empties the preview and
// keeps the previous table). Every message goes through the suite's prompts.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/preparation/record_grouper.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;

namespace orva::gui::preparation {

class ExcelGrouperApp : public QWidget {
    Q_OBJECT
public:
    // Builds the window inside `host` (which owns the tool); no file loaded.
    explicit ExcelGrouperApp(QWidget* host);

    // "📂 Carica file Excel": open dialog, then load_file_from_path. Cancel does nothing.
    void load_excel();
    // Reads `path` as the dialog's choice: boxes, tick panels, drop-down, preview and PDD panel.
    void load_file_from_path(const QString& path);
    // Rebuilds the PDD panel from the loaded table (every entry back to "0.00").
    void update_pdd_ui();
    // "▶ Esegui Elaborazione e Salva".
    void process_data();

    const std::optional<orva::preparation::GrouperTable>& loaded() const { return m_loaded; }
    // The tick boxes of the two panels, one per column in file order.
    const std::vector<QCheckBox*>& group_boxes() const { return m_group_boxes; }
    const std::vector<QCheckBox*>& max_boxes() const { return m_max_boxes; }
    QComboBox* sum_box() const { return m_sum; }
    QLineEdit* start_entry() const { return m_start; }
    QLineEdit* oper_entry() const { return m_oper; }
    // The PDD panel: column 0 "{drug}:", column 1 the entry.
    QTableWidget* pdd_table() const { return m_pdd_table; }
    QPlainTextEdit* preview() const { return m_preview; }

private:
    void rebuild_tick_panels();
    orva::preparation::GrouperInputs inputs() const;
    void give_focus_back();

    std::optional<orva::preparation::GrouperTable> m_loaded;

    QLabel* m_file_label = nullptr;
    QScrollArea* m_ticks_area = nullptr;
    QVBoxLayout* m_group_list = nullptr;
    QVBoxLayout* m_max_list = nullptr;
    std::vector<QCheckBox*> m_group_boxes;
    std::vector<QCheckBox*> m_max_boxes;
    QComboBox* m_sum = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_oper = nullptr;
    QLabel* m_pdd_missing = nullptr;
    QTableWidget* m_pdd_table = nullptr;
    QPlainTextEdit* m_preview = nullptr;
};

}  // namespace orva::gui::preparation
