#pragma once
// The pseudo-anonymiser (window "Pseudoanonimizzazione", sidebar "👤 Pseudoanonimizza"): the user
// loads a workbook, types the start number, transforms the `code` column into generated codes
// X{number}Y and exports the data with the dictionary that maps each code as read to its new code.
//
// The window gathers input and shows what core computes (preparation/pseudonymiser.h); it keeps
// the table (with its codes replaced once transformed) and the dictionary. The dictionary
// re-identifies the patients: it is written only into the workbook the user saves, never to the
// console. The load runs off the GUI thread with progress and "Annulla" (a cancelled load changes
// nothing). Every message goes through the suite's prompts.

#include <QString>
#include <QWidget>
#include <optional>

#include "core/reading/table.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orva::gui::preparation {

class PseudoApp : public QWidget {
    Q_OBJECT
public:
    // Builds the window inside `host` (which owns the tool); no file loaded.
    explicit PseudoApp(QWidget* host);

    // "📂 Scegli File Excel": open dialog "Seleziona il file Excel", then load_file_from_path.
    void load_file();
    // Reads `path` as the dialog's choice: file label, preview of the first 5 rows, the
    // transformation offered, the export hidden; on failure the box "Errore" and no change.
    void load_file_from_path(const QString& path);
    // Fills the preview table view with the rows of `table`.
    void show_preview(const reading::Table& table);
    // "⚙️ Esegui Trasformazione".
    void process_codes();
    // "💾 Esporta Excel (Dati + Dizionario)".
    void export_file();

    const std::optional<reading::Table>& table() const { return m_table; }
    const std::optional<reading::Table>& dictionary() const { return m_dictionary; }
    QLineEdit* start_entry() const { return m_start; }
    QTableWidget* preview() const { return m_preview; }
    QPushButton* transform_button() const { return m_transform; }
    QPushButton* export_button() const { return m_export; }

private:
    void give_focus_back();

    std::optional<reading::Table> m_table;
    std::optional<reading::Table> m_dictionary;

    QLabel* m_file_label = nullptr;
    QLineEdit* m_start = nullptr;
    QPushButton* m_transform = nullptr;
    QTableWidget* m_preview = nullptr;
    QPushButton* m_export = nullptr;
};

}  // namespace orva::gui::preparation
