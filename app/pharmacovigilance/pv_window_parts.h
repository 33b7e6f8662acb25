#pragma once
// Widgets the two pharmacovigilance windows build alike: the heading row with its load button, the
// italic file label, bold captions, buttons in a theme look, the result table, the export box, the
// save filters.

#include <QString>
#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace orva::gui::pv {

class PvTableModel;

// "Analisi Segnalazioni ..." in Helvetica 18 bold at the left and the load button (primary
// colour) at the right, added to `layout`. Returns the button.
QPushButton* header_row(QBoxLayout* layout, const QString& heading, const QString& button, QWidget* parent);
// The italic 10-point file label.
QLabel* file_label(const QString& text, QWidget* parent);
QLabel* bold_caption(const QString& text, QWidget* parent);
// A push button in a theme look ("solid-success", ...).
QPushButton* look_button(const QString& text, const QString& look, QWidget* parent);
// The result table over `model`: no row numbers, no striping, rows selected whole.
QTableView* result_view(PvTableModel* model, QWidget* parent);

// The box of the three exports, titled `title` and added to `layout`: "Esporta Excel", "Esporta
// PDF" and "Esporta HTML" at its left, named {prefix}_export_xlsx, _pdf and _html.
struct ExportButtons {
    QPushButton* xlsx = nullptr;
    QPushButton* pdf = nullptr;
    QPushButton* html = nullptr;
};
ExportButtons export_box(QBoxLayout* layout, const QString& title, const QString& prefix, QWidget* parent);

// Runs `refresh` with the focus on `window`, then gives the entry that had the focus its focus
// and cursor back: rebuilding the table never takes the cursor from the field being typed in.
void refresh_keeping_focus(QWidget* window, const std::function<void()>& refresh);

struct SaveFilter {
    QString name, patterns, suffix;
};
inline const SaveFilter kExcelFilter{QStringLiteral("Excel files"), QStringLiteral("*.xlsx"),
                                     QStringLiteral("xlsx")};
inline const SaveFilter kPdfFilter{QStringLiteral("PDF files"), QStringLiteral("*.pdf"),
                                   QStringLiteral("pdf")};
inline const SaveFilter kHtmlFilter{QStringLiteral("HTML files"), QStringLiteral("*.html"),
                                    QStringLiteral("html")};

}  // namespace orva::gui::pv
